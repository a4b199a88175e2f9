#include "ui/Window1.h"

#include "book/GroupEditor.h"
#include "link/ConnectionControl.h"
#include "link/DeviceLink.h"
#include "settings/Preferences.h"
#include "transfer/DeviceExchange.h"
#include "ui/ConnectionControls.h"
#include "ui/EditorFieldValidator.h"
#include "ui/GroupEditorControls.h"
#include "ui/TraceOutput.h"
#include "ui/TransferControls.h"
#include "widgets/AboutWindow.h"
#include "widgets/BevelButton.h"
#include "widgets/Lamp.h"
#include "widgets/LightPalette.h"
#include "widgets/ProgressWheel.h"
#include "widgets/ShutdownWindow.h"
#include "widgets/WindowDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int kContentWidth = 615;
constexpr int kContentHeight = 614;

template<typename W>
W *place(W *widget, const QString &name, int left, int top, int width, int height)
{
    widget->setObjectName(name);
    widget->setGeometry(left, top, width, height);
    return widget;
}

template<typename W>
W *placeMember(W *widget, const QString &name, int index, int left, int top, int width, int height)
{
    widget->setProperty("index", index);
    return place(widget, QStringLiteral("%1_%2").arg(name).arg(index), left, top, width, height);
}

void setPixelSize(QWidget *widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

QLabel *label(QWidget *parent, const QString &text, Qt::Alignment alignment)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(alignment | Qt::AlignVCenter);
    return l;
}

QLineEdit *field(QWidget *parent, int maxChars)
{
    auto *f = new QLineEdit(parent);
    if (maxChars > 0)
        f->setValidator(new EditorFieldValidator(f, maxChars));
    return f;
}
}

Window1::Window1(SerialPort &serial, Clock &clock, WindowDialogs &dialogs, Preferences &prefs, QWidget *parent)
    : QMainWindow(parent), Serial1(serial), m_clock(clock), m_dialogs(dialogs), m_prefs(prefs)
{
    setObjectName(QStringLiteral("Window1"));
    setWindowTitle(QStringLiteral("Wendmoor Message Management Utility"));
    setPalette(lightPalette());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    buildControls();
    nameControls();
    setFocusOrder();
    // The window takes the content's fixed size, with the menu bar when it has one.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The device on Serial1: the handlers below are thin calls into it.
    m_exchange = new DeviceExchange(Serial1, m_clock, m_dialogs, this);
    connect(&m_exchange->link(), &DeviceLink::kindFound, this, [this](int kind) {
        if (takesAllGroups(DeviceKind(kind)))
            WriteButton->setHasMenu(true);
    });

    m_editor = new GroupEditor(m_book, m_dialogs, this);
    GroupEditorControls::Controls controls;
    controls.groupButtons = GroupButton;
    controls.groupName = GroupName;
    controls.messageNames = MessageName;
    controls.messages = Message;
    controls.counters = Counter;
    controls.saveButton = SaveButton;
    controls.dummyField = DummyField;
    new GroupEditorControls(*m_editor, controls, this);
    // The settings store answers every Save: the book into the tree, the file written.
    connect(m_editor, &GroupEditor::bookSaved, this, [this] { m_prefs.storeGroupMessages(m_book.groupMessages()); });

    StatusTimer = new QTimer(this);
    StatusTimer->setObjectName(QStringLiteral("StatusTimer"));
    StatusTimer->setSingleShot(true);
    StatusTimer->setInterval(2000);
    ShutdownTimer = new QTimer(this);
    ShutdownTimer->setObjectName(QStringLiteral("ShutdownTimer"));
    ShutdownTimer->setInterval(10);
    connect(ShutdownTimer, &QTimer::timeout, this, &Window1::ShutdownTimer_Action);
    connect(StatusTimer, &QTimer::timeout, this, &Window1::StatusTimer_Action);

    ConnectionControls::Controls link;
    link.portMenu = SerialPortMenu;
    link.lamp = ConnectedIndicator;
    link.connectedText = ConnectedText;
    link.reconnectButton = ReConnectButton;
    link.readButton = ReadButton;
    link.writeButton = WriteButton;
    new ConnectionControls(m_exchange->connection(), link, this);

    m_traceOutput = new TraceOutput(m_exchange->trace(), Trace, this);
    // A read ends by filling the editor's rows: an unsaved edit of the shown group.
    connect(&m_exchange->reader(), &ReadTransaction::rowsRead, this, [this](const QList<Protocol::Row> &rows) {
        for (int r = 0; r < rows.size(); ++r)
            m_editor->fillRow(r, rows.at(r).name, rows.at(r).text);
    });
    TransferControls::Controls transfer;
    transfer.statusField = StatusField;
    transfer.progressWheel = ProgressWheel1;
    transfer.dummyField = DummyField;
    transfer.readButton = ReadButton;
    transfer.writeButton = WriteButton;
    transfer.statusTimer = StatusTimer;
    new TransferControls(m_exchange->reader(), transfer, this);
    new TransferControls(m_exchange->writer(), transfer, this);
    connect(ReadButton, &QPushButton::clicked, this, &Window1::ReadButton_Action);
    // A press on the Write button's face means the first row; the arrow opens the menu
    // without a press.
    connect(WriteButton, &QAbstractButton::pressed, this, [this] { WriteButton->setMenuValue(0); });
    connect(WriteButton, &BevelButton::activated, this, &Window1::WriteButton_Action);

    WriteButton_Open();
    // The engine's questions and messages come up over this window.
    m_dialogs.setParentWindow(this);
}

Window1::~Window1()
{
    m_dialogs.setParentWindow(nullptr);
}

void Window1::buildControls()
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("Window1Content"));
    content->setFixedSize(kContentWidth, kContentHeight);
    setCentralWidget(content);

    SerialPortLabel = place(label(content, QStringLiteral("Serial Port:"), Qt::AlignRight),
                            QStringLiteral("SerialPortLabel"), 11, 14, 74, 20);
    SerialPortMenu = place(new PortMenu(content), QStringLiteral("SerialPortMenu"), 91, 13, 145, 20);
    SerialPortMenu->setFocusPolicy(Qt::ClickFocus); // not in the Tab chain
    ConnectedIndicator = place(new Lamp(content), QStringLiteral("ConnectedIndicator"), 257, 15, 15, 15);
    ConnectedIndicator->setColor(QColor(0xB3, 0xB3, 0xB3));
    ConnectedText = place(label(content, QStringLiteral("Not Connected"), Qt::AlignLeft),
                          QStringLiteral("ConnectedText"), 278, 13, 212, 20);
    ReConnectButton = place(new QPushButton(QStringLiteral("ReConnect"), content), QStringLiteral("ReConnectButton"),
                            500, 13, 92, 20);

    static constexpr int kGroupLefts[] = {20, 137, 254, 371, 488};
    for (int g = 0; g < BookRules::kGroupCount; ++g) {
        GroupButton[g] = placeMember(new QPushButton(QStringLiteral(" "), content), QStringLiteral("GroupButton"), g,
                                     kGroupLefts[g % 5], g < 5 ? 48 : 73, 105, 20);
        setPixelSize(GroupButton[g], 12);
        // Only the look of the default button: Return keeps its meaning in the fields.
        GroupButton[g]->setAutoDefault(false);
    }

    StatusField = place(label(content, QStringLiteral("Checking Connection..."), Qt::AlignLeft),
                        QStringLiteral("StatusField"), 441, 101, 152, 20);
    StatusField->hide();
    ProgressWheel1 = place(new ProgressWheel(content), QStringLiteral("ProgressWheel1"), 420, 104, 16, 16);
    ProgressWheel1->hide();
    Label4 = place(label(content, QStringLiteral("Current Group:"), Qt::AlignRight), QStringLiteral("Label4"), 16, 108,
                   100, 20);
    GroupName = place(field(content, BookRules::kGroupNameMaxChars), QStringLiteral("GroupName"), 122, 107, 114, 22);
    setPixelSize(GroupName, 12);
    GroupName->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Zero width: never seen, but it can hold the keyboard focus away from the fields.
    DummyField = place(field(content, 0), QStringLiteral("DummyField"), 5, 127, 0, 22);
    DummyField->setAttribute(Qt::WA_MacShowFocusRect, false);
    Trace = place(new QCheckBox(QStringLiteral("Trace"), content), QStringLiteral("Trace"), 250, 128, 69, 20);
    SaveButton
        = place(new QPushButton(QStringLiteral("Save"), content), QStringLiteral("SaveButton"), 324, 128, 80, 20);
    SaveButton->setEnabled(false);
    SaveButton->setAutoDefault(false);
    ReadButton
        = place(new QPushButton(QStringLiteral("Read"), content), QStringLiteral("ReadButton"), 419, 128, 80, 20);
    ReadButton->setEnabled(false);
    ReadButton->setAutoDefault(false);
    WriteButton
        = place(new BevelButton(QStringLiteral("Write"), content), QStringLiteral("WriteButton"), 514, 128, 80, 20);
    WriteButton->setEnabled(false);
    ReConnectButton->setAutoDefault(false);

    Label2 = place(label(content, QStringLiteral("Name"), Qt::AlignLeft), QStringLiteral("Label2"), 26, 136, 46, 15);
    Label3
        = place(label(content, QStringLiteral("Message"), Qt::AlignLeft), QStringLiteral("Label3"), 111, 136, 102, 18);

    for (int r = 0; r < BookRules::kMessageCount; ++r) {
        const int top = 156 + 22 * r;
        const int shortRow = (r == 9 || r == 19) ? 20 : 22;
        Label1[r] = placeMember(label(content, QString::number(r + 1), Qt::AlignRight), QStringLiteral("Label1"), r, 5,
                                top, 13, shortRow);
        setPixelSize(Label1[r], 10);
        MessageName[r] = placeMember(field(content, BookRules::messageNameMaxChars(r)), QStringLiteral("MessageName"),
                                     r, 20, top, 85, 22);
        Message[r] = placeMember(field(content, BookRules::kMessageTextMaxChars), QStringLiteral("Message"), r, 105,
                                 top, 490, 22);
        Counter[r] = placeMember(label(content, QStringLiteral("79"), Qt::AlignRight), QStringLiteral("Counter"), r,
                                 596, top + 1, 13, shortRow);
        setPixelSize(Counter[r], 10);
    }
}

void Window1::nameControls()
{
    // What a screen reader says of each control; the rows and groups count from 1, as shown.
    // Buttons, the check box and labels speak their own text; a counter's number is explained.
    SerialPortMenu->setAccessibleName(QStringLiteral("Serial port"));
    ConnectedIndicator->setAccessibleName(QStringLiteral("Connection lamp"));
    ConnectedIndicator->setAccessibleDescription(QStringLiteral("The connection's state is told beside it"));
    for (int g = 0; g < BookRules::kGroupCount; ++g)
        GroupButton[g]->setAccessibleName(QStringLiteral("Group %1").arg(g + 1));
    ProgressWheel1->setAccessibleName(QStringLiteral("Transfer in progress"));
    GroupName->setAccessibleName(QStringLiteral("Current group name"));
    // Holds the keyboard focus between the editor's fields; never seen.
    DummyField->setAccessibleName(QStringLiteral("Group editor"));
    for (int r = 0; r < BookRules::kMessageCount; ++r) {
        const int row = r + 1;
        MessageName[r]->setAccessibleName(QStringLiteral("Message %1 name").arg(row));
        Message[r]->setAccessibleName(QStringLiteral("Message %1 text").arg(row));
        Counter[r]->setAccessibleDescription(QStringLiteral("Characters left in message %1").arg(row));
    }
}

void Window1::setFocusOrder()
{
    QList<QWidget *> chain;
    for (int g = 0; g < 9; ++g)
        chain << GroupButton[g];
    chain << DummyField << GroupButton[9] << GroupName;
    for (int r = 0; r < BookRules::kMessageCount; ++r)
        chain << MessageName[r] << Message[r];
    chain << ReadButton << SaveButton << Trace << ReConnectButton << WriteButton;
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void Window1::WriteButton_Open()
{
    WriteButton->addRow(QStringLiteral("Write Current Group"));
    WriteButton->addRow(QStringLiteral("Write All Groups"));
}

void Window1::AddMenuHandlers(QAction *helpAbout)
{
    connect(helpAbout, &QAction::triggered, this, &Window1::_HelpAbout_Action);
}

void Window1::_HelpAbout_Action()
{
    AboutWindow::showSingle(this);
}

void Window1::centreOnScreen()
{
    adjustSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = geometry().size();
    setGeometry(QRect(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                      size.width(), size.height()));
}

void Window1::Event_Open()
{
    QGuiApplication::setQuitOnLastWindowClosed(true);
    setStartup(true);
    initializePreferences();
    initializeUI();
    setWindowTitle(QStringLiteral("Wendmoor Message Management Utility v") + QCoreApplication::applicationVersion());
    // On screen, at its place, before the ports: their boxes belong over the window, and the
    // first probe takes up to seconds, during which the window shows "Connecting... " and
    // takes clicks and a close.
    show();
    openPortsAtOpen();
    initializeUI();
    // The first probe lets events run for seconds with the window on screen: what the user
    // types meanwhile is an edit like any other, so the program's own fills end here.
    setStartup(false);
    connectAtOpen();
}

void Window1::initializePreferences()
{
    centreOnScreen();
    Preferences::WindowState state;
    state.top = geometry().y();
    state.left = geometry().x();
    m_prefs.readWindowState(state);
    // No check that the stored place is on a screen: the window goes where it was.
    setGeometry(QRect(QPoint(state.left, state.top), geometry().size()));
    connection().setPortName(state.portName);
    m_book.setGroupMessages(state.groupMessages);
}

DeviceLink &Window1::link()
{
    return m_exchange->link();
}

ConnectionControl &Window1::connection()
{
    return m_exchange->connection();
}

void Window1::ReadButton_Action()
{
    m_exchange->read();
}

void Window1::WriteButton_Action()
{
    // The menu's choice counts as it stands once the device has been found: finding an
    // R-Quill switches the menu on.
    m_exchange->write(
        m_book, [this] { return askToSaveBeforeWriting(); },
        [this] {
            const bool shownGroupOnly = WriteButton->HasMenu() && WriteButton->MenuValue() == 0;
            return shownGroupOnly ? WriteTransaction::Scope::ShownGroup : WriteTransaction::Scope::AllGroups;
        });
}

bool Window1::askToSaveBeforeWriting()
{
    if (!m_editor->saveEnabled())
        return true;
    // Asked inside the write, with the port marked busy: nothing deletes the window meanwhile.
    const Dialogs::SaveAnswer answer
        = m_dialogs.askSave(QStringLiteral("Do you want to save changes to this group before writing?"));
    switch (answer) {
    case Dialogs::SaveAnswer::Save: m_editor->SaveButton_Action(); return true;
    case Dialogs::SaveAnswer::DontSave:
        // The edits stay in the fields; the book's last saved messages are what goes out.
        m_editor->setSaveEnabled(false);
        return true;
    case Dialogs::SaveAnswer::Cancel: break;
    }
    return false;
}

void Window1::StatusTimer_Action()
{
    StatusField->hide();
}

void Window1::setStartup(bool on)
{
    m_editor->setStartup(on);
    connection().setStartup(on);
}

void Window1::initializeUI()
{
    m_editor->initializeUI();
}

void Window1::openPortsAtOpen()
{
    connection().openPorts();
}

void Window1::connectAtOpen()
{
    connection().connectAtOpen();
}

bool Window1::Event_CancelClose()
{
    // A close that arrives while the question is up (the deferred quit's timer, a second
    // quit) waits for the answer instead of asking again.
    if (m_closeQuestionOpen)
        return true;
    if (m_editor->saveEnabled()) {
        m_closeQuestionOpen = true;
        const Dialogs::SaveAnswer answer
            = m_dialogs.askSave(QStringLiteral("Do you want to save changes before closing?"));
        m_closeQuestionOpen = false;
        if (answer == Dialogs::SaveAnswer::Cancel)
            return true;
        if (answer == Dialogs::SaveAnswer::Save)
            m_editor->SaveButton_Action();
    }
    // Not while the port is in use (a probe, a connection attempt, a transfer): the close
    // waits behind the shut-down window until that has ended.
    if (portBusy()) {
        if (!m_shutdownWin)
            m_shutdownWin = new ShutdownWindow(this);
        m_shutdownWin->show();
        connection().setQuitting();
        ShutdownTimer->start();
        return true;
    }
    return false;
}

void Window1::Event_Close()
{
    Preferences::WindowState state;
    state.top = geometry().y();
    state.left = geometry().x();
    state.portName = connection().portName();
    state.groupMessages = m_book.groupMessages();
    m_prefs.storeWindowState(state);

    ShutdownTimer->stop();
    if (m_shutdownWin)
        m_shutdownWin->close();
}

bool Window1::portBusy() const
{
    return m_exchange->busy();
}

void Window1::ShutdownTimer_Action()
{
    if (portBusy() || m_quitRunning)
        return;
    // Held while the quit runs: its close question may be up for a while, and the timer
    // must not start another quit on top of it.
    m_quitRunning = true;
    emit quitRequested();
    m_quitRunning = false;
}

void Window1::closeEvent(QCloseEvent *event)
{
    if (Event_CancelClose()) {
        event->ignore();
        return;
    }
    Event_Close();
    event->accept();
}

#include "app/App.h"
#include "app/MainMenuBar.h"
#include "app/RunningWindow.h"

#include "FakeClock.h"
#include "FakeDialogs.h"
#include "SimulatedPort.h"
#include "book/GroupEditor.h"
#include "link/ConnectionControl.h"
#include "link/DeviceLink.h"
#include "plist/PlistFile.h"
#include "settings/Preferences.h"
#include "settings/SettingsLock.h"
#include "widgets/AboutWindow.h"
#include "widgets/ShutdownWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Answer = Dialogs::SaveAnswer;

namespace {
// An application on the fakes, with a bundle folder of its own.
struct AppRig
{
    explicit AppRig(const QString &resources = {})
        : resourcesDir(resources.isEmpty() ? temp.path() : resources), app(port, clock, dialogs, resourcesDir)
    {
    }
    ~AppRig()
    {
        if (AboutWindow *about = AboutWindow::instance())
            delete about;
    }

    QString settingsFile() const { return QDir(resourcesDir).filePath(QStringLiteral("AppData.plist")); }
    Window1 &window() { return *app.window(); }

    // Runs the event loop until the program quits; false when it did not within a few
    // seconds (a hang, not a slow machine).
    bool runUntilQuit(std::function<void()> start)
    {
        QTimer::singleShot(0, start);
        bool hung = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            hung = true;
            QCoreApplication::exit(1);
        });
        guard.start(10000);
        const int rc = QCoreApplication::exec();
        return !hung && rc == 0;
    }

    QTemporaryDir temp;
    QString resourcesDir;
    FakeDialogs dialogs;
    FakeClock clock;
    SimulatedPort port{clock, {QStringLiteral("ttyS0")}}; // one port, nothing on it
    App app;
};

void typeInto(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

void saveScreenshot(QWidget *w, const QString &name)
{
    const QString build = qEnvironmentVariable("WMMU_BINARY_DIR");
    if (build.isEmpty())
        return;
    QDir().mkpath(build + QStringLiteral("/screenshots"));
    QVERIFY(w->grab().save(build + QStringLiteral("/screenshots/") + name + QStringLiteral(".png")));
}

// A file as it stands: a start that leaves the settings alone leaves this as it was.
struct FileState
{
    bool exists = false;
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState &) const = default;
};

FileState fileState(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {true, {}, info.lastModified()};
    return {true, f.readAll(), info.lastModified()};
}

// The settings file, its lock file and what else is in their folder.
struct SettingsState
{
    FileState settings;
    FileState lock;
    QStringList folder;
    bool operator==(const SettingsState &) const = default;
};

SettingsState settingsState(const QString &file)
{
    const QDir folder = QFileInfo(file).absoluteDir();
    return {fileState(file), fileState(SettingsLock::lockFileOf(file)),
            folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)};
}

// The main window minimised with another window of the program in front, as a user leaves
// it before starting the program again.
void putAway(App &app)
{
    app.menuBar()->HelpAbout->trigger();
    AboutWindow *about = AboutWindow::instance();
    about->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(about));
    app.window()->showMinimized();
    QVERIFY(app.window()->isMinimized());
    QVERIFY(QApplication::activeWindow() != app.window());
}

QString storedText(const QString &file, int group, int row)
{
    plist p(file);
    QStringList list;
    p.root->GetList(QStringLiteral("GroupMessages"), list, 0);
    return decodeGroupRecord(list.value(group)).texts.at(row);
}
}

class TestApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void menuBar_data();
    void menuBar();
    void startOrder();
    void settingsLockedForTheRun();
    void secondStartBringsTheWindowForward_data();
    void secondStartBringsTheWindowForward();
    void secondStartOfTheProgram();
    void secondStartFindsNoWindowToAsk_data();
    void secondStartFindsNoWindowToAsk();
    void editCommandsActOnTheFocusedField();
    void aboutCommand();
    void mainWindowClosedWhileAboutIsOpen();
    void quitCommand();
    void quitShortcutFromAnotherWindow();
    void quitCancelledAtTheQuestion();
    void deferredQuitAsksAgainAfterTheProbe();
    void restartThroughTheApplication();
    void screenshot();
};

void TestApp::initTestCase()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
}

void TestApp::menuBar_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items"); // object names, separators included
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("shortcuts");

    QTest::newRow("File") << "&File" << QStringList{"FileQuit"} << QStringList{"&Quit"} << QStringList{"Ctrl+Q"};
    QTest::newRow("Edit") << "&Edit" << QStringList{"EditUndo",  "UntitledMenu1", "EditCut",       "EditCopy",
                                                    "EditPaste", "EditClear",     "UntitledMenu0", "EditSelectAll"}
                          << QStringList{"&Undo", "", "Cu&t", "&Copy", "&Paste", "&Delete", "", "Select &All"}
                          << QStringList{"Ctrl+Z", "", "Ctrl+X", "Ctrl+C", "Ctrl+V", "", "", "Ctrl+A"};
    QTest::newRow("Help") << "Help" << QStringList{"HelpAbout"}
                          << QStringList{"About Wendmoor Message Management Utility"} << QStringList{""};
}

void TestApp::menuBar()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, shortcuts);

    MainMenuBar bar;
    QMenu *found = nullptr;
    QStringList titles;
    for (QAction *a : bar.bar()->actions()) {
        titles << a->text();
        if (a->text() == menu)
            found = a->menu();
    }
    QCOMPARE(titles, (QStringList{"&File", "&Edit", "Help"}));
    QVERIFY(found);
    QStringList names, actualTexts, actualShortcuts;
    for (QAction *a : found->actions()) {
        names << a->objectName();
        actualTexts << (a->isSeparator() ? QString() : a->text());
        actualShortcuts << a->shortcut().toString(QKeySequence::PortableText);
    }
    QCOMPARE(names, items);
    QCOMPARE(actualTexts, texts);
    QCOMPARE(actualShortcuts, shortcuts);
}

void TestApp::startOrder()
{
    AppRig rig;
    {
        plist stored(rig.settingsFile());
        stored.root->SetList(QStringLiteral("GroupMessages"), {QStringLiteral("Stored[a[from the file]")}, 0, 0);
        stored.Save();
    }
    QCOMPARE(rig.app.window(), nullptr);
    QVERIFY(rig.app.menuBar()->bar()); // built when the application object is created

    rig.app.Event_Open();
    Window1 &w = rig.window();
    QVERIFY(w.isVisible());
    QCOMPARE(w.menuBar(), rig.app.menuBar()->bar());
    QCOMPARE(w.GroupName->text(), QStringLiteral("Stored")); // settings read before the window opened
    QCOMPARE(w.Message[0]->text(), QStringLiteral("from the file"));
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    QCOMPARE(w.windowTitle(), QStringLiteral("Wendmoor Message Management Utility v2.0"));
    QCOMPARE(w.centralWidget()->size(), QSize(615, 614));

    // The property-list library's error display (for its debug flag) is a message box.
    plist &file = *rig.app.preferences().Prefs;
    QVERIFY(file.errorDisplay);
    file.debug = true;
    file.root->CheckArray();
    file.debug = false;
    QCOMPARE(rig.dialogs.messages(), QStringList{QStringLiteral("root is not an array")});
}

// The window holds the lock on its settings file from before it reads them until it has
// written them at the end; a change from the command line is refused meanwhile.
void TestApp::settingsLockedForTheRun()
{
    AppRig rig;
    SettingsLock change(rig.settingsFile());
    rig.app.Event_Open();
    QVERIFY(!change.lockForChange());
    QCOMPARE(change.holder(), SettingsLock::Holder::Window);
    QCOMPARE(change.holderPid(), QCoreApplication::applicationPid());

    rig.app.Event_Close();
    QVERIFY(QFile::exists(rig.settingsFile()));
    QVERIFY(change.lockForChange());
    change.unlock();
}

// A second start on the settings a window holds reads, locks, opens and writes nothing: it asks
// that window to come to the front over the local socket, and ends.
void TestApp::secondStartBringsTheWindowForward_data()
{
    QTest::addColumn<bool>("throughALink"); // the second start finds its settings through a linked folder
    QTest::newRow("same folder") << false;
    QTest::newRow("folder through a link") << true;
}

void TestApp::secondStartBringsTheWindowForward()
{
    QFETCH(bool, throughALink);
    AppRig first;
    {
        plist stored(first.settingsFile());
        stored.root->SetString(QStringLiteral("PortName"), QStringLiteral("ttyS0"));
        stored.Save();
    }
    first.app.Event_Open();
    putAway(first.app);
    Window1 &w = first.window();

    QTemporaryDir elsewhere;
    const QString linked = elsewhere.filePath(QStringLiteral("Resources"));
    if (throughALink)
        QVERIFY(QFile::link(first.resourcesDir, linked));
    const SettingsState before = settingsState(first.settingsFile());
    AppRig second(throughALink ? linked : first.resourcesDir);
    QCOMPARE(second.settingsFile() == first.settingsFile(), !throughALink);

    QVERIFY(!second.app.Event_Open());
    QCOMPARE(second.app.exitCode(), 0);
    QVERIFY(second.dialogs.log().isEmpty());
    QCOMPARE(second.app.window(), nullptr);
    QVERIFY(!second.app.preferences().Prefs); // no settings read
    QCOMPARE(second.port.openCount(), 0);
    second.app.Event_Close(); // its quit
    QCOMPARE(settingsState(first.settingsFile()), before);

    // The running window took the call: back from the dock and in front.
    QVERIFY(!w.isMinimized());
    QVERIFY(w.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&w));

    // It runs on as before, and writes its settings at the end.
    typeInto(w.Message[0], QStringLiteral("kept"));
    QTest::mouseClick(w.SaveButton, Qt::LeftButton);
    first.app.Event_Close();
    QCOMPARE(storedText(first.settingsFile(), 0, 0), QStringLiteral("kept"));
    SettingsLock after(first.settingsFile());
    QVERIFY(after.lockForChange());
}

// The same with the program itself as the second start, on the offscreen platform.
void TestApp::secondStartOfTheProgram()
{
    const QString program = qEnvironmentVariable("WMMU_BINARY_DIR") + QStringLiteral("/bin/wendmoor-mmu");
    if (!QFileInfo(program).isExecutable())
        QSKIP("the program is not built as a plain executable here");
    // A bundle of its own: the program finds its settings in ../Resources from its folder.
    QTemporaryDir bundle;
    QVERIFY(QDir(bundle.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(bundle.path()).mkpath(QStringLiteral("Resources")));
    const QString copy = bundle.filePath(QStringLiteral("bin/wendmoor-mmu"));
    QVERIFY(QFile::copy(program, copy));

    AppRig first(bundle.filePath(QStringLiteral("Resources")));
    first.app.Event_Open();
    putAway(first.app);
    const SettingsState before = settingsState(first.settingsFile());
    QVERIFY(!before.settings.exists); // written only when the first one quits

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    QSignalSpy finished(&second, &QProcess::finished);
    second.start(copy, {});
    QVERIFY2(second.waitForStarted(), qPrintable(second.errorString()));
    // The running window answers from this event loop while the program waits for it.
    QVERIFY(finished.wait(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());

    QVERIFY(!first.window().isMinimized());
    QVERIFY(QTest::qWaitForWindowActive(&first.window()));
    QCOMPARE(settingsState(first.settingsFile()), before);
}

// The settings are held by a window that cannot be reached: the user is told, and the start
// ends with an error, the settings as they were.
void TestApp::secondStartFindsNoWindowToAsk_data()
{
    QTest::addColumn<QByteArray>("listener"); // what answers on the window's socket
    QTest::newRow("nobody listens") << QByteArray();
    QTest::newRow("a listener that hangs up") << QByteArray("hang up");
    QTest::newRow("a listener that answers something else") << QByteArray("what?\n");
}

void TestApp::secondStartFindsNoWindowToAsk()
{
    QFETCH(QByteArray, listener);
    QTemporaryDir bundle;
    const QString file = QDir(bundle.path()).filePath(QStringLiteral("AppData.plist"));
    {
        plist stored(file);
        stored.root->SetString(QStringLiteral("PortName"), QStringLiteral("ttyS0"));
        stored.Save();
    }
    // Held by this process, which is no command: as far as the lock tells, a window.
    SettingsLock holder(file);
    QVERIFY(holder.lockForWindow());
    QLocalServer server;
    if (!listener.isEmpty()) {
        QLocalServer::removeServer(RunningWindow::serverName(file));
        QVERIFY(server.listen(RunningWindow::serverName(file)));
        QObject::connect(&server, &QLocalServer::newConnection, [&] {
            QLocalSocket *call = server.nextPendingConnection();
            if (listener == "hang up") {
                call->abort();
                return;
            }
            QObject::connect(call, &QLocalSocket::readyRead, call, [call, &listener] {
                if (call->canReadLine()) {
                    call->readAll();
                    call->write(listener);
                }
            });
        });
    }
    const SettingsState before = settingsState(file);

    AppRig second(bundle.path());
    QVERIFY(!second.app.Event_Open());
    QCOMPARE(second.app.exitCode(), App::kSettingsInUse);
    QCOMPARE(second.dialogs.messages(),
             QStringList{QStringLiteral(
                 "The settings are in use by another window of the Wendmoor Message Management Utility.")});
    const QString detail = second.dialogs.log().first().detail;
    QVERIFY2(detail.contains(QStringLiteral("Process %1 ").arg(QCoreApplication::applicationPid())),
             qPrintable(detail));
    QVERIFY2(detail.contains(QDir::toNativeSeparators(file)), qPrintable(detail));
    QCOMPARE(second.app.window(), nullptr);
    QVERIFY(!second.app.preferences().Prefs);
    second.app.Event_Close();
    QCOMPARE(settingsState(file), before);
    QVERIFY(holder.isLocked());
}

void TestApp::editCommandsActOnTheFocusedField()
{
    AppRig rig;
    rig.app.Event_Open();
    Window1 &w = rig.window();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    MainMenuBar &menus = *rig.app.menuBar();

    QLineEdit *field = w.Message[2];
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("hello"));
    menus.refreshEditItems();
    QVERIFY(menus.EditUndo->isEnabled());
    QVERIFY(!menus.EditCopy->isEnabled()); // nothing selected yet

    menus.EditSelectAll->trigger();
    QCOMPARE(field->selectedText(), QStringLiteral("hello"));
    menus.EditCopy->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello"));
    menus.EditClear->trigger();
    QVERIFY(field->text().isEmpty());
    menus.EditPaste->trigger();
    menus.EditPaste->trigger();
    QCOMPARE(field->text(), QStringLiteral("hellohello"));
    menus.EditUndo->trigger();
    QCOMPARE(field->text(), QStringLiteral("hello"));
    menus.EditSelectAll->trigger();
    menus.EditCut->trigger();
    QVERIFY(field->text().isEmpty());

    // Pasting goes through the field's input rules.
    QApplication::clipboard()->setText(QStringLiteral("a[b]c"));
    w.MessageName[1]->setFocus();
    menus.EditPaste->trigger();
    QCOMPARE(w.MessageName[1]->text(), QStringLiteral("abc"));
    QVERIFY(field->text().isEmpty());

    // With no text field in focus, the commands are off.
    w.ReConnectButton->setFocus();
    menus.refreshEditItems();
    QVERIFY(!menus.EditPaste->isEnabled());
    QVERIFY(!menus.EditSelectAll->isEnabled());
}

void TestApp::aboutCommand()
{
    AppRig rig;
    rig.app.Event_Open();
    QAction *about = rig.app.menuBar()->HelpAbout;
    about->trigger();
    about->trigger();
    QList<AboutWindow *> open;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *a = qobject_cast<AboutWindow *>(w); a && a->isVisible())
            open << a;
    QCOMPARE(open.size(), 1);
    AboutWindow *window = open.first();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->VersionLabel->text(), QStringLiteral("Version 2.0"));

    QPointer<AboutWindow> guard(window);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(300, 130));
    QTRY_VERIFY(!guard); // discarded when closed
    about->trigger();
    QVERIFY(AboutWindow::instance() && AboutWindow::instance()->isVisible());
}

void TestApp::mainWindowClosedWhileAboutIsOpen()
{
    AppRig rig;
    rig.app.Event_Open();
    rig.app.menuBar()->HelpAbout->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(AboutWindow::instance()));

    bool stillRunning = false;
    QTimer::singleShot(100, [&] {
        // The main window has closed and stored its state; the program still runs.
        stillRunning = true;
        QVERIFY(!rig.window().isVisible());
        QVERIFY(!QFile::exists(rig.settingsFile())); // written only when the program ends
        AboutWindow::instance()->close();
    });
    QVERIFY(rig.runUntilQuit([&] { QVERIFY(rig.window().close()); }));
    QVERIFY(stillRunning);
    QVERIFY(QFile::exists(rig.settingsFile()));
}

void TestApp::quitCommand()
{
    AppRig rig;
    rig.app.Event_Open();
    rig.window().setGeometry(QRect(QPoint(64, 48), rig.window().size()));
    rig.app.menuBar()->HelpAbout->trigger();
    QVERIFY(rig.runUntilQuit([&] { rig.app.menuBar()->FileQuit->trigger(); }));

    QVERIFY(!rig.window().isVisible());
    QVERIFY(!AboutWindow::instance() || !AboutWindow::instance()->isVisible());
    QVERIFY(rig.dialogs.log().isEmpty());
    // The close step wrote the file after the window had stored its state.
    plist stored(rig.settingsFile());
    QCOMPARE(stored.root->GetInteger(QStringLiteral("Top")), 48);
    QCOMPARE(stored.root->GetInteger(QStringLiteral("Left")), 64);
    QCOMPARE(storedText(rig.settingsFile(), 0, 0), QStringLiteral("This is an example message"));
}

void TestApp::quitShortcutFromAnotherWindow()
{
    // The quit command belongs to the program, not to the window that carries the bar.
    AppRig rig;
    rig.app.Event_Open();
    rig.app.menuBar()->HelpAbout->trigger();
    AboutWindow *about = AboutWindow::instance();
    about->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(about));
    QVERIFY(rig.runUntilQuit([&] { QTest::keyClick(about, Qt::Key_Q, Qt::ControlModifier); }));
    QVERIFY(!rig.window().isVisible());
    QVERIFY(QFile::exists(rig.settingsFile()));
}

void TestApp::quitCancelledAtTheQuestion()
{
    AppRig rig;
    rig.app.Event_Open();
    Window1 &w = rig.window();
    typeInto(w.Message[0], QStringLiteral("unsaved"));
    rig.dialogs.answer(Answer::Cancel);
    rig.app.menuBar()->FileQuit->trigger();

    QCOMPARE(rig.dialogs.questions(), QStringList{QStringLiteral("Do you want to save changes before closing?")});
    QVERIFY(w.isVisible());
    QCOMPARE(w.Message[0]->text(), QStringLiteral("unsaved"));
    QVERIFY(!QFile::exists(rig.settingsFile()));
}

void TestApp::deferredQuitAsksAgainAfterTheProbe()
{
    AppRig rig;
    rig.app.Event_Open();
    Window1 &w = rig.window();
    typeInto(w.Message[0], QStringLiteral("edited"));
    w.link().beginExchange(); // the port is in use, as by a probe

    // The first question comes at once; the probe then holds the quit back. When it has
    // ended, the question comes again at each tick until it is not cancelled.
    rig.dialogs.answer(Answer::DontSave);
    rig.dialogs.answer(Answer::Cancel);
    rig.dialogs.answer(Answer::Save);
    int shutdownSeen = 0;
    rig.dialogs.onShow = [&](const FakeDialogs::Shown &) {
        if (w.shutdownWindow() && w.shutdownWindow()->isVisible())
            ++shutdownSeen;
        // The question stays up a while, as a real one would; the timer ticks meanwhile.
        QTest::qWait(50);
    };
    QTimer::singleShot(200, [&] {
        QVERIFY(w.connection().quitting());
        QVERIFY(w.isVisible());
        QCOMPARE(rig.dialogs.questions().size(), 1);
        w.link().endExchange(); // the exchange ends
    });
    QVERIFY(rig.runUntilQuit([&] { rig.app.menuBar()->FileQuit->trigger(); }));

    QCOMPARE(rig.dialogs.questions(), QStringList(3, QStringLiteral("Do you want to save changes before closing?")));
    QCOMPARE(shutdownSeen, 2); // the repeated questions came with the shut-down window up
    QVERIFY(!w.isVisible());
    QVERIFY(!w.ShutdownTimer->isActive());
    QVERIFY(!w.shutdownWindow() || !w.shutdownWindow()->isVisible());
    QCOMPARE(storedText(rig.settingsFile(), 0, 0), QStringLiteral("edited"));
}

void TestApp::restartThroughTheApplication()
{
    QTemporaryDir bundle;
    {
        AppRig first(bundle.path());
        first.app.Event_Open();
        Window1 &w = first.window();
        w.setGeometry(QRect(QPoint(90, 70), w.size()));
        w.connection().setPortName(QStringLiteral("ttyS3"));
        typeInto(w.GroupName, QStringLiteral("Kept"));
        QTest::mouseClick(w.SaveButton, Qt::LeftButton);
        QVERIFY(first.runUntilQuit([&] { w.close(); }));
    }
    AppRig second(bundle.path());
    second.app.Event_Open();
    Window1 &w = second.window();
    QCOMPARE(w.geometry().topLeft(), QPoint(90, 70));
    QCOMPARE(w.connection().portName(), QStringLiteral("ttyS3"));
    QCOMPARE(w.GroupName->text(), QStringLiteral("Kept"));
    QCOMPARE(w.GroupButton[0]->text(), QStringLiteral("Kept"));
}

// A picture of the main window with its menu bar, for a person to look at
// (<build>/screenshots/main-window.png).
void TestApp::screenshot()
{
    AppRig rig;
    rig.app.Event_Open();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window()));
    saveScreenshot(&rig.window(), QStringLiteral("main-window"));
}

QTEST_MAIN(TestApp)
#include "tst_app.moc"

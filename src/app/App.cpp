#include "app/App.h"

#include "app/MainMenuBar.h"
#include "app/RunningWindow.h"
#include "settings/Preferences.h"
#include "settings/SettingsLock.h"
#include "ui/Window1.h"
#include "widgets/AboutWindow.h"
#include "widgets/WindowDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QMenuBar>
#include <QTimer>

App::App(SerialPort &serial, Clock &clock, WindowDialogs &dialogs, const QString &resourcesDir, QObject *parent)
    : QObject(parent), m_serial(serial), m_clock(clock), m_dialogs(dialogs),
      m_prefs(std::make_unique<Preferences>(dialogs, resourcesDir)), m_menuBar(new MainMenuBar(this))
{
    connect(m_menuBar->FileQuit, &QAction::triggered, this, &App::Quit);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &App::Event_Close);
    AboutWindow::setResourcesFolder(resourcesDir);
}

App::~App()
{
    delete m_window;
}

bool App::takeSettings()
{
    // Held for the run, before the settings are read: the window writes its book at the end,
    // and a command line change made meanwhile would be lost under it, as would another
    // window's. A change that is running is let finish first.
    const QString file = m_prefs->location().file;
    m_lock = std::make_unique<SettingsLock>(file);
    const QDeadlineTimer grace(kListenGraceMs);
    while (!m_lock->lockForWindow()) {
        // Without the lock for another reason (a command's change that goes on, or the folder
        // takes no lock file) the window runs all the same, as it always has.
        if (m_lock->holder() != SettingsLock::Holder::Window)
            return true;
        const RunningWindow::Answer answer = RunningWindow::askToCome(file, kAnswerWaitMs);
        if (answer == RunningWindow::Answer::Came) {
            m_lock.reset();
            m_exitCode = 0;
            return false;
        }
        if (answer == RunningWindow::Answer::Unanswered || grace.hasExpired()) {
            m_dialogs.setParentWindow(nullptr);
            m_dialogs.message(
                QStringLiteral("The settings are in use by another window of the Wendmoor Message Management Utility."),
                QStringLiteral(
                    "Process %1 holds \"%2\" and did not answer when asked to bring its window to the front. "
                    "Switch to that window, or quit it, and start the utility again.")
                    .arg(m_lock->holderPid())
                    .arg(QDir::toNativeSeparators(file)));
            m_lock.reset();
            m_exitCode = kSettingsInUse;
            return false;
        }
        // Nobody listens: the window is just starting or quitting. Ask again in a moment.
        QEventLoop pause;
        QTimer::singleShot(kAskAgainMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
    m_server = std::make_unique<RunningWindow::Server>();
    connect(m_server.get(), &RunningWindow::Server::comeToFrontRequested, this, &App::comeToFront);
    // Without the socket the window still runs; a second start is then told it is in use.
    m_server->listen(file);
    return true;
}

bool App::Event_Open()
{
    if (!takeSettings())
        return false;
    m_prefs->LoadPreferences();
    m_loaded = true;

    m_window = new Window1(m_serial, m_clock, m_dialogs, *m_prefs);
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
#ifndef Q_OS_MACOS
    // Where there is no global menu bar, the bar sits in the main window.
    m_window->setMenuBar(m_menuBar->bar());
#endif
    m_window->AddMenuHandlers(m_menuBar->HelpAbout);
    connect(m_window, &Window1::quitRequested, this, &App::Quit);
    m_window->Event_Open();
    m_window->show();
    return true;
}

void App::Event_Close()
{
    if (m_closed || !m_loaded)
        return;
    m_closed = true;
    // Before the lock goes: a start in between finds nobody listening and asks again, and
    // then takes the lock.
    if (m_server)
        m_server->close();
    m_prefs->SavePreferences();
    if (m_lock)
        m_lock->unlock();
}

void App::comeToFront()
{
    const auto bringUp = [](QWidget *w) {
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        w->show();
        w->raise();
        w->activateWindow();
    };
    QWidget *front = m_window && m_window->isVisible() ? m_window.data() : nullptr;
    // Once the main window has closed, the program runs on for its other windows.
    const QWidgetList others = QApplication::topLevelWidgets();
    for (auto w = others.begin(); !front && w != others.end(); ++w) {
        const Qt::WindowType type = (*w)->windowType();
        if ((*w)->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            front = *w;
    }
    if (front)
        bringUp(front);
    // A box open over it stays on top.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != front)
        bringUp(modal);
}

void App::Quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    if (m_window && m_window->isVisible() && !m_window->close()) {
        m_quitting = false;
        return;
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            w->close();
    }
    QCoreApplication::exit(0);
    m_quitting = false;
}

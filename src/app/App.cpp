#include "app/App.h"

#include "app/MainMenuBar.h"
#include "plist/PlistFile.h"
#include "settings/Preferences.h"
#include "settings/SettingsLock.h"
#include "ui/Window1.h"
#include "widgets/AboutWindow.h"
#include "widgets/WindowDialogs.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>

App::App(SerialPort &serial, Clock &clock, WindowDialogs &dialogs, const QString &resourcesDir, QObject *parent)
    : QObject(parent), m_serial(serial), m_clock(clock), m_dialogs(dialogs),
      m_prefs(std::make_unique<Preferences>(dialogs, resourcesDir)), m_menuBar(new MainMenuBar(this))
{
    connect(m_menuBar->FileQuit, &QAction::triggered, this, &App::Quit);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &App::Event_Close);
    AboutWindow::setResourcesFolder(resourcesDir);
    // The property-list library shows its errors (when its debug flag is on) in a box.
    plist::errorDisplay = [this](const QString &message) { m_dialogs.message(message); };
}

App::~App()
{
    plist::errorDisplay = nullptr;
    delete m_window;
}

void App::Event_Open()
{
    // Held for the run, before the settings are read: the window writes its book at the end,
    // and a command line change made meanwhile would be lost under it. A change that is
    // running is let finish first. Without the lock (another window holds it, or the folder
    // takes no lock file) the window runs all the same, as it always has.
    m_lock = std::make_unique<SettingsLock>(m_prefs->location().file);
    m_lock->lockForWindow();
    m_prefs->LoadPreferences();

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
}

void App::Event_Close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_prefs->SavePreferences();
    if (m_lock)
        m_lock->unlock();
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

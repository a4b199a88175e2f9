#pragma once

#include "ui/Window1.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class Clock;
class WindowDialogs;
class MainMenuBar;
class Preferences;
class SettingsLock;
class SerialPort;
namespace RunningWindow {
class Server;
}

// The application object: exists for the whole run. Creating it builds the menu bar; its
// open step loads the settings and then creates, opens and shows the main window; its close
// step, when the program quits, writes the settings file.
class App : public QObject
{
    Q_OBJECT
public:
    // resourcesDir: the bundle's Resources folder (settings file, About picture).
    App(SerialPort &serial, Clock &clock, WindowDialogs &dialogs, const QString &resourcesDir,
        QObject *parent = nullptr);
    ~App() override;

    // The settings file locked, the settings read, then the main window. False when another
    // window runs on these settings: it was asked to come to the front, and this start ends
    // (exitCode()) without reading, locking or writing anything.
    bool Event_Open();
    // Writes the settings file; runs once, when the program quits, and only when the settings
    // were read.
    void Event_Close();
    // How a start that opened no window ends: 0 when the other window came to the front,
    // kSettingsInUse when it could not be reached (the user is told).
    int exitCode() const { return m_exitCode; }
    // As wmmu's exit code for settings the window has open.
    static constexpr int kSettingsInUse = 5;
    // The quit command: asks the main window to close (its save question may cancel the
    // quit), then closes the other windows and ends the event loop.
    void Quit();

    Window1 *window() const { return m_window; }
    MainMenuBar *menuBar() const { return m_menuBar; }
    Preferences &preferences() { return *m_prefs; }

private:
    // A window holding the lock listens from moments after taking it, and stops moments before
    // letting go of it; a start that finds the lock held with nobody listening asks again, every
    // kAskAgainMs for this long, in case it came in between.
    static constexpr int kListenGraceMs = 1500;
    static constexpr int kAskAgainMs = 50;
    // How long a window that took the call has to answer it.
    static constexpr int kAnswerWaitMs = 5000;

    // Takes the lock on the settings for the run. False when another window holds it: that
    // window was asked to come to the front, or the user was told it could not be reached.
    bool takeSettings();
    // Restores, raises and activates the main window (or, once it has closed, the program's
    // window still open): a second start on the same settings asks for it.
    void comeToFront();

    SerialPort &m_serial;
    Clock &m_clock;
    WindowDialogs &m_dialogs;
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<SettingsLock> m_lock;            // on the settings file, for the run
    std::unique_ptr<RunningWindow::Server> m_server; // while the lock is held
    MainMenuBar *m_menuBar;
    QPointer<Window1> m_window;
    bool m_loaded = false; // the settings were read, so they are written at the end
    bool m_closed = false;
    int m_exitCode = 0;
    bool m_quitting = false;
};

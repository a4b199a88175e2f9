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

    // The settings file locked, the settings read, then the main window.
    void Event_Open();
    // Writes the settings file; runs once, when the program quits.
    void Event_Close();
    // The quit command: asks the main window to close (its save question may cancel the
    // quit), then closes the other windows and ends the event loop.
    void Quit();

    Window1 *window() const { return m_window; }
    MainMenuBar *menuBar() const { return m_menuBar; }
    Preferences &preferences() { return *m_prefs; }

private:
    SerialPort &m_serial;
    Clock &m_clock;
    WindowDialogs &m_dialogs;
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<SettingsLock> m_lock; // on the settings file, for the run
    MainMenuBar *m_menuBar;
    QPointer<Window1> m_window;
    bool m_closed = false;
    bool m_quitting = false;
};

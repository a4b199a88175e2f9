#pragma once

#include "FakeClock.h"
#include "FakeDialogs.h"
#include "SimulatedPort.h"
#include "plist/PlistFile.h"
#include "settings/Preferences.h"
#include "ui/Window1.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A main window on the fakes, with its settings in a bundle folder of its own.
struct WindowRig
{
    // resources: the settings folder; empty for a fresh temporary one.
    explicit WindowRig(const QString &resources = {})
        : resourcesDir(resources.isEmpty() ? temp.path() : resources),
          prefs(std::make_unique<Preferences>(dialogs, resourcesDir))
    {
    }

    QString settingsFile() const { return QDir(resourcesDir).filePath(QStringLiteral("AppData.plist")); }

    // The application's order: settings loaded, window created, opened, shown.
    Window1 &open()
    {
        prefs->LoadPreferences();
        window = std::make_unique<Window1>(port, clock, dialogs, *prefs);
        window->Event_Open();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("main window not exposed");
        return *window;
    }

    QTemporaryDir temp;
    QString resourcesDir;
    FakeDialogs dialogs;
    FakeClock clock;
    SimulatedPort port{clock, {QStringLiteral("ttyS0")}}; // one port, nothing on it
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<Window1> window;
};

// A settings file as an earlier run would have left it.
inline void writeSettings(const QString &file, const QStringList &groupMessages, int top = -1, int left = -1,
                          const QString &portName = {})
{
    plist p(file);
    if (top >= 0)
        p.root->SetInteger(QStringLiteral("Top"), top);
    if (left >= 0)
        p.root->SetInteger(QStringLiteral("Left"), left);
    if (!portName.isEmpty())
        p.root->SetString(QStringLiteral("PortName"), portName);
    p.root->SetList(QStringLiteral("GroupMessages"), groupMessages, 0, int(groupMessages.size()) - 1);
    p.Save();
}

// The message book as the settings file holds it.
inline QStringList storedGroupMessages(const QString &file)
{
    plist p(file);
    QStringList list;
    p.root->GetList(QStringLiteral("GroupMessages"), list, 0);
    return list;
}

/*
 * Program entry: builds the application, sets the names Qt uses for it, hands the platform
 * services to App and opens the window.
 */
#include "app/App.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtPortList.h"
#include "platform/qt/SystemSerialPort.h"
#include "settings/Preferences.h"
#include "widgets/QtDialogs.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Must exist before any widget or platform service is made.
    QApplication qapp(argc, argv);
    QtPortList::prefetch();
    QCoreApplication::setApplicationName(QStringLiteral("wendmoor-mmu"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WMMU_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("wendmoor-mmu"));

    SystemSerialPort serial;
    QtClock clock;
    QtDialogs dialogs;
    // App keeps references to serial, clock and dialogs, which live on main's stack until exec
    // returns.
    App app(serial, clock, dialogs, Preferences::defaultResourcesDir());
    // Another window on these settings was asked to come to the front instead.
    if (!app.Event_Open())
        return app.exitCode();
    return qapp.exec();
}

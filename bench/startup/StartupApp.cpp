// The utility's start-up, step for step as its main(), with the bundle's Resources folder
// given as the only argument instead of the one beside the executable.
#include "IdleReport.h"

#include "app/App.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtPortList.h"
#include "platform/qt/SystemSerialPort.h"
#include "ui/Window1.h"
#include "widgets/QtDialogs.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    QApplication qapp(argc, argv);
    QtPortList::prefetch();
    mark("qapplication");
    QCoreApplication::setApplicationName(QStringLiteral("wendmoor-mmu"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WMMU_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("wendmoor-mmu"));

    SystemSerialPort serial;
    QtClock clock;
    QtDialogs dialogs;
    App app(serial, clock, dialogs, QString::fromLocal8Bit(argv[1]));
    mark("app");
    if (!app.Event_Open())
        return app.exitCode();
    mark("shown");
    reportWhenIdle(app.window());
    return qapp.exec();
}

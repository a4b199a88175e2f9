#include "app/App.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtPortList.h"
#include "platform/qt/QtSerialPort.h"
#include "settings/Preferences.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    QtPortList::prefetch();
    QCoreApplication::setApplicationName(QStringLiteral("wendmoor-mmu"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WMMU_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("wendmoor-mmu"));

    QtSerialPort serial;
    QtClock clock;
    QtDialogs dialogs;
    App app(serial, clock, dialogs, Preferences::defaultResourcesDir());
    app.Event_Open();
    return qapp.exec();
}

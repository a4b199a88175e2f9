// The utility's own start-up (application object, settings, main window) on the bundle
// folder given as the argument; says "ready" once the shown window's event loop is idle.
#include "app/App.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtSerialPort.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    if (argc < 2) {
        std::fputs("usage: bench-startup-utility <resources folder>\n", stderr);
        return 2;
    }
    QtSerialPort serial;
    QtClock clock;
    QtDialogs dialogs;
    App app(serial, clock, dialogs, QString::fromLocal8Bit(argv[1]));
    app.Event_Open();
    QTimer::singleShot(0, [] {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
    });
    return qapp.exec();
}

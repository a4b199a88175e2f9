#include "cli/CommandLine.h"
#include "cli/Interruption.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/SystemSerialPort.h"
#include "settings/Preferences.h"
#include "settings/SettingsLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <memory>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include "cli/SignalInterruption.h"
#include <unistd.h>
#endif

namespace {
// One of several ports: the system's serial port, on the thread that makes it, and the real
// clock.
class SystemLine : public CommandLine::PortLine
{
public:
    SerialPort &port() override { return m_port; }
    Clock &clock() override { return m_clock; }

private:
    SystemSerialPort m_port;
    QtClock m_clock;
};

bool isTerminal(FILE *stream)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The name a lock taken by a command is known by.
    QCoreApplication::setApplicationName(SettingsLock::commandName());
    QCoreApplication::setApplicationVersion(QStringLiteral(WMMU_VERSION));

    QFile in;
    QFile out;
    QFile err;
    in.open(stdin, QIODevice::ReadOnly);
    out.open(stdout, QIODevice::WriteOnly);
    err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    QTextStream outStream(&out);
    QTextStream errStream(&err);

    SystemSerialPort port;
    QtClock clock;
    CommandLine::Context context{port,
                                 clock,
                                 outStream,
                                 errStream,
                                 in,
                                 isTerminal(stderr),
                                 Preferences::defaultResourcesDir(),
                                 QStringLiteral(WMMU_VERSION),
                                 nullptr,
                                 [](const QString &) { return std::make_unique<SystemLine>(); }};
#ifdef Q_OS_UNIX
    SignalInterruption interruption;
    context.interruption = &interruption;
#endif
    const int code = CommandLine::run(QCoreApplication::arguments(), context);
#ifdef Q_OS_UNIX
    // Told where it stood; now it ends as the signal ends a program, for the shell to see.
    if (interruption.signal() != 0) {
        outStream.flush();
        out.flush();
        SignalInterruption::endBy(interruption.signal());
    }
#endif
    return code;
}

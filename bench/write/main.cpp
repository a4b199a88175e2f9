// "Write All Groups" of a full message book (10 group-name frames and 200 message frames)
// through the real main window, serial port and clock, to wendmoor-devsim as an R-Quill that
// acknowledges at once and emulates the line's wire time. The port's wait until sent takes
// the wire time, as a real line's does (a pseudo-terminal's returns at once). For each line
// speed it prints the wall time of the sending part against the wire time of the bytes on the
// line, the time added per command, and the CPU time of this process against the wall time.
// Targets: at most 6 ms added per command beyond the wire time (the answer wait's 5 ms, which
// it always takes whole, and 1 ms of slack); CPU at most 3% of one core.
//
//   bench_write [runs]      (default 3 runs per speed)

#include "LinePacedPort.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtPortList.h"
#include "platform/qt/SystemSerialPort.h"
#include "plist/PlistDict.h"
#include "plist/PlistFile.h"
#include "settings/Preferences.h"
#include "ui/Window1.h"
#include "widgets/BevelButton.h"
#include "widgets/WindowDialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Nobody to ask: every box is counted, every question answered "Don't Save".
class QuietDialogs : public WindowDialogs
{
public:
    SaveAnswer askSave(const QString &) override { return SaveAnswer::DontSave; }
    void message(const QString &text, const QString &) override
    {
        std::fprintf(stderr, "bench_write: message box \"%s\"\n", qPrintable(text));
        ++messages;
    }
    void beep() override {}
    void setParentWindow(QWidget *) override {}
    int messages = 0;
};

// The real port with a real line's wait until sent, noting when the first frame goes out and
// how many frame bytes it sends.
class CountingPort : public LinePacedPort
{
public:
    void write(const QByteArray &bytes) override
    {
        if (!bytes.isEmpty() && (bytes.at(0) == 0x02 || bytes.at(0) == 0x1D)) {
            if (frames++ == 0)
                firstFrame.start();
            else if (answeredAt >= 0)
                turnaroundNs += firstFrame.nsecsElapsed() - answeredAt;
            answeredAt = -1;
            frameBytes += bytes.size();
        }
        LinePacedPort::write(bytes);
    }
    void xmitWait() override
    {
        LinePacedPort::xmitWait();
        if (frames > 0)
            sentAt = firstFrame.nsecsElapsed();
    }
    QByteArray readAll() override
    {
        QByteArray bytes = LinePacedPort::readAll();
        if (!bytes.isEmpty() && frames > 0 && answeredAt < 0)
            answeredAt = firstFrame.nsecsElapsed();
        if (!bytes.isEmpty() && sentAt >= 0) {
            waitNs += answeredAt - sentAt;
            ++waits;
            sentAt = -1;
        }
        return bytes;
    }
    void resetCounts()
    {
        frames = 0;
        frameBytes = 0;
        turnaroundNs = 0;
        answeredAt = -1;
        waitNs = 0;
        waits = 0;
        sentAt = -1;
        firstFrame.invalidate();
    }
    int frames = 0;
    qint64 frameBytes = 0;
    QElapsedTimer firstFrame;
    // From an answer's arrival in the program to the next frame's write: the program's own
    // share of the added time (the rest is the simulator's scheduling and the system's).
    qint64 turnaroundNs = 0;
    qint64 answeredAt = -1;
    // From a message frame's last byte out to the read that finds its answer: the answer
    // wait's 5 ms as the system delivers them.
    qint64 waitNs = 0;
    int waits = 0;
    qint64 sentAt = -1;
};

// A full book: every name and text as long as the editor lets them be.
QStringList fullBook()
{
    QStringList book;
    for (int g = 0; g < 10; ++g) {
        QString record = QStringLiteral("Group %1").arg(g + 1).leftJustified(12, QLatin1Char('x')) + QLatin1Char('[');
        for (int m = 0; m < 20; ++m) {
            const QString name = QStringLiteral("M%1-%2").arg(g).arg(m).leftJustified(8, QLatin1Char('n'));
            const QString text
                = QStringLiteral("Message %1 of group %2 ").arg(m + 1).arg(g + 1).leftJustified(71, QLatin1Char('.'));
            record += name + QLatin1Char('[') + text + QLatin1Char(']');
        }
        book << record;
    }
    return book;
}
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    std::printf(
        "Write All Groups of a full book to wendmoor-devsim (R-Quill, acknowledging at once), %d run(s) per speed\n",
        runs);
    std::printf("send: first frame to the end; wire: frames and acknowledgements at 10 bits a byte;\n"
                "added: (send - wire) per command; wait: from a message frame's last byte out to the read\n"
                "that finds its answer (the 5 ms wait as the system delivers it); ours: from an answer's\n"
                "arrival to the next frame; total and cpu: the whole write, its probe included\n");
    std::printf("%6s %4s %5s %7s %9s %9s %9s %8s %8s %9s %8s %7s\n", "bit/s", "run", "cmds", "bytes", "wire ms",
                "send ms", "added ms", "wait ms", "ours ms", "total ms", "cpu ms", "cpu %");

    bool met = true;
    for (int baud : {38400, 9600}) {
        QProcess sim;
        sim.start(QStringLiteral(WMMU_BIN_DIR "/wendmoor-devsim"),
                  {"--kind", "r-quill", "--baud", QString::number(baud), "--name", "bench"});
        if (!sim.waitForReadyRead(10000)) {
            std::fprintf(stderr, "bench_write: the simulator did not start: %s\n",
                         sim.readAllStandardError().constData());
            return 1;
        }

        QTemporaryDir resources;
        {
            plist settings(QDir(resources.path()).filePath(QStringLiteral("AppData.plist")));
            settings.root->SetString(QStringLiteral("PortName"), QStringLiteral("bench"));
            const QStringList book = fullBook();
            settings.root->SetList(QStringLiteral("GroupMessages"), book, 0, int(book.size()) - 1);
            settings.Save();
        }
        QuietDialogs dialogs;
        CountingPort port;
        QtClock clock;
        Preferences prefs(dialogs, resources.path());
        prefs.LoadPreferences();
        Window1 w(port, clock, dialogs, prefs);
        w.Event_Open();
        if (!w.WriteButton->isEnabled()) {
            std::fprintf(stderr, "bench_write: no device found at %d bit/s\n", baud);
            return 1;
        }

        double addedWorst = 0, cpuTotal = 0, wallTotal = 0;
        for (int run = 1; run <= runs; ++run) {
            port.resetCounts();
            const double cpuStart = cpuMs();
            QElapsedTimer total;
            total.start();
            w.WriteButton->chooseRow(1); // "Write All Groups"
            const double totalMs = double(total.nsecsElapsed()) / 1e6;
            const double sendMs = double(port.firstFrame.nsecsElapsed()) / 1e6;
            const double cpu = cpuMs() - cpuStart;
            if (dialogs.messages > 0 || w.StatusField->text() != QStringLiteral("Write Successful!")) {
                std::fprintf(stderr, "bench_write: the write failed\n");
                return 1;
            }
            // Ten bits a byte: the frames one way, one acknowledgement byte the other.
            const double wireMs = double(port.frameBytes + port.frames) * 10.0 * 1000.0 / baud;
            const double added = (sendMs - wireMs) / port.frames;
            addedWorst = std::max(addedWorst, added);
            cpuTotal += cpu;
            wallTotal += totalMs;
            const double ours = double(port.turnaroundNs) / 1e6 / (port.frames - 1);
            const double wait = port.waits > 0 ? double(port.waitNs) / 1e6 / port.waits : 0.0;
            std::printf("%6d %4d %5d %7lld %9.1f %9.1f %9.3f %8.3f %8.3f %9.1f %8.1f %6.2f%%\n", baud, run, port.frames,
                        static_cast<long long>(port.frameBytes), wireMs, sendMs, added, wait, ours, totalMs, cpu,
                        100.0 * cpu / totalMs);
        }
        const double cpuShare = 100.0 * cpuTotal / wallTotal;
        const bool ok = addedWorst <= 6.0 && cpuShare <= 3.0;
        met = met && ok;
        std::printf(
            "%6d worst added per command %.3f ms (target <= 6 ms), cpu %.2f%% of one core (target <= 3%%): %s\n", baud,
            addedWorst, cpuShare, ok ? "met" : "NOT MET");
        sim.terminate();
        sim.waitForFinished(5000);
    }
    return met ? 0 : 2;
}

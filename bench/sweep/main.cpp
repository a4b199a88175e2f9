// Runs SenseStatus(2) through the real port and clock on a pseudo-terminal where nothing
// answers, and prints the CPU time the process used against the sweep's wall time.
// Target: at most 5% of one core; the waits must block, never spin.

#include "link/DeviceLink.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/SystemSerialPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// User plus system CPU time of the whole process, every thread included, in ms; 1 s and 2500 µs
// give 1002.5.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // At least one run; an argument that is not a number gives atoi 0 and thus 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;

    // Only the master side is opened, and it is never read or written, so nothing answers on the
    // slave that the port opens. O_NOCTTY keeps it from becoming the controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    // grantpt and unlockpt must both succeed before the slave named by ptsname can be opened.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::fprintf(stderr, "bench_sweep: no pseudo-terminal\n");
        return 1;
    }
    SystemSerialPort port;
    port.setPortName(QString::fromLocal8Bit(ptsname(master)));
    if (!port.open()) {
        std::fprintf(stderr, "bench_sweep: %s\n", qPrintable(port.errorString()));
        return 1;
    }
    QtClock clock;
    DeviceLink link(port, clock);

    std::printf("sweep with no device, two passes, %d run(s)\n", runs);
    std::printf("%5s %10s %10s %8s\n", "run", "wall ms", "cpu ms", "cpu %");
    double wallTotal = 0, cpuTotal = 0;
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer wall;
        // CPU time is read before the wall clock starts, and wall time is read before CPU time
        // again, so the wall interval lies inside the CPU interval.
        const double cpuStart = cpuMs();
        wall.start();
        // Two passes of the sweep with no device; true would mean a reply arrived, which makes the
        // run meaningless.
        const bool found = link.SenseStatus(2);
        const double wallMs = double(wall.nsecsElapsed()) / 1e6;
        const double cpu = cpuMs() - cpuStart;
        if (found) {
            std::fprintf(stderr, "bench_sweep: something answered on the pseudo-terminal\n");
            return 1;
        }
        wallTotal += wallMs;
        cpuTotal += cpu;
        std::printf("%5d %10.1f %10.1f %7.2f%%\n", run, wallMs, cpu, 100.0 * cpu / wallMs);
    }
    // Uses the totals, so each run counts by its wall time rather than as a plain mean of the
    // per-run percentages.
    const double ratio = 100.0 * cpuTotal / wallTotal;
    std::printf("total %10.1f %10.1f %7.2f%%  (target <= 5%% of one core: %s)\n", wallTotal, cpuTotal, ratio,
                ratio <= 5.0 ? "met" : "NOT MET");
    ::close(master);
    return 0;
}

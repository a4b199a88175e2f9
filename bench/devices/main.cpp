// "wmmu write --group 1" to 1, 2 and 4 devices at once, one -p for each: four wendmoor-devsim
// simulators of one kind and speed (Lumetta at 9600 bit/s) in a runtime folder of our own, a
// settings file of our own whose group 1 is full (every name and text as long as the book lets
// them be). Each run is timed in wall-clock time from wmmu's start to its end, speed sweep
// included, and counts only when wmmu exits with 0 and every device it was given then holds the
// group that run sent (each run sends a group of its own, so a device left out shows). Prints
// each run, the minimum and median for each number of devices, and the ratios 2/1 and 4/1.
// Target: 4 devices within 1.2x of the time of one.
//
//   bench_devices [rounds]      (default 3 rounds for each number of devices)
//
// Exit code: 0 target met; 2 not met; 1 a figure is missing (a failed or refused write, or the
// simulators would not start); 128 + the signal when SIGINT, SIGTERM or SIGHUP stopped it. The
// simulators are stopped and the folders removed on every way out.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kKind = "lumetta";
constexpr const char *kKindTitle = "Lumetta";
constexpr int kBaud = 9600;
constexpr int kDevices[] = {1, 2, 4};
constexpr double kTarget = 1.2;  // 4 devices against 1
constexpr int kStartMs = 10000;  // for a simulator to publish its port
constexpr int kWriteMs = 120000; // for one wmmu run, 4 devices one after the other with room to spare

// A stop signal ends the bench at its next wait, through the event loop, so that the way out
// stops the simulators and removes the folders. A second one ends it at once.
volatile std::sig_atomic_t g_signal = 0;
int g_signalPipe[2] = {-1, -1};

void onSignal(int sig)
{
    g_signal = sig;
    const char byte = 1;
    const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    (void)n;
}

bool catchStopSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return false;
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
    return true;
}

// Runs the event loop until ready() holds (true), or the process ends without it, the time
// runs out or a stop signal comes (false). Blocks in the loop; wakes on the process's output,
// its end, the deadline or the signal.
bool waitUntil(QProcess &process, QSocketNotifier &stop, const std::function<bool()> &ready, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!ready()) {
        if (g_signal != 0 || process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QObject::connect(&stop, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        timer.start(std::max<qint64>(0, deadline.remainingTime()));
        loop.exec();
    }
    return true;
}

// The first line of a program's error output, for a report on one line.
QString firstLine(const QByteArray &text)
{
    const QString line = QString::fromLocal8Bit(text).trimmed().section(QLatin1Char('\n'), 0, 0);
    return line.isEmpty() ? QStringLiteral("(nothing on its error output)") : line;
}

// Stops a program politely (SIGTERM: a simulator takes its port down, wmmu stops at its next
// safe point), then for good.
void stopProcess(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(graceMs);
    }
}

struct Simulator
{
    QString name;
    QString memoryFile;
    QProcess process;
    ~Simulator() { stopProcess(process, 5000); }
};

// Group 1 as run number `run` sends it: each run's own, so that a device it did not reach
// still holds an earlier one. Names of 8 characters and texts of 71, the longest a named row
// may be (79 together).
QString messageName(int m)
{
    return QStringLiteral("M%1").arg(m + 1, 2, 10, QLatin1Char('0')).leftJustified(8, QLatin1Char('n'));
}

QString messageText(int run, int m)
{
    return QStringLiteral("Run %1, message %2 ").arg(run).arg(m + 1).leftJustified(71, QLatin1Char('.'));
}

QString groupName(int run)
{
    return QStringLiteral("Bench %1").arg(run);
}

QByteArray groupJson(int run)
{
    QJsonArray messages;
    for (int m = 0; m < 20; ++m)
        messages.append(QJsonObject{{"name", messageName(m)}, {"text", messageText(run, m)}});
    return QJsonDocument(QJsonObject{{"name", groupName(run)}, {"messages", messages}}).toJson();
}

// Whether the simulator's memory file holds run `run`'s group: its name and its twenty rows as
// the frames carried them. The simulator saves a frame before it acknowledges it, so the file
// is whole once wmmu has ended.
bool holdsGroup(const QString &memoryFile, int run)
{
    QFile file(memoryFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject group
        = QJsonDocument::fromJson(file.readAll()).object().value("groups").toArray().at(0).toObject();
    const QJsonArray messages = group.value("messages").toArray();
    if (group.value("name").toString() != groupName(run) || messages.size() != 20)
        return false;
    for (int m = 0; m < 20; ++m) {
        if (messages.at(m).toString() != messageName(m) + QLatin1Char(':') + messageText(run, m))
            return false;
    }
    return true;
}

struct Run
{
    double ms = 0;
    bool good = false;
    // Repeating the run would meet the same answer: wmmu did not take the ports it was given.
    bool refused = false;
    QString report;
};

class Bench
{
public:
    Bench(const QString &bin, const QString &folder, QSocketNotifier &stop)
        : m_wmmu(bin + QStringLiteral("/wmmu")), m_devsim(bin + QStringLiteral("/wendmoor-devsim")), m_folder(folder),
          m_stop(stop)
    {
    }

    // Starts the simulators side by side and waits for each to name its port.
    bool startSimulators(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto sim = std::make_unique<Simulator>();
            sim->name = QStringLiteral("dev%1").arg(QChar(u'A' + i));
            sim->memoryFile = QDir(m_folder).filePath(sim->name + QStringLiteral(".json"));
            sim->process.start(
                m_devsim,
                {"--kind", kKind, "--baud", QString::number(kBaud), "--name", sim->name, "--memory", sim->memoryFile});
            m_sims.push_back(std::move(sim));
        }
        QDeadlineTimer deadline(kStartMs);
        for (const auto &sim : m_sims) {
            QProcess &p = sim->process;
            const bool said = waitUntil(
                p, m_stop, [&p] { return p.canReadLine(); }, int(std::max<qint64>(0, deadline.remainingTime())));
            if (g_signal != 0)
                return false;
            if (!said || p.readLine().trimmed() != sim->name.toUtf8()) {
                std::fprintf(
                    stderr, "bench_devices: the simulator %s did not publish its port: %s\n", qPrintable(sim->name),
                    qPrintable(p.error() == QProcess::FailedToStart ? m_devsim + QStringLiteral(": ") + p.errorString()
                                                                    : firstLine(p.readAllStandardError())));
                return false;
            }
        }
        return true;
    }

    // Puts run `run`'s group into group 1 of the book (untimed).
    bool fillGroup(int run)
    {
        const QString file = QDir(m_folder).filePath(QStringLiteral("group.json"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(groupJson(run)) <= 0 || !f.flush()) {
            std::fprintf(stderr, "bench_devices: cannot write %s\n", qPrintable(file));
            return false;
        }
        f.close();
        QProcess wmmu;
        wmmu.start(m_wmmu, {"--settings", settingsFile(), "book", "import", "--group", "1", file});
        waitUntil(
            wmmu, m_stop, [&wmmu] { return wmmu.state() == QProcess::NotRunning; }, 30000);
        if (g_signal != 0) {
            stopProcess(wmmu, 10000);
            return false;
        }
        if (wmmu.state() != QProcess::NotRunning || wmmu.exitStatus() != QProcess::NormalExit || wmmu.exitCode() != 0) {
            stopProcess(wmmu, 10000);
            std::fprintf(stderr, "bench_devices: wmmu book import failed: %s\n",
                         qPrintable(wmmu.error() == QProcess::FailedToStart
                                        ? m_wmmu + QStringLiteral(": ") + wmmu.errorString()
                                        : firstLine(wmmu.readAllStandardError())));
            return false;
        }
        return true;
    }

    // "wmmu write --group 1" to the first `devices` simulators, timed from its start to its end.
    Run write(int devices, int run)
    {
        QStringList args{"--settings", settingsFile(), "write", "--group", "1"};
        for (int i = 0; i < devices; ++i)
            args << "-p" << m_sims.at(i)->name;
        QElapsedTimer wall;
        double endedMs = -1;
        QProcess wmmu;
        QObject::connect(&wmmu, &QProcess::finished, [&] { endedMs = double(wall.nsecsElapsed()) / 1e6; });
        wall.start();
        wmmu.start(m_wmmu, args);
        waitUntil(
            wmmu, m_stop, [&wmmu] { return wmmu.state() == QProcess::NotRunning; }, kWriteMs);

        Run result;
        result.ms = endedMs;
        if (wmmu.state() != QProcess::NotRunning) {
            stopProcess(wmmu, 10000);
            result.report = g_signal != 0 ? QStringLiteral("stopped")
                                          : QStringLiteral("no end within %1 s, stopped").arg(kWriteMs / 1000);
            return result;
        }
        if (wmmu.error() == QProcess::FailedToStart) {
            result.report = m_wmmu + QStringLiteral(": ") + wmmu.errorString();
            return result;
        }
        const QString said = firstLine(wmmu.readAllStandardError());
        if (wmmu.exitStatus() != QProcess::NormalExit) {
            result.report = QStringLiteral("wmmu ended by signal %1: %2").arg(wmmu.exitCode()).arg(said);
            return result;
        }
        const int code = wmmu.exitCode();
        if (code == 1 && devices > 1) {
            result.refused = true;
            result.report = QStringLiteral("wmmu refused %1 ports (exit 1): %2").arg(devices).arg(said);
            return result;
        }

        QStringList holding, missing;
        for (int i = 0; i < devices; ++i)
            (holdsGroup(m_sims.at(i)->memoryFile, run) ? holding : missing) << m_sims.at(i)->name;
        if (code != 0) {
            result.report = QStringLiteral("wmmu failed (exit %1): %2; written: %3")
                                .arg(code)
                                .arg(said, holding.isEmpty() ? QStringLiteral("none") : holding.join(u' '));
            return result;
        }
        if (!missing.isEmpty()) {
            // Exit 0 with a device left out: with several -p, this wmmu did not take them all.
            result.refused = devices > 1;
            result.report
                = QStringLiteral("wmmu exit 0, but only %1 of %2 devices hold the group (%3 written, %4 not)")
                      .arg(holding.size())
                      .arg(devices)
                      .arg(holding.isEmpty() ? QStringLiteral("none") : holding.join(u' '), missing.join(u' '));
            if (holding == QStringList{m_sims.at(devices - 1)->name})
                result.report += QStringLiteral(": it took the last -p alone");
            return result;
        }
        result.good = true;
        result.report = QStringLiteral("ok");
        return result;
    }

private:
    QString settingsFile() const { return QDir(m_folder).filePath(QStringLiteral("AppData.plist")); }

    QString m_wmmu;
    QString m_devsim;
    QString m_folder;
    QSocketNotifier &m_stop;
    std::vector<std::unique_ptr<Simulator>> m_sims;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figure
{
    std::vector<double> ms; // the good runs
    QString why;            // when there is none
    bool have() const { return !ms.empty(); }
};

void printRatio(const char *what, const Figure &many, const Figure &one)
{
    if (many.have() && one.have()) {
        std::printf("%s: %.2fx (min), %.2fx (median)\n", what,
                    *std::min_element(many.ms.begin(), many.ms.end()) / *std::min_element(one.ms.begin(), one.ms.end()),
                    median(many.ms) / median(one.ms));
    } else {
        std::printf("%s: no figure\n", what);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // a line at a time, also into a pipe
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!catchStopSignals()) {
        std::fprintf(stderr, "bench_devices: cannot set up signal handling\n");
        return 1;
    }
    QSocketNotifier stop(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, [] {
        char byte;
        const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        (void)n;
    });

    // Declared before the bench, so removed after its simulators have stopped.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "bench_devices: no temporary folder: %s\n", qPrintable(folder.errorString()));
        return 1;
    }
    // Our own runtime folder: the user's simulators and ours stay apart.
    const QString runtime = folder.filePath(QStringLiteral("runtime"));
    if (!QDir().mkdir(runtime)
        || !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        std::fprintf(stderr, "bench_devices: cannot make %s\n", qPrintable(runtime));
        return 1;
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    std::vector<Figure> figures(std::size(kDevices));
    {
        Bench bench(QCoreApplication::applicationDirPath(), folder.path(), stop);
        constexpr int most = kDevices[std::size(kDevices) - 1];
        if (!bench.startSimulators(most))
            return g_signal != 0 ? 128 + g_signal : 1;

        std::printf("wmmu write --group 1 to 1, 2 and 4 wendmoor-devsim devices (%s, %d bit/s), one -p each,\n"
                    "%d round(s); wall time of the whole command, speed sweep included; a run counts when wmmu\n"
                    "exits with 0 and every device holds the group it sent\n",
                    kKindTitle, kBaud, rounds);
        std::printf("%7s %5s %9s  %s\n", "devices", "round", "wall ms", "result");
        int run = 0;
        for (size_t d = 0; d < std::size(kDevices) && g_signal == 0; ++d) {
            for (int round = 1; round <= rounds && g_signal == 0; ++round) {
                ++run;
                if (!bench.fillGroup(run))
                    return g_signal != 0 ? 128 + g_signal : 1;
                const Run r = bench.write(kDevices[d], run);
                if (g_signal != 0)
                    break;
                if (r.good)
                    figures[d].ms.push_back(r.ms);
                else
                    figures[d].why = r.report;
                if (r.good)
                    std::printf("%7d %5d %9.1f  %s\n", kDevices[d], round, r.ms, qPrintable(r.report));
                else
                    std::printf("%7d %5d %9s  %s\n", kDevices[d], round, "-", qPrintable(r.report));
                if (r.refused)
                    break; // the same wmmu would answer every round alike
            }
        }
    } // the simulators stop here
    if (g_signal != 0) {
        std::fprintf(stderr, "bench_devices: stopped by signal %d\n", int(g_signal));
        return 128 + g_signal;
    }

    std::printf("\n%7s %5s %9s %9s\n", "devices", "good", "min ms", "median ms");
    for (size_t d = 0; d < std::size(kDevices); ++d) {
        const Figure &f = figures[d];
        if (f.have())
            std::printf("%7d %5zu %9.1f %9.1f\n", kDevices[d], f.ms.size(), *std::min_element(f.ms.begin(), f.ms.end()),
                        median(f.ms));
        else
            std::printf("%7d %5d %9s %9s  %s\n", kDevices[d], 0, "-", "-", qPrintable(f.why));
    }
    std::printf("\n");
    printRatio("2/1", figures[1], figures[0]);
    printRatio("4/1", figures[2], figures[0]);
    if (!figures[0].have() || !figures[2].have()) {
        std::printf("target: 4 devices within %.1fx of one: not measured\n", kTarget);
        return 1;
    }
    const double ratio = median(figures[2].ms) / median(figures[0].ms);
    const bool met = ratio <= kTarget;
    std::printf("target: 4 devices within %.1fx of one (medians): %.2fx, %s\n", kTarget, ratio,
                met ? "met" : "NOT MET");
    return met ? 0 : 2;
}

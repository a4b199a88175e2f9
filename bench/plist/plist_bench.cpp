// Times our load + save of a large settings-like XML property list, plistutil
// converting the same file to binary, and Python's plistlib load + dump.
// Prints the medians and our ratio to each, at full size and at a tenth of it.
//
//   plist_bench [--records N] [--reps N]
#include "plist/PlistFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// A settings-like file: group records in one array, small nested dictionaries in another.
void generate(const QString &path, int records)
{
    plist p(path);
    plistDict *root = p.root.get();
    root->SetInteger(QStringLiteral("Top"), 120);
    root->SetInteger(QStringLiteral("Left"), 80);
    root->SetString(QStringLiteral("PortName"), QStringLiteral("ttyUSB0"));

    QStringList groups;
    groups.reserve(records);
    for (int g = 0; g < records; ++g) {
        QString record = QStringLiteral("Group %1[").arg(g);
        for (int m = 0; m < 20; ++m) {
            const int length = 20 + (g * 7 + m * 13) % 61;
            record += QStringLiteral("Msg%1[").arg(m) + QString(length, QChar(u'a' + (g + m) % 26)) + u']';
        }
        groups.append(record);
    }
    root->SetList(QStringLiteral("GroupMessages"), groups, 0, records - 1);

    root->AddArray(QStringLiteral("Items"));
    plistDict *items = root->child(QStringLiteral("Items"));
    for (int i = 0; i < records; ++i) {
        plistDict *item = items->AppendDict();
        item->SetInteger(QStringLiteral("id"), i);
        item->SetString(QStringLiteral("name"), QStringLiteral("item %1").arg(i));
        item->SetDouble(QStringLiteral("scale"), 1.0 + i / 1024.0);
        item->SetBoolean(QStringLiteral("enabled"), i % 3 != 0);
        item->AddArray(QStringLiteral("offsets"));
        plistDict *offsets = item->child(QStringLiteral("offsets"));
        for (int k = 0; k < 3; ++k)
            offsets->AppendInteger(i * 3 + k);
        plistDict *window = item->child(QStringLiteral("window"));
        window->SetInteger(QStringLiteral("left"), i % 800);
        window->SetInteger(QStringLiteral("top"), i % 600);
    }
    p.Save();
}

// Wall-clock and CPU time of one piece of work, in milliseconds. CPU time counts
// this process and the child processes it waited for, so a busy machine disturbs
// it less than the wall clock.
struct Time
{
    double wall = -1;
    double cpu = -1;
};

double cpuMs()
{
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(self.ru_utime) + ms(self.ru_stime) + ms(children.ru_utime) + ms(children.ru_stime);
}

Time median(int reps, const std::function<bool()> &run)
{
    std::vector<double> walls, cpus;
    for (int r = 0; r < reps; ++r) {
        QElapsedTimer t;
        const double cpu0 = cpuMs();
        t.start();
        if (!run())
            return {};
        walls.push_back(double(t.nsecsElapsed()) / 1e6);
        cpus.push_back(cpuMs() - cpu0);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

bool runProcess(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

struct Figures
{
    double bytes = 0;
    Time ours, plistutil, python;
};

Figures measure(const QTemporaryDir &dir, int records, int reps, const QString &plistutil, const QString &python)
{
    Figures f;
    const QString in = dir.filePath(QStringLiteral("settings-%1.plist").arg(records));
    generate(in, records);
    f.bytes = double(QFileInfo(in).size());
    const QString out = dir.filePath(QStringLiteral("out.plist"));

    f.ours = median(reps, [&] {
        plist p(in);
        p.savePath = out;
        p.Save();
        return !p.error;
    });
    if (!plistutil.isEmpty())
        f.plistutil = median(reps, [&] {
            return runProcess(
                plistutil, {QStringLiteral("-i"), in, QStringLiteral("-o"), dir.filePath(QStringLiteral("out.bin"))});
        });
    if (!python.isEmpty())
        f.python = median(reps, [&] {
            return runProcess(python,
                              {QStringLiteral("-c"),
                               QStringLiteral("import plistlib, sys\n"
                                              "with open(sys.argv[1], 'rb') as f: d = plistlib.load(f)\n"
                                              "with open(sys.argv[2], 'wb') as f: plistlib.dump(d, f)\n"),
                               in, dir.filePath(QStringLiteral("out-py.plist"))});
        });
    return f;
}

void print(const char *label, int records, const Figures &f)
{
    std::printf("%-6s %6d records, %5.1f MB\n", label, records, f.bytes / 1e6);
    const auto row = [&](const char *name, const Time &t) {
        if (t.wall < 0)
            return;
        std::printf("  %-10s cpu %8.1f ms  wall %8.1f ms", name, t.cpu, t.wall);
        if (&t != &f.ours)
            std::printf("   ours/%s: cpu %.2fx, wall %.2fx", name, f.ours.cpu / t.cpu, f.ours.wall / t.wall);
        std::printf("\n");
    };
    row("ours", f.ours);
    row("plistutil", f.plistutil);
    row("plistlib", f.python);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Property-list load + save benchmark"));
    parser.addHelpOption();
    QCommandLineOption recordsOption(QStringLiteral("records"), QStringLiteral("Records at full size (default 20000)."),
                                     QStringLiteral("n"), QStringLiteral("20000"));
    QCommandLineOption repsOption(QStringLiteral("reps"), QStringLiteral("Repetitions per figure (default 5)."),
                                  QStringLiteral("n"), QStringLiteral("5"));
    parser.addOption(recordsOption);
    parser.addOption(repsOption);
    parser.process(app);
    const int records = std::max(10, parser.value(recordsOption).toInt());
    const int reps = std::max(1, parser.value(repsOption).toInt());

    const QString plistutil = QStandardPaths::findExecutable(QStringLiteral("plistutil"));
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (plistutil.isEmpty())
        std::printf("plistutil not found (Debian: libplist-utils); its column is left out\n");
    if (python.isEmpty())
        std::printf("python3 not found; the plistlib column is left out\n");

    QTemporaryDir dir;
    std::printf("medians of %d runs of load + save (plistutil: XML to binary; plistlib: load + dump)\n", reps);
    const Figures tenth = measure(dir, records / 10, reps, plistutil, python);
    print("tenth", records / 10, tenth);
    const Figures full = measure(dir, records, reps, plistutil, python);
    print("full", records, full);

    std::printf("growth: %.1fx the size took %.2fx the cpu time, %.2fx the wall time (target: within 11x)\n",
                full.bytes / tenth.bytes, full.ours.cpu / tenth.ours.cpu, full.ours.wall / tenth.ours.wall);
    if (full.plistutil.wall > 0)
        std::printf("ours/plistutil at full size: cpu %.2fx, wall %.2fx (target: 0.70x or less)\n",
                    full.ours.cpu / full.plistutil.cpu, full.ours.wall / full.plistutil.wall);
    return 0;
}

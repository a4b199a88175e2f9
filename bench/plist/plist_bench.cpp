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

double medianMs(int reps, const std::function<bool()> &run)
{
    std::vector<double> times;
    for (int r = 0; r < reps; ++r) {
        QElapsedTimer t;
        t.start();
        if (!run())
            return -1;
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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
    double ours = -1, plistutil = -1, python = -1;
};

Figures measure(const QTemporaryDir &dir, int records, int reps, const QString &plistutil, const QString &python)
{
    Figures f;
    const QString in = dir.filePath(QStringLiteral("settings-%1.plist").arg(records));
    generate(in, records);
    f.bytes = double(QFileInfo(in).size());
    const QString out = dir.filePath(QStringLiteral("out.plist"));

    f.ours = medianMs(reps, [&] {
        plist p(in);
        p.savePath = out;
        p.Save();
        return !p.error;
    });
    if (!plistutil.isEmpty())
        f.plistutil = medianMs(reps, [&] {
            return runProcess(plistutil, {QStringLiteral("-i"), in, QStringLiteral("-o"), dir.filePath(QStringLiteral("out.bin"))});
        });
    if (!python.isEmpty())
        f.python = medianMs(reps, [&] {
            return runProcess(python, {QStringLiteral("-c"),
                                       QStringLiteral("import plistlib, sys\n"
                                                      "with open(sys.argv[1], 'rb') as f: d = plistlib.load(f)\n"
                                                      "with open(sys.argv[2], 'wb') as f: plistlib.dump(d, f)\n"),
                                       in, dir.filePath(QStringLiteral("out-py.plist"))});
        });
    return f;
}

void print(const char *label, int records, const Figures &f)
{
    std::printf("%-6s %6d records, %6.1f MB: ours %8.1f ms", label, records, f.bytes / 1e6, f.ours);
    if (f.plistutil > 0)
        std::printf(" | plistutil %8.1f ms (ours/plistutil %.2fx)", f.plistutil, f.ours / f.plistutil);
    if (f.python > 0)
        std::printf(" | plistlib %8.1f ms (ours/plistlib %.2fx)", f.python, f.ours / f.python);
    std::printf("\n");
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
    std::printf("medians of %d runs, load + save (plistutil: XML to binary)\n", reps);
    const Figures tenth = measure(dir, records / 10, reps, plistutil, python);
    print("tenth", records / 10, tenth);
    const Figures full = measure(dir, records, reps, plistutil, python);
    print("full", records, full);

    std::printf("growth: %.1fx the size took %.2fx the time (target: within 11x)\n", full.bytes / tenth.bytes,
                full.ours / tenth.ours);
    if (full.plistutil > 0)
        std::printf("ours/plistutil at full size: %.2fx (target: 0.70x or less)\n", full.ours / full.plistutil);
    return 0;
}

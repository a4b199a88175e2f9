// Start-up time from process start to the main window shown and idle: the utility with an
// empty bundle folder and with a 1 MB settings file, beside a minimal Qt Widgets program
// showing one empty window. Runs the three in turn, several times, and prints medians and
// ratios. Target: the utility within 1.3x of the minimal program. A second yardstick, the
// same minimal window with one text field, shows how much of the difference is Qt loading
// its fonts, which any window with text pays once.
#include "book/GroupRecord.h"
#include "book/MessageBook.h"
#include "plist/PlistFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds from starting the program until it says "ready"; negative on failure.
double timeToReady(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return -1;
    QByteArray out;
    while (!out.contains("ready\n")) {
        if (!process.waitForReadyRead(30000))
            break;
        out += process.readAllStandardOutput();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    process.kill();
    process.waitForFinished(10000);
    return out.contains("ready\n") ? ms : -1;
}

// A settings file of about 1 MB: the ten groups filled to the row budget, then further
// records (kept and written back by the utility, never shown).
void writeLargeSettings(const QString &file)
{
    QStringList records;
    qint64 bytes = 0;
    for (int g = 0; bytes < 1024 * 1024; ++g) {
        QStringList names, texts;
        for (int r = 0; r < GroupRecord::kMessageCount; ++r) {
            names << QStringLiteral("N%1-%2").arg(g % 100).arg(r);
            texts << QStringLiteral("Message %1 of group %2 ").arg(r).arg(g).leftJustified(70, QLatin1Char('x'));
        }
        records << encodeGroupRecord(QStringLiteral("Group %1").arg(g + 1), names, texts);
        bytes += records.last().size() + 20;
    }
    plist p(file);
    p.root->SetInteger(QStringLiteral("Top"), 80);
    p.root->SetInteger(QStringLiteral("Left"), 120);
    p.root->SetString(QStringLiteral("PortName"), QString());
    p.root->SetList(QStringLiteral("GroupMessages"), records, 0, int(records.size()) - 1);
    p.Save();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 15;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const QString binDir = QCoreApplication::applicationDirPath();
    const QString minimal = binDir + QStringLiteral("/bench-startup-minimal");
    const QString utility = binDir + QStringLiteral("/bench-startup-utility");

    QTemporaryDir emptyBundle, largeBundle;
    const QString largeFile = QDir(largeBundle.path()).filePath(QStringLiteral("AppData.plist"));
    writeLargeSettings(largeFile);
    const QString emptyFile = QDir(emptyBundle.path()).filePath(QStringLiteral("AppData.plist"));

    std::vector<double> tMinimal, tText, tEmpty, tLarge;
    timeToReady(minimal, {}); // warm the caches once
    timeToReady(utility, {largeBundle.path()});
    for (int i = 0; i < runs; ++i) {
        tMinimal.push_back(timeToReady(minimal, {}));
        tText.push_back(timeToReady(minimal, {QStringLiteral("text")}));
        QFile::remove(emptyFile); // every run starts without a settings file
        tEmpty.push_back(timeToReady(utility, {emptyBundle.path()}));
        tLarge.push_back(timeToReady(utility, {largeBundle.path()}));
    }
    for (const auto *series : {&tMinimal, &tText, &tEmpty, &tLarge}) {
        if (std::any_of(series->begin(), series->end(), [](double t) { return t < 0; })) {
            std::fputs("a program did not start or never became ready\n", stderr);
            return 1;
        }
    }

    const double m = median(tMinimal), t = median(tText), e = median(tEmpty), l = median(tLarge);
    std::printf("start-up to shown and idle, median of %d runs (platform %s)\n", runs,
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "default" : qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("                                     time    ratio to minimal   to minimal+text\n");
    std::printf("  minimal Qt Widgets program      %8.1f ms\n", m);
    std::printf("  minimal, with one text field    %8.1f ms   %6.2f\n", t, t / m);
    std::printf("  utility, empty bundle           %8.1f ms   %6.2f            %6.2f\n", e, e / m, e / t);
    std::printf("  utility, %4.2f MB settings file  %8.1f ms   %6.2f            %6.2f\n",
                QFileInfo(largeFile).size() / (1024.0 * 1024.0), l, l / m, l / t);
    std::printf("target: within 1.30x of the minimal program\n");
    return 0;
}

// Every input the fuzzers were seeded with or once broke on, replayed through the same
// checks the fuzz targets run (FuzzChecks). New crashers go to fuzz/regressions/<target>/.
#include "FuzzChecks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
using Check = QString (*)(const QByteArray &, const QString &);

// The file-based checks are passed straight through; each adapter only gives its check the common
// `Check` signature so that one table can hold every target.
QString xmlPlist(const QByteArray &b, const QString &dir)
{
    return FuzzChecks::xmlPlist(b, dir);
}
QString binaryPlist(const QByteArray &b, const QString &dir)
{
    return FuzzChecks::binaryPlist(b, dir);
}
QString libplistXml(const QByteArray &b, const QString &dir)
{
    return FuzzChecks::libplistXml(b, dir);
}
// The text-only checks take no folder, so the adapter drops it.
QString readAnswer(const QByteArray &b, const QString &)
{
    return FuzzChecks::readAnswer(b);
}
QString groupRecord(const QByteArray &b, const QString &)
{
    return FuzzChecks::groupRecord(b);
}

// Each fuzz target's folder name is paired with its check; data rows store the index into this
// table, not the name.
const struct
{
    const char *target;
    Check check;
} kTargets[] = {
    {"fuzz_plist_xml", xmlPlist},
    {"fuzz_plist_binary", binaryPlist},
    {"fuzz_plist_libplist", libplistXml},
    {"fuzz_read_answer", readAnswer},
    {"fuzz_group_record", groupRecord},
};
}

class TestFuzzRegressions : public QObject
{
    Q_OBJECT
private slots:
    void keptInputsHold_data();
    void keptInputsHold();
};

void TestFuzzRegressions::keptInputsHold_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("file");
    const QDir fuzz(qEnvironmentVariable("WMMU_SOURCE_DIR") + QStringLiteral("/fuzz"));
    QVERIFY2(fuzz.exists(), qPrintable(fuzz.path()));
    int rows = 0;
    for (const QString &kind : {QStringLiteral("corpus"), QStringLiteral("regressions")}) {
        for (int t = 0; t < int(std::size(kTargets)); ++t) {
            QDirIterator it(fuzz.filePath(kind + u'/' + QLatin1String(kTargets[t].target)), QDir::Files);
            while (it.hasNext()) {
                const QString file = it.next();
                QTest::addRow("%s/%s/%s", qPrintable(kind), kTargets[t].target, qPrintable(it.fileName())) << t << file;
                ++rows;
            }
        }
    }
    // Without this guard, a wrong source path would produce zero rows and the test would pass
    // having checked nothing.
    QVERIFY2(rows > 0, "no seed or regression inputs found");
}

void TestFuzzRegressions::keptInputsHold()
{
    QFETCH(int, target);
    QFETCH(QString, file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Each input gets a fresh folder, so files left by one check cannot affect the next.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // An empty result means the property held; otherwise the text says what broke and becomes the
    // failure message.
    const QString problem = kTargets[target].check(f.readAll(), work.path());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"

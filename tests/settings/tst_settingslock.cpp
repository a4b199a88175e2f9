#include "settings/SettingsLock.h"

#include "ReadOnlyPaths.h"
#include "TestFiles.h"
#include "settings/Preferences.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {
// Leaves a lock file holding bytes, last written ageMs ago.
void leaveLockFile(const QString &path, const QByteArray &bytes, qint64 ageMs)
{
    writeFile(path, bytes);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addMSecs(-ageMs), QFileDevice::FileModificationTime));
}
}

class TestSettingsLock : public QObject
{
    Q_OBJECT
private slots:
    void everyNameOfAFileMeetsOneLock_data();
    void everyNameOfAFileMeetsOneLock();
    void lockFileNamingNoHolder_data();
    void lockFileNamingNoHolder();
    void windowWaitsForALockFileNamingNoHolder();
    void readOnlyFolderLocksInTheUsersFolder();
};

// A window on the settings file and a command given another name of it (a link, a linked
// folder, "..", a link to a file not made yet) meet at the same lock.
void TestSettingsLock::everyNameOfAFileMeetsOneLock_data()
{
    QTest::addColumn<QString>("name");   // what the command is given, in the test's folder
    QTest::addColumn<QString>("target"); // the file the window opens there
    const QString file = QStringLiteral("real/AppData.plist");
    const QString later = QStringLiteral("real/new.plist");
    QTest::newRow("the file itself") << file << file;
    QTest::newRow("a link") << "link.plist" << file;
    QTest::newRow("a link to the link") << "chain.plist" << file;
    QTest::newRow("a relative link") << "relative.plist" << file;
    QTest::newRow("a linked folder") << "linked/AppData.plist" << file;
    QTest::newRow("..") << "real/../linked/AppData.plist" << file;
    QTest::newRow("a link to a file not made yet") << "dangling.plist" << later;
    QTest::newRow("a file not made yet in a linked folder") << "linked/new.plist" << later;
    QTest::newRow("a folder not made yet in a linked folder") << "linked/sub/new.plist"
                                                              << "real/sub/new.plist";
}

void TestSettingsLock::everyNameOfAFileMeetsOneLock()
{
    QFETCH(QString, name);
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    writeFile(dir.filePath(QStringLiteral("real/AppData.plist")), "<plist/>\n");
    const auto link = [&dir](const QString &to, const QString &from) { return QFile::link(to, dir.filePath(from)); };
    QVERIFY(link(dir.filePath(QStringLiteral("real/AppData.plist")), QStringLiteral("link.plist")));
    QVERIFY(link(dir.filePath(QStringLiteral("link.plist")), QStringLiteral("chain.plist")));
    QVERIFY(::symlink("real/AppData.plist", qPrintable(dir.filePath(QStringLiteral("relative.plist")))) == 0);
    QVERIFY(link(dir.filePath(QStringLiteral("real")), QStringLiteral("linked")));
    QVERIFY(link(dir.filePath(QStringLiteral("real/new.plist")), QStringLiteral("dangling.plist")));

    const QString targetPath = dir.filePath(target);
    const QString expected = QFileInfo(dir.path()).canonicalFilePath() + u'/' + target + QStringLiteral(".lock");
    QCOMPARE(SettingsLock::lockFileOf(targetPath), expected);
    QCOMPARE(SettingsLock::lockFileOf(dir.filePath(name)), expected);

    SettingsLock window(targetPath);
    QVERIFY(window.lockForWindow(0));
    QVERIFY(QFileInfo::exists(expected));
    SettingsLock command(dir.filePath(name));
    QVERIFY(!command.lockForChange());
    QCOMPARE(command.holder(), SettingsLock::Holder::Window);
    QCOMPARE(command.holderPid(), QCoreApplication::applicationPid());
    window.unlock();
    QVERIFY(command.lockForChange());
    QVERIFY(!window.lockForWindow(0)); // and the other way round
    command.unlock();
    QVERIFY(!QFileInfo::exists(expected));
}

// A lock file naming no holder (left empty, or holding anything but a process and a program) is
// taken over once it is old enough; a younger one is reported as a lock file in the way.
void TestSettingsLock::lockFileNamingNoHolder_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("taken");
    const qint64 old = SettingsLock::kNamelessLockAgeMs + 5000;
    QTest::newRow("empty, old") << QByteArray() << old << true;
    QTest::newRow("garbage, old") << QByteArray("\xff\xfe garbage\0\n", 12) << old << true;
    QTest::newRow("no process, old") << QByteArray("wmmu\nhost\n") << old << true;
    QTest::newRow("empty, just made") << QByteArray() << qint64(0) << false;
    QTest::newRow("garbage, a second old") << QByteArray("garbage\n") << qint64(1000) << false;
}

void TestSettingsLock::lockFileNamingNoHolder()
{
    QFETCH(QByteArray, contents);
    QFETCH(qint64, ageMs);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("AppData.plist"));
    const QString lockFile = SettingsLock::lockFileOf(file);
    leaveLockFile(lockFile, contents, ageMs);

    SettingsLock command(file);
    SettingsLock window(file);
    if (taken) {
        QVERIFY(command.lockForChange());
        SettingsLock other(file); // the lock is a real one now
        QVERIFY(!other.lockForChange());
        QCOMPARE(other.holderPid(), QCoreApplication::applicationPid());
        command.unlock();
        leaveLockFile(lockFile, contents, ageMs);
        QVERIFY(window.lockForWindow(0));
        return;
    }
    for (bool asWindow : {false, true}) {
        QVERIFY(asWindow ? !window.lockForWindow(0) : !command.lockForChange());
        const SettingsLock &refused = asWindow ? window : command;
        QCOMPARE(refused.holder(), SettingsLock::Holder::None);
        QVERIFY2(refused.errorString().startsWith(
                     QStringLiteral("A lock file is in the way: \"%1\"").arg(QDir::toNativeSeparators(lockFile))),
                 qPrintable(refused.errorString()));
    }
    QCOMPARE(readFile(lockFile), contents); // left alone
}

// The window waits for such a file as for a command's change, and takes it over when it is
// old enough.
void TestSettingsLock::windowWaitsForALockFileNamingNoHolder()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("AppData.plist"));
    leaveLockFile(SettingsLock::lockFileOf(file), QByteArray(), SettingsLock::kNamelessLockAgeMs - 1500);
    SettingsLock window(file);
    QVERIFY(!window.lockForWindow(0));
    QVERIFY(window.lockForWindow(10000));
    SettingsLock command(file);
    QVERIFY(!command.lockForChange());
    QCOMPARE(command.holder(), SettingsLock::Holder::Window);
}

// A writable settings file in a folder that takes no new file is saved in place; its lock goes
// to the user's settings folder, under a name of its own, and every name of the file meets it.
void TestSettingsLock::readOnlyFolderLocksInTheUsersFolder()
{
    QTemporaryDir bundle;
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString resources = bundle.filePath(QStringLiteral("Resources"));
    const QString file = QDir(resources).filePath(QStringLiteral("AppData.plist"));
    const QString link = bundle.filePath(QStringLiteral("link.plist"));
    QVERIFY(QDir().mkpath(resources));
    writeFile(file, "<plist/>\n");
    QVERIFY(QFile::link(file, link));
    {
        ReadOnlyPaths readOnly;
        if (!readOnly.add(resources, {file}))
            QSKIP("cannot make a folder read-only here");
        QCOMPARE(Preferences::settingsLocation(resources).file, file);

        const QString lockFile = SettingsLock::lockFileOf(file);
        QCOMPARE(QFileInfo(lockFile).absolutePath(), Preferences::userConfigDir());
        QVERIFY2(QFileInfo(lockFile).fileName().startsWith(QStringLiteral("AppData.plist-")), qPrintable(lockFile));
        QCOMPARE(SettingsLock::lockFileOf(link), lockFile);
        // Another file there has a lock of its own.
        QVERIFY(SettingsLock::lockFileOf(QDir(resources).filePath(QStringLiteral("Other.plist"))) != lockFile);

        SettingsLock window(file);
        QVERIFY2(window.lockForWindow(0), qPrintable(window.errorString()));
        QVERIFY(QFileInfo::exists(lockFile));
        SettingsLock command(link);
        QVERIFY(!command.lockForChange());
        QCOMPARE(command.holder(), SettingsLock::Holder::Window);
        window.unlock();
        QVERIFY2(command.lockForChange(), qPrintable(command.errorString()));
        command.unlock();
        QVERIFY(!QFileInfo::exists(lockFile));
    }
    // Writable again: beside the file.
    QCOMPARE(SettingsLock::lockFileOf(link), file + QStringLiteral(".lock"));
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

int main(int argc, char *argv[])
{
    // Before any thread: lets the tests make a folder read-only even for root.
    ReadOnlyPaths::enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestSettingsLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settingslock.moc"

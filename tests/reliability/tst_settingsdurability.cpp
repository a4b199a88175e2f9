// The settings file under faults: the saving process killed mid-write, a Resources folder
// that cannot be written (with a settings file that can, or cannot), a full disk, and a
// binary settings file through a whole run.
#include "BookForRound.h"
#include "FakeClock.h"
#include "FakeDialogs.h"
#include "ReadOnlyPaths.h"
#include "SimulatedPort.h"
#include "app/App.h"
#include "book/GroupRecord.h"
#include "link/ConnectionControl.h"
#include "plist/BinaryPlist.h"
#include "plist/PlistFile.h"
#include "settings/Preferences.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <optional>

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#define WMMU_FAULTS_HERE 1
#endif

namespace {

// Set in main(): this process has mounts of its own (root only), so the tests may mount a
// small tmpfs or a read-only folder, and nothing of it outlives the process.
bool g_privateMounts = false;

const QString kSettings = QStringLiteral("AppData.plist");

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Empty when the file in folder is a whole settings file of one round (put in *round);
// otherwise what is wrong with it.
QString wholeSettingsProblem(const QString &folder, qint64 *round = nullptr)
{
    const QString path = QDir(folder).filePath(kSettings);
    const QByteArray bytes = readFile(path);
    if (bytes.isEmpty())
        return QStringLiteral("empty or missing");
    if (!bytes.endsWith("</plist>\n"))
        return QStringLiteral("cut short (%1 bytes)").arg(bytes.size());
    plist file(path);
    if (file.error)
        return QStringLiteral("unreadable: ") + file.errorMessage;
    QStringList book;
    file.root->GetList(QStringLiteral("GroupMessages"), book, 0);
    if (book.size() != BookRules::kGroupCount)
        return QStringLiteral("%1 groups").arg(book.size());
    const qint64 r = decodeGroupRecord(book.first()).groupName.mid(1).toLongLong();
    if (book != bookForRound(int(r)))
        return QStringLiteral("groups of several rounds, or damaged");
    if (round)
        *round = r;
    return {};
}

// Writes a first settings file, as a finished run would, holding round `round`.
void writeSettings(const QString &folder, int round)
{
    FakeDialogs dialogs;
    Preferences prefs(dialogs, folder);
    prefs.LoadPreferences();
    Preferences::WindowState state;
    prefs.readWindowState(state);
    prefs.storeWindowState(state);
    prefs.storeGroupMessages(bookForRound(round));
    QVERIFY(!prefs.lastSaveFailed());
}

// One save of round `round` through the settings store; returns what the user was told.
QStringList saveRound(const QString &folder, int round, bool *failed = nullptr)
{
    FakeDialogs dialogs;
    Preferences prefs(dialogs, folder);
    prefs.LoadPreferences();
    Preferences::WindowState state;
    prefs.readWindowState(state);
    prefs.storeGroupMessages(bookForRound(round));
    prefs.storeGroupMessages(bookForRound(round)); // told once per run, not at every save
    if (failed)
        *failed = prefs.lastSaveFailed();
    return dialogs.messages();
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

#ifdef WMMU_FAULTS_HERE
// Files the process writes may not grow beyond `bytes` while this lives (writes past it
// fail with EFBIG instead of killing the process).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_old.rlim_max};
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler = nullptr;
    bool m_ok = false;
};

// A small tmpfs mounted on a folder, for as long as this lives.
class SmallDisk
{
public:
    SmallDisk(const QString &folder, int kilobytes) : m_path(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        m_ok = g_privateMounts && mount("tmpfs", m_path.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_ok)
            umount2(m_path.constData(), MNT_DETACH);
    }
    bool ok() const { return m_ok; }

private:
    QByteArray m_path;
    bool m_ok = false;
};

// Fills the file system holding folder until it has no room left.
bool fillUp(const QString &folder)
{
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(512, 'x');
    while (filler.write(block) == block.size()) {
    }
    return true;
}
#endif

} // namespace

class TestSettingsDurability : public QObject
{
    Q_OBJECT
private slots:
    void killedSavesLeaveAWholeFile();
    void readOnlyResourcesKeepThePreviousFile();
    void writableFileInAReadOnlyFolderIsSaved_data();
    void writableFileInAReadOnlyFolderIsSaved();
    void fullDiskKeepsThePreviousFile_data();
    void fullDiskKeepsThePreviousFile();
    void binarySettingsSurviveARun();
    void binarySaveThatCannotBeConvertedIsTold();
};

// A helper process saves the settings over and over; it is killed at moments spread over
// its saves, and each time the file must be whole: the last round it reported, or the one
// it was writing, never a mixture, never cut short, never older than before.
void TestSettingsDurability::killedSavesLeaveAWholeFile()
{
#ifndef WMMU_FAULTS_HERE
    QSKIP("needs Linux");
#else
    const QString saver = QCoreApplication::applicationDirPath() + QStringLiteral("/wmmu_settings_saver");
    QVERIFY2(QFile::exists(saver), qPrintable(saver));
    QTemporaryDir bundle;
    writeSettings(bundle.path(), 1);

    const int kills = qEnvironmentVariableIsSet("WMMU_KILLS") ? qEnvironmentVariableIntValue("WMMU_KILLS") : 200;
    int lost = 0;
    qint64 previous = 1;
    QStringList problems;
    for (int i = 0; i < kills; ++i) {
        QProcess p;
        p.start(saver, {bundle.path()});
        QVERIFY(p.waitForStarted());
        // Kill it somewhere in the first 20 ms of saving, a different moment every time.
        while (!p.canReadLine())
            QVERIFY2(p.waitForReadyRead(20000), p.readAllStandardError().constData());
        QThread::usleep((i * 7919) % 20000);
        p.kill();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit); // it was still saving

        qint64 reported = previous;
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            if (line.startsWith("saved "))
                reported = line.mid(6).toLongLong();
        }
        qint64 round = 0;
        QString problem = wholeSettingsProblem(bundle.path(), &round);
        if (problem.isEmpty() && (round < reported || round > reported + 1 || round < previous))
            problem = QStringLiteral("holds round %1 after round %2 was saved").arg(round).arg(reported);
        if (!problem.isEmpty()) {
            ++lost;
            problems << QStringLiteral("kill %1: %2").arg(i + 1).arg(problem);
            writeSettings(bundle.path(), int(reported) + 1); // start the next round from a good file
            round = reported + 1;
        }
        previous = round;
    }
    // A kill in the middle of a write leaves that write's unfinished copy behind, under
    // the temporary name it never lost; nothing else may appear.
    QStringList others = filesIn(bundle.path());
    others.removeOne(kSettings);
    const QStringList copies = others.filter(QRegularExpression(QStringLiteral("^AppData\\.plist\\.\\w{6}$")));
    qInfo("settings kills tried: %d, files lost: %d, last round %lld, unfinished copies left beside the file: %lld",
          kills, lost, previous, qsizetype(copies.size()));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QCOMPARE(others, copies);
#endif
}

void TestSettingsDurability::readOnlyResourcesKeepThePreviousFile()
{
#ifndef WMMU_FAULTS_HERE
    QSKIP("needs Linux");
#else
    QTemporaryDir bundle;
    writeSettings(bundle.path(), 1);
    const QByteArray before = readFile(QDir(bundle.path()).filePath(kSettings));
    // Nowhere to go: a read-only Resources folder sends the settings to the user's folder,
    // which cannot be made either here (its parent is a regular file).
    QTemporaryDir home;
    QVERIFY(writeFile(home.filePath(QStringLiteral("file")), "x"));
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("file/config"))));
    QStringList told;
    bool failed = false;
    {
        ReadOnlyPaths readOnly;
        // The file too: a writable file in a read-only folder is saved in place.
        if (!readOnly.add(QDir(bundle.path()).filePath(kSettings)) || !readOnly.add(bundle.path()))
            QSKIP("cannot make a folder read-only here");
        qInfo("read-only by %s", qPrintable(readOnly.how()));
        told = saveRound(bundle.path(), 2, &failed);
    }
    qputenv("XDG_CONFIG_HOME", oldConfig);
    QVERIFY(failed);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().startsWith(QStringLiteral("The settings could not be saved to \"")),
             qPrintable(told.first()));
    QCOMPARE(readFile(QDir(bundle.path()).filePath(kSettings)), before);
    QCOMPARE(filesIn(bundle.path()), QStringList{kSettings});

    // Writable again, the next run saves as usual.
    QVERIFY(saveRound(bundle.path(), 3).isEmpty());
    qint64 round = 0;
    QCOMPARE(wholeSettingsProblem(bundle.path(), &round), QString());
    QCOMPARE(round, 3);
#endif
}

// A settings file that can be written, in a folder that takes no new file (so no copy
// beside it to rename over it): saved in place. Without room for the whole new file,
// the old one stays as it was and the user is told.
void TestSettingsDurability::writableFileInAReadOnlyFolderIsSaved_data()
{
    QTest::addColumn<bool>("binary");
    QTest::addColumn<bool>("room");
    QTest::newRow("room") << false << true;
    QTest::newRow("room for one byte more than the old file") << false << false;
    // Its XML copy cannot be written beside it either: saved all the same.
    QTest::newRow("binary") << true << true;
}

void TestSettingsDurability::writableFileInAReadOnlyFolderIsSaved()
{
#ifndef WMMU_FAULTS_HERE
    QSKIP("needs Linux");
#else
    QFETCH(bool, binary);
    QFETCH(bool, room);
    QTemporaryDir bundle;
    const QString path = QDir(bundle.path()).filePath(kSettings);
    {
        // The message book alone: the save adds the other keys, so the new file is larger.
        plist seed(path);
        const QStringList book = bookForRound(1);
        seed.root->SetList(QStringLiteral("GroupMessages"), book, 0, int(book.size()) - 1);
        seed.Save();
    }
    if (binary) {
        QByteArray bytes;
        QVERIFY(BinaryPlist::fromXml(readFile(path), bytes));
        QVERIFY(writeFile(path, bytes));
    }
    const QByteArray before = readFile(path);
    QStringList told;
    bool failed = false;
    {
        ReadOnlyPaths readOnly;
        if (!readOnly.add(bundle.path(), {QDir(bundle.path()).filePath(kSettings)}))
            QSKIP("cannot make a folder read-only here (needs a user its mode stops, or root with mounts)");
        qInfo("read-only by %s", qPrintable(readOnly.how()));
        QVERIFY(!writeFile(QDir(bundle.path()).filePath(QStringLiteral("probe")), "x"));
        std::optional<FileSizeLimit> limit;
        if (!room) {
            limit.emplace(rlim_t(before.size() + 1));
            QVERIFY(limit->ok());
        }
        told = saveRound(bundle.path(), 2, &failed);
    }
    QCOMPARE(filesIn(bundle.path()), QStringList{kSettings});
    if (!room) {
        QVERIFY(failed);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QStringLiteral("The settings could not be saved to \"")),
                 qPrintable(told.first()));
        QCOMPARE(readFile(path), before);
        return;
    }
    QVERIFY(!failed);
    if (binary) {
        QCOMPARE(
            told,
            QStringList{QStringLiteral("The settings file \"%1\" was read, but its working copy could not be written.")
                            .arg(QDir::toNativeSeparators(path))});
        QVERIFY(BinaryPlist::looksBinary(readFile(path)));
        plist stored(path);
        stored.Cleanup();
        QStringList book;
        stored.root->GetList(QStringLiteral("GroupMessages"), book, 0);
        QCOMPARE(book, bookForRound(2));
        return;
    }
    QVERIFY2(told.isEmpty(), qPrintable(told.join(u'\n')));
    qint64 round = 0;
    QCOMPARE(wholeSettingsProblem(bundle.path(), &round), QString());
    QCOMPARE(round, 2);
#endif
}

void TestSettingsDurability::fullDiskKeepsThePreviousFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<double>("part"); // file size limit, as a part of the new file's size
    QTest::newRow("no room at all") << "limit" << 0.0;
    QTest::newRow("room for a few bytes") << "limit" << 0.001;
    QTest::newRow("room for half the file") << "limit" << 0.5;
    QTest::newRow("one byte short") << "limit" << 1.0;
    QTest::newRow("full tmpfs") << "tmpfs" << 0.0;
}

void TestSettingsDurability::fullDiskKeepsThePreviousFile()
{
#ifndef WMMU_FAULTS_HERE
    QSKIP("needs Linux");
#else
    QFETCH(QString, how);
    QFETCH(double, part);
    QTemporaryDir bundle;
    QString folder = bundle.path();

    std::unique_ptr<SmallDisk> disk;
    if (how == u"tmpfs") {
        folder = QDir(bundle.path()).filePath(QStringLiteral("Resources"));
        QVERIFY(QDir().mkpath(folder));
        disk = std::make_unique<SmallDisk>(folder, 64);
        if (!disk->ok())
            QSKIP("cannot mount a tmpfs here (needs root)");
    }
    writeSettings(folder, 1);
    const QString path = QDir(folder).filePath(kSettings);
    const QByteArray before = readFile(path);

    bool failed = false;
    QStringList told;
    if (how == u"tmpfs") {
        QVERIFY(fillUp(folder));
        told = saveRound(folder, 2, &failed);
        QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral("filler"))));
    } else {
        const qint64 size = qint64(before.size()); // rounds 1 and 2 make files of one size
        FileSizeLimit limit(rlim_t(part * double(size - 1)));
        QVERIFY(limit.ok());
        told = saveRound(folder, 2, &failed);
    }
    QVERIFY(failed);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().startsWith(QStringLiteral("The settings could not be saved to \"")),
             qPrintable(told.first()));
    QCOMPARE(readFile(path), before);
    QCOMPARE(filesIn(folder), QStringList{kSettings}); // no half-written copy left beside it

    // With room again, the next save goes through.
    QVERIFY(saveRound(folder, 3).isEmpty());
    qint64 round = 0;
    QCOMPARE(wholeSettingsProblem(folder, &round), QString());
    QCOMPARE(round, 3);
#endif
}

// A binary settings file through two runs of the program: read at the start, a group
// edited and saved, written at quit. It stays binary and holds every text as typed,
// "&" and brackets included.
void TestSettingsDurability::binarySettingsSurviveARun()
{
    QTemporaryDir bundle;
    const QString path = QDir(bundle.path()).filePath(kSettings);
    QStringList book = bookForRound(7);
    book[1] = QStringLiteral("Fish & Chips[Q&A[<b>]]");
    {
        plist seed(QDir(bundle.path()).filePath(QStringLiteral("seed.plist")));
        seed.root->SetInteger(QStringLiteral("Top"), 70);
        seed.root->SetInteger(QStringLiteral("Left"), 90);
        seed.root->SetString(QStringLiteral("PortName"), QStringLiteral("ttyS3"));
        seed.root->SetList(QStringLiteral("GroupMessages"), book, 0, int(book.size()) - 1);
        seed.Save();
        QByteArray binary;
        QVERIFY(BinaryPlist::fromXml(readFile(seed.savePath), binary));
        QVERIFY(writeFile(path, binary));
    }

    for (int run = 1; run <= 2; ++run) {
        FakeDialogs dialogs;
        FakeClock clock;
        SimulatedPort port(clock, {QStringLiteral("ttyS0")});
        App app(port, clock, dialogs, bundle.path());
        app.Event_Open();
        Window1 &w = *app.window();
        QCOMPARE(w.geometry().topLeft(), QPoint(90, 70));
        QCOMPARE(w.connection().portName(), QStringLiteral("ttyS3"));
        QCOMPARE(w.GroupName->text(), QStringLiteral("R7"));
        if (run == 1) {
            w.Message[0]->selectAll();
            QTest::keyClicks(w.Message[0], QStringLiteral("edited & <kept>"));
            QTest::mouseClick(w.SaveButton, Qt::LeftButton);
            book[0] = w.book().groupMessages().at(0);
            QVERIFY(book[0].contains(QStringLiteral("[edited & <kept>]")));
        }
        QTimer::singleShot(0, &w, [&w] { w.close(); });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY2(dialogs.log().isEmpty(), qPrintable(dialogs.messages().join(u'\n')));

        QVERIFY(BinaryPlist::looksBinary(readFile(path)));
        plist stored(path);
        stored.Cleanup();
        QVERIFY2(!stored.error, qPrintable(stored.errorMessage));
        QCOMPARE(stored.root->GetInteger(QStringLiteral("Top")), 70);
        QCOMPARE(stored.root->GetInteger(QStringLiteral("Left")), 90);
        QCOMPARE(stored.root->GetString(QStringLiteral("PortName")), QStringLiteral("ttyS3"));
        QStringList storedBook;
        stored.root->GetList(QStringLiteral("GroupMessages"), storedBook, 0);
        QCOMPARE(storedBook, book);
    }
}

// A tree libplist cannot store (a text holding a NUL character) keeps the binary file as
// it was, and the user is told; an XML settings file takes the same tree without fuss.
void TestSettingsDurability::binarySaveThatCannotBeConvertedIsTold()
{
    QTemporaryDir bundle;
    const QString path = QDir(bundle.path()).filePath(kSettings);
    QByteArray binary;
    QVERIFY(
        BinaryPlist::fromXml("<plist version=\"1.0\"><dict><key>Top</key><integer>5</integer></dict></plist>", binary));
    QVERIFY(writeFile(path, binary));

    FakeDialogs dialogs;
    Preferences prefs(dialogs, bundle.path());
    prefs.LoadPreferences();
    QStringList book = bookForRound(1);
    book[0] = QStringLiteral("From the device[A[nul ") + QChar(0) + QStringLiteral(" inside]");
    prefs.storeGroupMessages(book);
    prefs.Prefs->Cleanup();
    QVERIFY(prefs.lastSaveFailed());
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY(dialogs.messages().first().startsWith(QStringLiteral("The settings could not be saved to \"")));
    QCOMPARE(readFile(path), binary);

    QTemporaryDir xmlBundle;
    writeSettings(xmlBundle.path(), 1);
    FakeDialogs quiet;
    Preferences xmlPrefs(quiet, xmlBundle.path());
    xmlPrefs.LoadPreferences();
    xmlPrefs.storeGroupMessages(book);
    QVERIFY(!xmlPrefs.lastSaveFailed());
    plist reread(QDir(xmlBundle.path()).filePath(kSettings));
    QStringList storedBook;
    reread.root->GetList(QStringLiteral("GroupMessages"), storedBook, 0);
    QCOMPARE(storedBook, book);
}

int main(int argc, char *argv[])
{
#ifdef WMMU_FAULTS_HERE
    // Before any thread exists: mounts made from here on are this process's alone.
    g_privateMounts = ReadOnlyPaths::enterPrivateMounts();
#endif
    QApplication app(argc, argv);
    TestSettingsDurability test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsdurability.moc"

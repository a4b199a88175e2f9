/*
 * Tests Preferences against real files in temporary folders: where the settings file lives, what a
 * first save writes, how stored values are read back, and how unreadable, cut-short, forbidden,
 * non-plain and binary files are handled. Each test builds a file with plist or raw bytes,
 * constructs Preferences with a FakeDialogs that records every box shown, calls LoadPreferences,
 * then readWindowState, storeWindowState, SavePreferences or storeGroupMessages, and checks both
 * the logged messages and the bytes left on disk. storeBook and loadedMark write and read a book
 * whose first group name carries a mark, so a test can tell which file a run read.
 */
#include "settings/Preferences.h"

#include "FakeDialogs.h"
#include "PermissionBits.h"
#include "ReadOnlyPaths.h"
#include "TestFiles.h"
#include "book/MessageBook.h"
#include "plist/BinaryPlist.h"
#include "plist/PlistFile.h"
#include "settings/SettingsLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// The settings file Preferences uses inside a given folder; tests compare prefs.PreferenceFile
// against it, so the name must match the one Preferences picks.
QString fileIn(const QTemporaryDir &dir)
{
    return QDir(dir.path()).filePath(QStringLiteral("AppData.plist"));
}

// A message book whose first group is named mark, stored in file as a run would leave it.
QStringList bookMarked(const QString &mark)
{
    // The group name is the text before the first '[', which is how loadedMark reads it back: mark
    // "Mine" is stored as "Mine[" and read as "Mine".
    QStringList book = MessageBook::defaultBook();
    book[0] = mark + QStringLiteral("[");
    return book;
}

void storeBook(const QString &file, const QString &mark)
{
    plist p(file);
    const QStringList book = bookMarked(mark);
    // Indexes 0 to size - 1 store every record of the book, and this plist holds no other key,
    // which the line number checked in fileFromAnEditorIsReadOrRefusedWithTheLine depends on.
    p.root->SetList(QStringLiteral("GroupMessages"), book, 0, int(book.size()) - 1);
    p.Save();
    QVERIFY(!p.error);
}

// The first group's name of the book in file's settings, as the window would read them.
QString loadedMark(Preferences &prefs)
{
    Preferences::WindowState state;
    prefs.readWindowState(state);
    // The default book maps to "default" so a test can tell a run that found no usable book from
    // one that read a marked file.
    if (state.groupMessages == MessageBook::defaultBook())
        return QStringLiteral("default");
    // value(0) gives an empty string for an empty list rather than failing; section keeps the text
    // before the first '[', so "edited[" gives "edited".
    return state.groupMessages.value(0).section(QLatin1Char('['), 0, 0);
}
}

// Each slot builds its own temporary folders and FakeDialogs, so no test depends on files another
// left behind.
class TestPreferences : public QObject
{
    Q_OBJECT
private slots:
    void fileBesideTheExecutablesFolder();
    void firstRunWritesAllFourKeys();
    void storedValuesAreRead();
    void emptyBookGetsTheDefaults();
    void saveAfterEditorSaveWritesTheBookAlone();
    void unreadableFileIsKeptAndTold();
    void fileThisUserMayNotRead();
    void fileCutShortIsKeptAndTold();
    void fileFromAnEditorIsReadOrRefusedWithTheLine();
    void notAFileIsNeitherReadNorWritten_data();
    void notAFileIsNeitherReadNorWritten();
    void binaryFileReadWithoutItsCopyIsInUse();
    void settingsLocation_data();
    void settingsLocation();
};

void TestPreferences::fileBesideTheExecutablesFolder()
{
    // cleanPath folds the "..", so an executable folder "/opt/x/bin" gives "/opt/x/Resources".
    const QString expected = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources"));
    QCOMPARE(Preferences::defaultResourcesDir(), expected);
    FakeDialogs dialogs;
    QTemporaryDir dir;
    Preferences prefs(dialogs, dir.path());
    prefs.LoadPreferences();
    QCOMPARE(prefs.PreferenceFile, fileIn(dir));
    // Even with no file in the folder, loading leaves a settings object with a root to store into.
    QVERIFY(prefs.Prefs && prefs.Prefs->root);
}

void TestPreferences::firstRunWritesAllFourKeys()
{
    FakeDialogs dialogs;
    QTemporaryDir dir;
    Preferences prefs(dialogs, dir.path());
    prefs.LoadPreferences();
    Preferences::WindowState state;
    // Set before the read: with no file the keys are absent, and the values the caller passed must
    // come back unchanged.
    state.top = 120;
    state.left = 240; // where the platform placed the window
    prefs.readWindowState(state);
    QCOMPARE(state.top, 120);
    QCOMPARE(state.left, 240);
    QVERIFY(state.portName.isEmpty());
    QCOMPARE(state.groupMessages, MessageBook::defaultBook());

    prefs.storeWindowState(state);
    prefs.SavePreferences();
    QVERIFY(!prefs.lastSaveFailed());
    QVERIFY(dialogs.log().isEmpty());

    // The exact bytes of a first save: the four keys in this order, tab-indented, the book as an
    // array of strings.
    QStringList expected{
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">",
        "<plist version=\"1.0\">",
        "<dict>",
        "\t<key>Top</key>",
        "\t<integer>120</integer>",
        "\t<key>Left</key>",
        "\t<integer>240</integer>",
        "\t<key>PortName</key>",
        "\t<string></string>",
        "\t<key>GroupMessages</key>",
        "\t<array>",
    };
    for (const QString &record : MessageBook::defaultBook())
        expected << "\t\t<string>" + record + "</string>";
    expected << "\t</array>"
             << "</dict>"
             << "</plist>";
    const QString written = QString::fromUtf8(readFile(fileIn(dir)));
    // SkipEmptyParts drops the empty piece after the final newline, so only the lines themselves
    // are compared.
    QCOMPARE(written.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
}

void TestPreferences::storedValuesAreRead()
{
    QTemporaryDir dir;
    {
        plist p(fileIn(dir));
        p.root->SetInteger(QStringLiteral("Top"), 33);
        p.root->SetInteger(QStringLiteral("Left"), 44);
        p.root->SetString(QStringLiteral("PortName"), QStringLiteral("ttyUSB0"));
        // One record with '<', '&' and extra '[' checks that XML escaping and the '[' separators
        // survive a round trip.
        p.root->SetList(QStringLiteral("GroupMessages"), {QStringLiteral("A[<x>&y[]")}, 0, 0);
        p.Save();
    }
    FakeDialogs dialogs;
    Preferences prefs(dialogs, dir.path());
    prefs.LoadPreferences();
    Preferences::WindowState state;
    prefs.readWindowState(state);
    QCOMPARE(state.top, 33);
    QCOMPARE(state.left, 44);
    QCOMPARE(state.portName, QStringLiteral("ttyUSB0"));
    // Only one record was stored but ten come back, so reading fills the book out beyond what the
    // file held.
    QCOMPARE(state.groupMessages.size(), 10);
    QCOMPARE(state.groupMessages.at(0), QStringLiteral("A[<x>&y[]"));
    QVERIFY(dialogs.log().isEmpty()); // a good file is no news
}

void TestPreferences::emptyBookGetsTheDefaults()
{
    QTemporaryDir dir;
    {
        plist p(fileIn(dir));
        // The range 0 to -1 stores an empty array; an empty book is replaced by the defaults, not
        // kept empty.
        p.root->SetList(QStringLiteral("GroupMessages"), {}, 0, -1);
        p.Save();
    }
    FakeDialogs dialogs;
    Preferences prefs(dialogs, dir.path());
    prefs.LoadPreferences();
    Preferences::WindowState state;
    prefs.readWindowState(state);
    QCOMPARE(state.groupMessages, MessageBook::defaultBook());
}

void TestPreferences::saveAfterEditorSaveWritesTheBookAlone()
{
    QTemporaryDir dir;
    FakeDialogs dialogs;
    Preferences prefs(dialogs, dir.path());
    prefs.LoadPreferences();
    QStringList book = MessageBook::defaultBook();
    book[2] = QStringLiteral("Saved[a[b]");
    // storeGroupMessages writes the file by itself, with no SavePreferences call.
    prefs.storeGroupMessages(book);

    plist p(fileIn(dir));
    // Window state was never stored, so a missing Top shows the book was written alone.
    QVERIFY(!p.root->Exists(QStringLiteral("Top")));
    QStringList stored;
    p.root->GetList(QStringLiteral("GroupMessages"), stored, 0);
    QCOMPARE(stored, book);
}

void TestPreferences::unreadableFileIsKeptAndTold()
{
    QTemporaryDir dir;
    const QByteArray garbage("this is not\na property list\n");
    writeFile(fileIn(dir), garbage);

    FakeDialogs dialogs;
    Preferences prefs(dialogs, dir.path());
    prefs.LoadPreferences();
    // Exactly one box, naming the file in the platform's separators.
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY(dialogs.messages().first().contains(QDir::toNativeSeparators(fileIn(dir))));
    // The bad file is copied aside byte for byte before anything can replace it.
    QCOMPARE(readFile(fileIn(dir) + QStringLiteral(".unreadable")), garbage);

    Preferences::WindowState state;
    prefs.readWindowState(state);
    QCOMPARE(state.groupMessages, MessageBook::defaultBook());
    prefs.storeWindowState(state);
    prefs.SavePreferences();
    // After the save the settings path holds a file plist reads without error, while the copy
    // aside is untouched.
    QCOMPARE(plist(fileIn(dir)).error, false); // replaced by a good file
    QCOMPARE(readFile(fileIn(dir) + QStringLiteral(".unreadable")), garbage);

    // Later unreadable files are kept too, each under the next free name, and none over another.
    for (int n = 2; n <= 3; ++n) {
        // Each pass writes new bad content over the good file the previous save left, so each load
        // meets a fresh unreadable file.
        const QByteArray later = "unreadable again, " + QByteArray::number(n) + '\n';
        writeFile(fileIn(dir), later);
        FakeDialogs told;
        Preferences next(told, dir.path());
        next.LoadPreferences();
        // The first copy took ".unreadable", so the second goes to ".unreadable-2", the third to
        // ".unreadable-3".
        const QString kept = fileIn(dir) + QStringLiteral(".unreadable-%1").arg(n);
        QCOMPARE(told.log().size(), 1);
        QVERIFY2(told.log().first().detail.endsWith(
                     QStringLiteral("The unreadable file was kept as \"%1\".").arg(QDir::toNativeSeparators(kept))),
                 qPrintable(told.log().first().detail));
        QCOMPARE(readFile(kept), later);
        next.SavePreferences();
    }
    QCOMPARE(readFile(fileIn(dir) + QStringLiteral(".unreadable")), garbage);
    QCOMPARE(readFile(fileIn(dir) + QStringLiteral(".unreadable-2")), QByteArray("unreadable again, 2\n"));
}

// A file the user may not read gets the system's reason, and is neither copied nor replaced:
// what it holds is not known.
void TestPreferences::fileThisUserMayNotRead()
{
    QTemporaryDir dir;
    const QByteArray someoneElses("<?xml version=\"1.0\"?>\n<plist>\n<dict>\n</dict>\n</plist>\n");
    writeFile(fileIn(dir), someoneElses);
    // Only the owner's write bit is left, so the owner cannot read the file.
    QVERIFY(QFile::setPermissions(fileIn(dir), QFileDevice::WriteOwner));
    {
        PermissionBits bits;
        if (!bits.active())
            QSKIP("the permission bits cannot be made to apply here");
        FakeDialogs dialogs;
        // The file is named directly with an empty seed, so no Resources or user folder is
        // involved.
        Preferences prefs(dialogs, Preferences::Location{fileIn(dir), {}});
        prefs.LoadPreferences();
        QCOMPARE(dialogs.log().size(), 1);
        QCOMPARE(
            dialogs.log().first().text,
            QStringLiteral("The settings file \"%1\" could not be read.").arg(QDir::toNativeSeparators(fileIn(dir))));
        QVERIFY2(dialogs.log().first().detail.startsWith(QStringLiteral("Permission denied")),
                 qPrintable(dialogs.log().first().detail));
        Preferences::WindowState state;
        prefs.readWindowState(state);
        QCOMPARE(state.groupMessages, MessageBook::defaultBook());
        prefs.storeWindowState(state);
        prefs.SavePreferences();
        // The save is refused, because writing would replace content that was never read.
        QVERIFY(prefs.lastSaveFailed());
        QCOMPARE(dialogs.log().size(), 1); // told once
    }
    // Read permission is given back only so the test can compare the bytes.
    QVERIFY(QFile::setPermissions(fileIn(dir), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(readFile(fileIn(dir)), someoneElses);
    // Hidden entries are listed too: no copy aside, temporary or lock file was left next to the
    // settings.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("AppData.plist")});
}

// A file cut short is used as far as it goes, but the user learns of it and the file as it
// was stays beside the one the next save writes.
void TestPreferences::fileCutShortIsKeptAndTold()
{
    QTemporaryDir dir;
    QStringList book = MessageBook::defaultBook();
    book[0] = QStringLiteral("First[a[b]");
    {
        plist p(fileIn(dir));
        p.root->SetList(QStringLiteral("GroupMessages"), book, 0, int(book.size()) - 1);
        p.Save();
    }
    const QByteArray whole = readFile(fileIn(dir));
    // Cutting at "</array>" keeps every record but drops the closing tags of the array, dict and
    // plist.
    const QByteArray cut = whole.left(whole.indexOf("</array>"));
    writeFile(fileIn(dir), cut);

    FakeDialogs dialogs;
    Preferences prefs(dialogs, dir.path());
    prefs.LoadPreferences();
    // The file was still read as far as it goes, and Preferences marks it as cut short.
    QVERIFY(prefs.cutShort());
    QCOMPARE(dialogs.log().size(), 1);
    QVERIFY(dialogs.log().first().text.contains(QStringLiteral("incomplete")));
    const QString kept = fileIn(dir) + QStringLiteral(".unreadable");
    QVERIFY2(dialogs.log().first().detail.endsWith(
                 QStringLiteral("The file as it was is kept as \"%1\".").arg(QDir::toNativeSeparators(kept))),
             qPrintable(dialogs.log().first().detail));
    // The copy aside holds the cut file as it was.
    QCOMPARE(readFile(kept), cut);
    Preferences::WindowState state;
    prefs.readWindowState(state);
    QCOMPARE(state.groupMessages.first(), book.first()); // what was read is in use

    // A whole file is not cut short.
    FakeDialogs quiet;
    // The whole file is written back and read by a new Preferences with its own FakeDialogs, so no
    // box from the cut file counts.
    writeFile(fileIn(dir), whole);
    Preferences again(quiet, dir.path());
    again.LoadPreferences();
    QVERIFY(!again.cutShort());
    QVERIFY(quiet.log().isEmpty());
}

// A settings path that is no plain file is never opened (a device or a pipe might never end),
// copied aside or written over, neither by the window's store nor under a command's lock; the
// user is told what it is.
// An editor that re-indents the file with spaces changes nothing of the settings; a file
// whose lines break the layout is not read as an empty book, but kept aside, and the box
// names the line.
void TestPreferences::fileFromAnEditorIsReadOrRefusedWithTheLine()
{
    QTemporaryDir dir;
    storeBook(fileIn(dir), QStringLiteral("Mine"));
    QByteArray spaced = readFile(fileIn(dir));
    // The two-tab form must be replaced first: otherwise the one-tab rule would turn "\n\t\t" into
    // "\n  \t" and leave a tab behind.
    spaced.replace("\n\t\t", "\n    ").replace("\n\t", "\n  ");
    QVERIFY(!spaced.contains('\t'));
    writeFile(fileIn(dir), spaced);
    {
        FakeDialogs dialogs;
        Preferences prefs(dialogs, dir.path());
        prefs.LoadPreferences();
        // On failure the boxes shown are printed, one per line.
        QVERIFY2(dialogs.log().isEmpty(), qPrintable(dialogs.messages().join(u'\n')));
        QCOMPARE(loadedMark(prefs), QStringLiteral("Mine"));
    }

    QByteArray broken = spaced;
    broken.replace("  <array>\n", "  <array><string>Extra[</string>\n");
    writeFile(fileIn(dir), broken);
    FakeDialogs dialogs;
    Preferences prefs(dialogs, dir.path());
    prefs.LoadPreferences();
    QCOMPARE(dialogs.log().size(), 1);
    QVERIFY2(dialogs.log().first().detail.startsWith(
                 QStringLiteral("Not a plist file. Line 6: \"<string>\" follows the opening \"<array>\" on its line")),
             qPrintable(dialogs.log().first().detail));
    QCOMPARE(readFile(fileIn(dir) + QStringLiteral(".unreadable")), broken);
    // A file refused this way gives the default book, not an empty one.
    QCOMPARE(loadedMark(prefs), QStringLiteral("default"));
}

void TestPreferences::notAFileIsNeitherReadNorWritten_data()
{
    // Rows name what is made at the settings path; "/dev/zero" uses that device itself as the
    // path.
    QTest::addColumn<QString>("kind"); // what to make at the path
    QTest::addColumn<QString>("told"); // what the message calls it
    QTest::newRow("folder") << "folder"
                            << "It is a folder, not a plain file";
    QTest::newRow("pipe") << "pipe"
                          << "It is a pipe, not a plain file";
    QTest::newRow("device") << "/dev/zero"
                            << "It is a device, not a plain file";
    // The "%1" is filled in by the test with the folder's canonical path, since a link message
    // names where it leads.
    QTest::newRow("link to a folder") << "link to folder"
                                      << "It leads to \"%1\", a folder, not a plain file";
    QTest::newRow("link to a device") << "link to /dev/zero"
                                      << "It leads to \"/dev/zero\", a device, not a plain file";
}

void TestPreferences::notAFileIsNeitherReadNorWritten()
{
    QFETCH(QString, kind);
    QFETCH(QString, told);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QString path = fileIn(dir);
    if (kind == u"folder" || kind == u"link to folder")
        QVERIFY(QDir().mkpath(kind == u"folder" ? path : folder));
    // mkfifo returns nonzero on failure, and the row is then skipped rather than failed.
    if (kind == u"pipe" && ::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        QSKIP("cannot make a pipe here");
    if (kind == u"/dev/zero")
        path = kind;
    if (kind.startsWith(u"link to "))
        QVERIFY(QFile::link(kind == u"link to folder" ? folder : QStringLiteral("/dev/zero"), path));
    if (told.contains(u"%1"))
        told = told.arg(QDir::toNativeSeparators(QFileInfo(folder).canonicalFilePath()));
    // True while the path still exists, is not a plain file, and is a link exactly when it was
    // made as one, showing nothing replaced it.
    const auto sameKind = [&] {
        const QFileInfo info(path);
        return info.exists() && !info.isFile() && info.isSymLink() == kind.startsWith(u"link to ");
    };

    // A command: the lock is refused before a lock file is made beside it, and so is the read.
    SettingsLock lock(path);
    // The lock is refused outright, with no holder and a message that begins with the same
    // description the window gets.
    QVERIFY(!lock.lockForChange());
    QCOMPARE(lock.holder(), SettingsLock::Holder::None);
    QVERIFY2(lock.errorString().startsWith(told), qPrintable(lock.errorString()));
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".lock")));
    // Neither path+".lock" nor the name lockFileOf gives exists, so no lock file was made beside
    // the path.
    QVERIFY(!QFileInfo::exists(SettingsLock::lockFileOf(path)));
    FakeDialogs dialogs;
    QString why;
    {
        // readFile and writeFile both fail and report the same kind description in why.
        Preferences command(dialogs, Preferences::Location{path, {}});
        QVERIFY(!command.readFile(&why));
        QVERIFY2(why.startsWith(told), qPrintable(why));
        QVERIFY(!command.writeFile(&why));
        QVERIFY2(why.startsWith(told), qPrintable(why));
    }

    // The window: told once at the start, with the path; nothing copied, nothing saved.
    Preferences window(dialogs, Preferences::Location{path, {}});
    window.LoadPreferences();
    // The same dialogs object took the command's calls, so a count of one also shows those calls
    // showed no box.
    QCOMPARE(dialogs.log().size(), 1);
    QCOMPARE(dialogs.log().first().text,
             QStringLiteral("The settings file \"%1\" could not be read.").arg(QDir::toNativeSeparators(path)));
    QVERIFY2(dialogs.log().first().detail.startsWith(told), qPrintable(dialogs.log().first().detail));
    Preferences::WindowState state;
    window.readWindowState(state);
    QCOMPARE(state.groupMessages, MessageBook::defaultBook());
    window.storeWindowState(state);
    // An edited book is stored as well, so both ways of writing are checked against the refusal.
    window.storeGroupMessages(bookMarked(QStringLiteral("edited")));
    window.SavePreferences();
    QVERIFY(window.lastSaveFailed());
    // The failed save shows no second box.
    QCOMPARE(dialogs.log().size(), 1);
    QVERIFY(sameKind());
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".unreadable")));
    // The device is outside the temporary folder, so the folder checks below do not apply.
    if (kind == u"/dev/zero")
        return;
    // Only the settings path and the link's target folder remain: no lock, copy aside or temporary
    // file.
    QStringList expected{QStringLiteral("AppData.plist")};
    if (kind == u"link to folder")
        expected << QStringLiteral("folder");
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             expected);
    if (kind.contains(u"folder"))
        QVERIFY(QDir(kind == u"folder" ? path : folder)
                    .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));

    // Made a plain file meanwhile, it is still not written over this run.
    QVERIFY(kind == u"folder" ? QDir(path).removeRecursively() : QFile::remove(path));
    writeFile(path, "made meanwhile\n");
    window.SavePreferences();
    // The refusal made at load still holds for this run, so a plain file made later is not written
    // over.
    QCOMPARE(readFile(path), QByteArray("made meanwhile\n"));
}

// A binary settings file read well, but its XML copy beside it could not be written:
// the settings are in use as read, and the user is told just that, not that the file
// could not be read. The save goes on without the copy.
void TestPreferences::binaryFileReadWithoutItsCopyIsInUse()
{
    QTemporaryDir dir;
    QStringList book = MessageBook::defaultBook();
    book[4] = QStringLiteral("Stored[a[b]");
    QByteArray binary;
    {
        // The seed is saved as XML and then converted, so the settings path holds a binary file
        // with the same content.
        plist seed(QDir(dir.path()).filePath(QStringLiteral("seed.plist")));
        seed.root->SetString(QStringLiteral("PortName"), QStringLiteral("ttyS3"));
        seed.root->SetList(QStringLiteral("GroupMessages"), book, 0, int(book.size()) - 1);
        seed.Save();
        QVERIFY(BinaryPlist::fromXml(readFile(seed.savePath), binary));
    }
    writeFile(fileIn(dir), binary);
    // A folder where the copy should go: it cannot be written.
    const QString copy = fileIn(dir) + QStringLiteral(" temp");
    QVERIFY(QDir().mkdir(copy));

    FakeDialogs dialogs;
    Preferences prefs(dialogs, dir.path());
    prefs.LoadPreferences();
    QCOMPARE(dialogs.log().size(), 1);
    const FakeDialogs::Shown &told = dialogs.log().first();
    QCOMPARE(told.text,
             QStringLiteral("The settings file \"%1\" was read, but its working copy could not be written.")
                 .arg(QDir::toNativeSeparators(fileIn(dir))));
    // The detail starts with the quoted copy path and a colon, then the system's reason.
    QVERIFY2(told.detail.startsWith(u'"' + QDir::toNativeSeparators(copy) + QStringLiteral("\": ")),
             qPrintable(told.detail));
    QVERIFY2(told.detail.endsWith(QStringLiteral(
                 "\n\nThe utility goes on with the settings it read. Saving them does not need this copy.")),
             qPrintable(told.detail));
    // The file itself was read well, so it is not copied aside as unreadable.
    QVERIFY(!QFile::exists(fileIn(dir) + QStringLiteral(".unreadable")));

    Preferences::WindowState state;
    prefs.readWindowState(state);
    QCOMPARE(state.portName, QStringLiteral("ttyS3"));
    QCOMPARE(state.groupMessages, book);

    book[5] = QStringLiteral("Saved[c[d]");
    prefs.storeGroupMessages(book);
    // storeGroupMessages saved without failing and without another box, even though the working
    // copy is still missing.
    QVERIFY(!prefs.lastSaveFailed());
    QCOMPARE(dialogs.log().size(), 1);
    // The save keeps the binary format of the file it read.
    QVERIFY(BinaryPlist::looksBinary(readFile(fileIn(dir))));
    plist stored(fileIn(dir));
    QStringList storedBook;
    stored.root->GetList(QStringLiteral("GroupMessages"), storedBook, 0);
    QCOMPARE(storedBook, book);
}

// Where the settings live, for each state of the Resources folder beside the program and of
// the user's configuration folder; then a save of an edit and the next run, which must find it.
void TestPreferences::settingsLocation_data()
{
    QTest::addColumn<QString>("resources");  // what is beside the program
    QTest::addColumn<bool>("userFile");      // the user's AppData.plist exists, marked "user"
    QTest::addColumn<QString>("where");      // "resources" or "user"
    QTest::addColumn<QString>("startsWith"); // the book read at the start

    // "file" is a writable Resources folder with a marked file; "folder" an empty writable one;
    // "none" no Resources folder at all.
    QTest::newRow("build tree") << "file" << false << "resources"
                                << "beside";
    QTest::newRow("build tree, first run") << "folder" << false << "resources"
                                           << "default";
    QTest::newRow("build tree, a user file elsewhere") << "file" << true << "resources"
                                                       << "beside";
    QTest::newRow("installed: no Resources folder") << "none" << false << "user"
                                                    << "default";
    QTest::newRow("installed, later runs") << "none" << true << "user"
                                           << "user";
    QTest::newRow("read-only folder, no file") << "read-only folder" << false << "user"
                                               << "default";
    // The Resources file cannot be saved in place, so settings move to the user's folder and the
    // first run reads the Resources file as a seed.
    QTest::newRow("read-only folder with a file: copied") << "read-only folder, file" << false << "user"
                                                          << "beside";
    QTest::newRow("read-only folder with a file, later runs") << "read-only folder, file" << true << "user"
                                                              << "user";
    QTest::newRow("read-only file") << "read-only file" << false << "user"
                                    << "beside";
    QTest::newRow("read-only folder with a binary file: copied, binary")
        << "read-only folder, binary file" << false << "user"
        << "beside";
    // The folder is read-only but the file itself is writable, so it is saved where it is.
    QTest::newRow("writable file in a read-only folder: saved in place")
        << "writable file, read-only folder" << false << "resources"
        << "beside";
}

void TestPreferences::settingsLocation()
{
    QFETCH(QString, resources);
    QFETCH(bool, userFile);
    QFETCH(QString, where);
    QFETCH(QString, startsWith);

    QTemporaryDir bundle;
    QTemporaryDir config;
    // Points the user's configuration folder into a temporary folder, so no real settings are read
    // or written.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString resourcesDir = bundle.filePath(QStringLiteral("Resources"));
    const QString beside = QDir(resourcesDir).filePath(QStringLiteral("AppData.plist"));
    const QString userDir = config.filePath(QStringLiteral("wendmoor-mmu"));
    const QString user = QDir(userDir).filePath(QStringLiteral("AppData.plist"));
    // The user's settings go in a fixed subfolder of that configuration folder.
    QCOMPARE(Preferences::userConfigDir(), userDir);

    if (resources != u"none")
        QVERIFY(QDir().mkpath(resourcesDir));
    // Both "file" rows and every "...file" row put a marked book beside the program.
    if (resources.contains(u"file"))
        storeBook(beside, QStringLiteral("beside"));
    if (resources.contains(u"binary")) {
        QByteArray binary;
        // The binary row converts that same XML file, so it still carries the "beside" mark.
        QVERIFY(BinaryPlist::fromXml(readFile(beside), binary));
        writeFile(beside, binary);
    }
    if (userFile) {
        QVERIFY(QDir().mkpath(userDir));
        storeBook(user, QStringLiteral("user"));
    }
    // Noted before any run, to check later that the place not chosen is left alone.
    const QByteArray besideBefore = readFile(beside);
    const QByteArray userBefore = readFile(user);

    ReadOnlyPaths readOnly;
    bool made = true;
    if (resources.startsWith(u"read-only folder"))
        made = readOnly.add(resourcesDir);
    else if (resources == u"read-only file")
        made = readOnly.add(beside);
    else if (resources == u"writable file, read-only folder")
        made = readOnly.add(resourcesDir, {beside});
    // Skipped where read-only cannot be made to apply, rather than failed.
    if (!made)
        QSKIP("cannot make a file or folder read-only here");

    const QString expected = where == u"resources" ? beside : user;
    const Preferences::Location location = Preferences::settingsLocation(resourcesDir);
    QCOMPARE(location.file, expected);
    // A seed is named only when the user file is chosen, does not exist yet, and the Resources
    // file must be read first: "read-only file" gives seed beside; "installed, later runs" gives
    // none.
    QCOMPARE(location.seed, where == u"user" && !userFile && startsWith == u"beside" ? beside : QString());

    FakeDialogs dialogs;
    {
        Preferences prefs(dialogs, resourcesDir);
        prefs.LoadPreferences();
        QCOMPARE(prefs.PreferenceFile, expected);
        QCOMPARE(loadedMark(prefs), startsWith);
        // The user folder exists only if the row made it; loading alone never creates it.
        QCOMPARE(QFileInfo::exists(userDir), userFile); // made at the first save, not before
        prefs.storeGroupMessages(bookMarked(QStringLiteral("edited")));
        // On failure the boxes shown are printed, one per line.
        QVERIFY2(!prefs.lastSaveFailed(), qPrintable(dialogs.messages().join(u'\n')));
    }
    QVERIFY(QFileInfo::exists(expected));
    // A binary Resources file stays binary where it is saved, in place or in the user's folder; an
    // XML one stays XML.
    QCOMPARE(BinaryPlist::looksBinary(readFile(expected)), resources.contains(u"binary")); // the format stays
    // The other place is left as it was.
    if (where == u"user")
        QCOMPARE(readFile(beside), besideBefore);
    else
        QCOMPARE(readFile(user), userBefore);

    // The next run finds the edit.
    Preferences next(dialogs, resourcesDir);
    // A second Preferences on the same Resources folder must pick the same file and read the edit.
    next.LoadPreferences();
    QCOMPARE(next.PreferenceFile, expected);
    QCOMPARE(loadedMark(next), QStringLiteral("edited"));
    // The same dialogs served both runs, so an empty log shows neither run showed a box.
    QVERIFY(dialogs.log().isEmpty());
}

// main is written out instead of using a QTest main macro so that a call can come before
// QCoreApplication is made.
int main(int argc, char *argv[])
{
    // Before any thread: lets the tests make a folder read-only even for root.
    ReadOnlyPaths::enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestPreferences test;
    // Sets the source path Qt's test-data lookup uses, as the QTest main macros do.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_preferences.moc"

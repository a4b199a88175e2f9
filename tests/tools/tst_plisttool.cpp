// plisttool from the outside: commands, output, exit status, files left behind.
#include "plist/BinaryPlist.h"
#include "plist/PlistFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Outcome of one run of the tool; exitCode keeps -1 when the tool timed out or did not exit
// normally, so no test expecting 0, 1 or 2 can pass on a crash.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Gives an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only if the file opened and every byte was written; the file is truncated first and closed
// when f goes out of scope.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestPlisttool : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole test object, removed with it; tests reuse names such as none.plist
    // and junk.txt, and each one writes its file afresh before use.
    QTemporaryDir m_dir;

    // Runs the built tool at PLISTTOOL_PATH and waits up to 30 s; on timeout it kills the process
    // and waits again, so no child is left running, and returns a Run with empty output.
    static Run tool(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral(PLISTTOOL_PATH), args);
        Run r;
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // exitCode() has no meaning after a crash, so a crash is folded into -1.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    // A settings-like file written by the library itself.
    QString settingsFile(const QString &name)
    {
        // Written through the plist library, so the file is the library's own output; rewritten on
        // every call, so each data row starts from the same bytes. The values exercise escaping:
        // angle brackets, brackets inside list items, a nested dict, and a tab and backslash in
        // Note.
        const QString path = m_dir.filePath(name);
        plist p(path);
        p.root->SetInteger(QStringLiteral("Top"), 120);
        p.root->SetString(QStringLiteral("PortName"), QStringLiteral("tty<USB0>"));
        // The get rows show index 1 reading G2[B[y]] and index 2 falling past the end, so the list
        // holds these two items.
        p.root->SetList(QStringLiteral("GroupMessages"), {"G1[A[x]]", "G2[B[y]]"}, 0, 1);
        p.root->child(QStringLiteral("Window"))->child(QStringLiteral("Pos"))->SetInteger(QStringLiteral("left"), 4);
        p.root->SetString(QStringLiteral("Note"), QStringLiteral("tab\there, back\\slash"));
        p.Save();
        return path;
    }

private slots:
    // Misuse of the command line gives exit 2 with the reason on stderr; --help gives exit 0 with
    // the usage on stdout.
    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("Usage: plisttool resave FILE");
        QTest::newRow("nothing") << QStringList{} << 2 << QByteArray("no command given");
        QTest::newRow("unknown command") << QStringList{"frob", "x"} << 2 << QByteArray("unknown command 'frob'");
        QTest::newRow("resave without file")
            << QStringList{"resave"} << 2 << QByteArray("resave takes exactly one FILE");
        QTest::newRow("resave two files")
            << QStringList{"resave", "a", "b"} << 2 << QByteArray("resave takes exactly one FILE");
        QTest::newRow("get without key") << QStringList{"get", "a"} << 2
                                         << QByteArray("get needs a FILE and at least one KEY");
        QTest::newRow("dump without file") << QStringList{"dump"} << 2 << QByteArray("dump takes exactly one FILE");
        QTest::newRow("find without text")
            << QStringList{"find", "a"} << 2 << QByteArray("find needs a FILE and one TEXT");
        QTest::newRow("find two texts") << QStringList{"find", "a", "b", "c"} << 2
                                        << QByteArray("find needs a FILE and one TEXT");
    }
    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, says);
        const Run r = tool(args);
        QCOMPARE(r.exitCode, exitCode);
        // Looks in stdout only for a success and in stderr only for a failure; both streams are
        // printed if the check fails.
        QVERIFY2((exitCode == 0 ? r.out : r.err).contains(says), (r.out + r.err).constData());
    }

    // Lookup failures give exit 1 and a message on stderr that joins the KEY path with " > ". Keys
    // match in any case ("portname" finds PortName), a number indexes an array, and asking for a
    // dict or going through a scalar is refused.
    void get_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("integer") << QStringList{"Top"} << 0 << QByteArray("120\n");
        QTest::newRow("key in any case") << QStringList{"portname"} << 0 << QByteArray("tty<USB0>\n");
        QTest::newRow("array element") << QStringList{"GroupMessages", "1"} << 0 << QByteArray("G2[B[y]]\n");
        QTest::newRow("nested") << QStringList{"Window", "Pos", "left"} << 0 << QByteArray("4\n");
        QTest::newRow("missing") << QStringList{"Window", "nope"} << 1 << QByteArray("no entry Window > nope");
        QTest::newRow("container") << QStringList{"Window"} << 1 << QByteArray("Window is a dict, not a value");
        QTest::newRow("through a scalar")
            << QStringList{"Top", "x"} << 1 << QByteArray("Top is a integer, it holds no entries");
        QTest::newRow("past the array") << QStringList{"GroupMessages", "2"} << 1
                                        << QByteArray("no entry GroupMessages > 2");
    }
    void get()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        const QString path = settingsFile(QStringLiteral("get.plist"));
        const QByteArray before = readFile(path);
        const Run r = tool(QStringList{"get", path} + keys);
        QCOMPARE(r.exitCode, exitCode);
        // A success is compared byte for byte, trailing newline included; a failure only has to
        // mention the expected text.
        if (exitCode == 0)
            QCOMPARE(r.out, output);
        else
            QVERIFY2(r.err.contains(output), r.err.constData());
        QCOMPARE(readFile(path), before); // reading changes nothing, adds no key
    }

    // A missing file is reported and not created by a read; a plain text file is refused as not a
    // plist.
    void getOnAMissingOrUnreadableFile()
    {
        Run r = tool({"get", m_dir.filePath(QStringLiteral("none.plist")), "Top"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("no such file"));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("none.plist"))));
        const QString junk = m_dir.filePath(QStringLiteral("junk.txt"));
        QVERIFY(writeFile(junk, "hello\n"));
        r = tool({"get", junk, "Top"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("Not a plist file"));
    }

    // Each hit is one line: the container's path (":root" plus ":"-joined keys), a tab, the key or
    // array index, a tab, the type, a tab, and the value. Matching ignores case and looks at
    // values only, so "PortName" finds nothing; exit 1 means no hit, with nothing printed.
    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        // "[" occurs in both list items, and they come out in index order, 0 then 1.
        QTest::newRow("every hit in file order")
            << "[" << 0
            << QByteArray(":root:GroupMessages\t0\tstring\tG1[A[x]]\n:root:GroupMessages\t1\tstring\tG2[B[y]]\n");
        QTest::newRow("ignoring case") << "usb" << 0 << QByteArray(":root\tPortName\tstring\ttty<USB0>\n");
        QTest::newRow("nested number") << "4" << 0 << QByteArray(":root:Window:Pos\tleft\tinteger\t4\n");
        // In the printed value the tab becomes backslash-t and the backslash is doubled, so
        // "tab<TAB>here, back\slash" prints as tab\there, back\\slash and the line keeps exactly
        // four tab-separated fields.
        QTest::newRow("escaped") << "slash" << 0 << QByteArray(":root\tNote\tstring\ttab\\there, back\\\\slash\n");
        QTest::newRow("keys are not values") << "PortName" << 1 << QByteArray();
        QTest::newRow("nothing") << "zzz" << 1 << QByteArray();
    }
    void find()
    {
        QFETCH(QString, text);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        const QString path = settingsFile(QStringLiteral("find.plist"));
        const QByteArray before = readFile(path);
        const Run r = tool({"find", path, text});
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.out, output);
        // Finding nothing is not an error: stderr stays empty even with exit 1.
        QVERIFY(r.err.isEmpty());
        QCOMPARE(readFile(path), before);
    }

    // The input uses CRLF line ends; dump prints LF ends and puts a <nosearch/> line after each
    // key, while the file on disk keeps its CRLF bytes.
    void dumpPrintsTheTextImage()
    {
        const QString path = m_dir.filePath(QStringLiteral("dump.plist"));
        const QByteArray file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<plist version=\"1.0\">\r\n<dict>\r\n"
                                "\t<key>Top</key>\r\n\t<integer>120</integer>\r\n"
                                "\t<key>L</key>\r\n\t<array>\r\n\t\t<true/>\r\n\t</array>\r\n</dict>\r\n</plist>\r\n";
        QVERIFY(writeFile(path, file));
        const Run r = tool({"dump", path});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out,
                 QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>Top</key>\n\t<nosearch/>\n\t<integer>120</integer>\n"
                            "\t<key>L</key>\n\t<nosearch/>\n\t<array>\n\t\t<true/>\n\t</array>\n"
                            "</dict>\n</plist>\n"));
        QCOMPARE(readFile(path), file);
    }

    void dumpAndFindNeedAReadableFile()
    {
        const QString missing = m_dir.filePath(QStringLiteral("none.plist"));
        // The same checks hold for both commands on the same missing path, and neither creates it.
        for (const QStringList &args : {QStringList{"dump", missing}, QStringList{"find", missing, "x"}}) {
            const Run r = tool(args);
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains("no such file"), r.err.constData());
            QVERIFY(!QFile::exists(missing));
        }
        const QString junk = m_dir.filePath(QStringLiteral("junk.txt"));
        QVERIFY(writeFile(junk, "hello\n"));
        const Run r = tool({"dump", junk});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("Not a plist file"));
        QVERIFY(r.out.isEmpty());
    }

    // The binary file is made by converting the library's XML with BinaryPlist::fromXml; find and
    // dump read it directly.
    void dumpAndFindReadBinaryFiles()
    {
        QByteArray binary;
        QVERIFY(BinaryPlist::fromXml(readFile(settingsFile(QStringLiteral("bin-src.plist"))), binary));
        const QString path = m_dir.filePath(QStringLiteral("dump.bin"));
        QVERIFY(writeFile(path, binary));
        Run r = tool({"find", path, "G2"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray(":root:GroupMessages\t1\tstring\tG2[B[y]]\n"));
        r = tool({"dump", path});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains("\t<key>PortName</key>\n\t<nosearch/>\n\t<string>tty&lt;USB0&gt;</string>\n"));
        // No XML copy named "<path> temp" is left beside the binary file, and the binary bytes are
        // untouched.
        QVERIFY(!QFile::exists(path + QStringLiteral(" temp")));
        QCOMPARE(readFile(path), binary);
    }

    // Bytes of a file that are not UTF-8 are printed as they stand in it, and a KEY given
    // in the same bytes names that entry.
    void bytesThatAreNotUtf8PrintAsTheyStand()
    {
        // Byte 0xE9 standing alone is not valid UTF-8, while C3 A9 is a valid pair; the value
        // holds both kinds, and the key holds a lone 0xE9.
        const QString path = m_dir.filePath(QStringLiteral("latin1.plist"));
        const QByteArray value = "caf\xE9 \xC3\xA9";
        // resaveCreatesAMissingFile shows the default headers followed by "</dict></plist>" form
        // an empty file, so the headers run through the opening dict and the pair goes inside it.
        const QByteArray file = (plist::defaultHeaders().join(u'\n') + u'\n').toUtf8()
            + "\t<key>k\xE9y</key>\n\t<string>" + value + "</string>\n</dict>\n</plist>\n";
        QVERIFY(writeFile(path, file));
        Run r = tool({"dump", path});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains("\t<key>k\xE9y</key>\n\t<nosearch/>\n\t<string>" + value + "</string>\n"),
                 r.out.constData());
        r = tool({"find", path, "caf"});
        QCOMPARE(r.out, ":root\tk\xE9y\tstring\t" + value + '\n');
#ifdef Q_OS_UNIX
        // Through a shell, which hands the key over byte for byte.
        QProcess p;
        // printf's octal escape 351 emits the single byte 0xE9, so the KEY reaches the tool as the
        // same lone byte that is in the file; $0 is the tool and $1 the file.
        p.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("exec \"$0\" get \"$1\" \"$(printf 'k\\351y')\""),
                 QStringLiteral(PLISTTOOL_PATH), path});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), value + '\n');
#endif
        QCOMPARE(readFile(path), file);
    }

    // Resaving the library's own output must reproduce it byte for byte, with nothing on stderr.
    void resaveKeepsTheWritersOwnOutput()
    {
        const QString path = settingsFile(QStringLiteral("resave.plist"));
        const QByteArray before = readFile(path);
        const Run r = tool({"resave", path});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.err.isEmpty());
        QCOMPARE(readFile(path), before);
    }

    // A resave of a path that does not exist writes an empty plist: the default headers, then the
    // closing dict and plist tags.
    void resaveCreatesAMissingFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("new.plist"));
        const Run r = tool({"resave", path});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(path),
                 (plist::defaultHeaders().join(u'\n') + QStringLiteral("\n</dict>\n</plist>\n")).toUtf8());
    }

    // Two kinds of unreadable input: plain text, and the "bplist00" binary signature followed by
    // garbage, refused at its conversion to XML.
    void resaveLeavesUnreadableFilesAlone_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("not a plist") << QByteArray("plain text\n") << QByteArray("Not a plist file");
        QTest::newRow("broken binary") << QByteArray("bplist00\x01\x02garbage") << QByteArray("to XML");
    }
    void resaveLeavesUnreadableFilesAlone()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, says);
        const QString path = m_dir.filePath(QStringLiteral("bad.plist"));
        QVERIFY(writeFile(path, content));
        const Run r = tool({"resave", path});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(says), r.err.constData());
        QCOMPARE(readFile(path), content);
        // A refused resave leaves neither a changed file nor a " temp" file behind.
        QVERIFY(!QFile::exists(path + QStringLiteral(" temp")));
    }

    // Files as other tools write them: a resave gives back exactly what plistlib reads
    // from them, or is refused with the reason, the file and its folder left as they were.
    void resaveFilesWrittenElsewhere_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QByteArray>("refusal"); // empty: read and saved
        const QByteArray none;
        QTest::newRow("indented with spaces") << "spaces.plist" << none;
        QTest::newRow("one pair indented with spaces") << "one-pair-spaces.plist" << none;
        QTest::newRow("comments") << "comments.plist" << none;
        QTest::newRow("texts over several lines") << "multiline.plist" << none;
        QTest::newRow("CDATA") << "cdata.plist" << none;
        QTest::newRow("empty top level") << "empty.plist" << none;
        QTest::newRow("dict with more on its line")
            << "refused-dict-with-more-on-its-line.plist"
            << QByteArray("Not a plist file. Line 6: \"<key>\" follows the opening \"<dict>\" on its line");
        QTest::newRow("closing tag after a closing tag")
            << "refused-closing-after-closing.plist"
            << QByteArray("Not a plist file. Line 6: \"</dict>\" follows \"</integer>\" on its line");
        QTest::newRow("attributes") << "refused-attributes.plist"
                                    << QByteArray("Not a plist file. Line 6: \"<integer xml:space=\"preserve\">\" has "
                                                  "attributes");
        QTest::newRow("UID") << "keyed-archive.bplist"
                             << QByteArray("to XML. The value at $objects > 1 > $class is a UID");
        QTest::newRow("fractions of a second") << "fractional-date.bplist"
                                               << QByteArray("to XML. The date at Log > 0 > When holds fractions");
        QTest::newRow("NUL in a text") << "nul-in-text.bplist"
                                       << QByteArray("to XML. The text at Names > 1 holds a NUL character");
        QTest::newRow("top-level array") << "top-level-array.bplist"
                                         << QByteArray("to XML. Its top-level value is an array");
    }
    // Skipped when python3 is missing, since the comparison needs plistlib. Each fixture is copied
    // into a fresh folder, so the listing after a refusal can show that nothing else was created
    // there.
    void resaveFilesWrittenElsewhere()
    {
        QFETCH(QString, fixture);
        QFETCH(QByteArray, refusal);
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        // What plistlib reads from a file, as tagged JSON; empty when it fails.
        const auto plistlibReads = [&python](const QString &path) {
            QProcess p;
            p.start(python, {QStringLiteral(PLISTLIB_INTEROP_SCRIPT), QStringLiteral("dump"), path});
            if (!p.waitForFinished(60000) || p.exitCode() != 0)
                return QByteArray();
            return p.readAllStandardOutput();
        };
        QTemporaryDir dir;
        const QString path = dir.filePath(fixture);
        // FOREIGN_FIXTURES is a string literal joined with "/" at compile time.
        const QByteArray original = readFile(QStringLiteral(FOREIGN_FIXTURES "/") + fixture);
        QVERIFY(!original.isEmpty());
        QVERIFY(writeFile(path, original));

        Run r = tool({"resave", path});
        if (!refusal.isEmpty()) {
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(refusal), r.err.constData());
            QCOMPARE(readFile(path), original);
            // Hidden is included so a dot-file left by a save would also show up in the listing.
            QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{fixture});
            return;
        }
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(r.err.isEmpty());
        // Read from the untouched fixture, not the copy, so it is compared against what the
        // original holds.
        const QByteArray before = plistlibReads(QStringLiteral(FOREIGN_FIXTURES "/") + fixture);
        QVERIFY(!before.isEmpty());
        QCOMPARE(plistlibReads(path), before);
        // What was saved once is saved the same way again.
        const QByteArray saved = readFile(path);
        // A second resave of the saved output must not change a byte, so the saved form is stable.
        r = tool({"resave", path});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(path), saved);
    }

    // A binary file stays binary after a resave, leaves no " temp" copy, and still answers a get
    // by array index.
    void resaveKeepsABinaryFileBinary()
    {
        const QString xmlPath = settingsFile(QStringLiteral("src.plist"));
        QByteArray binary;
        QVERIFY(BinaryPlist::fromXml(readFile(xmlPath), binary));
        const QString path = m_dir.filePath(QStringLiteral("settings.bin"));
        QVERIFY(writeFile(path, binary));
        Run r = tool({"resave", path});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(BinaryPlist::looksBinary(readFile(path)));
        QVERIFY(!QFile::exists(path + QStringLiteral(" temp")));
        r = tool({"get", path, "GroupMessages", "0"});
        QCOMPARE(r.out, QByteArray("G1[A[x]]\n"));
        QVERIFY(!QFile::exists(path + QStringLiteral(" temp")));
    }

    // The XML copy beside a binary file is not needed to read or resave it.
    void binaryFileWhoseCopyCannotBeWritten()
    {
        QByteArray binary;
        QVERIFY(BinaryPlist::fromXml(readFile(settingsFile(QStringLiteral("nocopy-src.plist"))), binary));
        const QString path = m_dir.filePath(QStringLiteral("nocopy.bin"));
        QVERIFY(writeFile(path, binary));
        QVERIFY(QDir().mkdir(path + QStringLiteral(" temp")));
        Run r = tool({"get", path, "PortName"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("tty<USB0>\n"));
        r = tool({"resave", path});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(readFile(path), binary);
    }

    // The parent folder does not exist, so the save cannot open its file, and the tool exits 1
    // with the reason.
    void resaveReportsAFailedSave()
    {
        const QString path = m_dir.filePath(QStringLiteral("missing-folder/x.plist"));
        const Run r = tool({"resave", path});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("Could not open file for saving"), r.err.constData());
    }
};

// Runs with a QCoreApplication and no GUI; the tests only start processes and read files.
QTEST_GUILESS_MAIN(TestPlisttool)
#include "tst_plisttool.moc"

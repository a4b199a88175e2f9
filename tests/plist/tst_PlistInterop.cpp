// Files exchanged with Python's plistlib, in both directions, XML and binary.
#include "PlistTestSupport.h"

#include "plist/BinaryPlist.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

class TestPlistInterop : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_python;

    // Runs the plistlib side; its standard output, or nothing when it failed.
    std::optional<QByteArray> python(const QStringList &args)
    {
        QProcess p;
        p.start(m_python, QStringList{QStringLiteral(PLISTLIB_INTEROP_SCRIPT)} + args);
        // Waits at most 60 seconds; on timeout the process is killed and waited for again, so the
        // QProcess is not destroyed while the interpreter is still running.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            qWarning("python did not finish");
            return std::nullopt;
        }
        // Standard output is read before the exit checks so that the warning below can show it
        // next to standard error.
        const QByteArray out = p.readAllStandardOutput();
        // A crash or any non-zero exit code counts as failure, and the caller only sees nullopt.
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning("python %s: exit %d\n%s\n%s", qPrintable(args.join(u' ')), p.exitCode(), out.constData(),
                     p.readAllStandardError().constData());
            return std::nullopt;
        }
        return out;
    }

    // What our side should find in the fixture file plistlib writes, XML or binary:
    // texts and keys exactly as plistlib was given them.
    static void checkFixture(plistDict *root)
    {
        // Sixteen is exactly the number of keys checked below, so an extra or lost entry fails
        // here even if every named value matches.
        QCOMPARE(root->count(), 16);
        QCOMPARE(root->GetInteger(QStringLiteral("Top")), 120);
        QCOMPARE(root->GetInteger(QStringLiteral("Left")), -8);
        // GetValue hands back the stored text, so a value above the 32-bit range (2 to the 40th)
        // can be compared without going through an integer getter.
        QCOMPARE(root->GetValue(QStringLiteral("Big")), QStringLiteral("1099511627776"));
        QCOMPARE(root->GetString(QStringLiteral("Unicode")), QStringLiteral("Grüße ✓ 日本"));
        QCOMPARE(root->GetString(QStringLiteral("PortName")), QStringLiteral("tty & <USB0>"));
        // plistlib escapes the ampersands once on write, so our reader must unescape exactly once
        // and leave the literal entity text.
        QCOMPARE(root->GetString(QStringLiteral("Entity text")), QStringLiteral("literally &lt; and &amp;"));
        // QString equality treats an empty and a null string as equal, so this passes whether an
        // empty string is read back as empty or null.
        QCOMPARE(root->GetString(QStringLiteral("Empty")), QString());
        // One third is checked within 1e-15 rather than exactly, because the XML form stores it as
        // decimal text.
        QVERIFY(qAbs(root->GetDouble(QStringLiteral("Third")) - 1.0 / 3) < 1e-15);
        QCOMPARE(root->GetDouble(QStringLiteral("Negative")), -2.5);
        QVERIFY(root->GetBoolean(QStringLiteral("Yes")));
        QVERIFY(!root->GetBoolean(QStringLiteral("No")));
        QCOMPARE(root->GetDate(QStringLiteral("When")), QDateTime(QDate(2016, 3, 7), QTime(9, 5)));
        // GetData returns base64 text; decoding it must give back all 256 bytes that plistlib
        // wrote.
        QCOMPARE(QByteArray::fromBase64(root->GetData(QStringLiteral("Blob")).toLatin1()).size(), 256);
        QStringList groups;
        root->GetList(QStringLiteral("GroupMessages"), groups, 0);
        QCOMPARE(groups.size(), 10);
        QCOMPARE(groups.at(3), QStringLiteral("Group 3[Name[Text 3]]"));
        QCOMPARE(describe(root->child(QStringLiteral("Nested"))),
                 QStringLiteral("{Empty dict:dict{},Inner:dict{deep:array[0:integer=1,1:array[0:integer=2,"
                                "1:integer=3],2:dict{}],e:array[]}}")); // plistlib writes keys sorted
        QVERIFY(root->Exists(QStringLiteral("Key <with> & specials")));
    }

private slots:
    void initTestCase()
    {
        // If no interpreter is found, the QSKIP in initTestCase skips every test in this class.
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (m_python.isEmpty())
            QSKIP("python3 is not installed");
    }

    void ourFilesParseInPlistlib()
    {
        const QString path = m_dir.filePath(QStringLiteral("ours.plist"));
        // The file does not exist yet, so this starts from an empty root dictionary.
        plist p(path);
        plistDict *root = p.root.get();
        root->SetInteger(QStringLiteral("Top"), 120);
        // A fractional value is passed to SetInteger; the expected dump below shows it arriving as
        // the integer -8.
        root->SetInteger(QStringLiteral("Left"), -8.4);
        root->SetString(QStringLiteral("PortName"), QStringLiteral("tty<USB0>"));
        // Both the key and the value carry raw ampersands and a ready-made entity; plistlib must
        // read back these exact characters, so the writer escapes each one once and nothing more.
        root->SetString(QStringLiteral("Fish & Chips"), QStringLiteral("Fish & Chips &amp; Q&A"));
        root->SetString(QStringLiteral("Unicode"), QStringLiteral("Grüße ✓"));
        root->SetString(QStringLiteral("Empty"), QString());
        root->SetDouble(QStringLiteral("Real"), 0.1);
        root->SetBoolean(QStringLiteral("Yes"), true);
        root->SetBoolean(QStringLiteral("No"), false);
        root->SetDate(QStringLiteral("When"), QDateTime(QDate(2016, 3, 7), QTime(9, 5)));
        // Four bytes 00 01 02 FF are stored as base64, which plistlib reports as "AAEC/w==".
        root->SetData(QStringLiteral("Blob"), QString::fromLatin1(QByteArray("\x00\x01\x02\xff", 4).toBase64()));
        // The colour is written as a plain string of two hex digits per channel: 5, 200 and 16
        // become "05", "C8" and "10".
        root->SetColor(QStringLiteral("Ink"), Rgb{5, 200, 16});
        root->SetList(QStringLiteral("GroupMessages"), {"G1[A[x]]", "G2[B[y]]"}, 0, 1);
        plistDict *nested = root->child(QStringLiteral("Nested"));
        nested->AddArray(QStringLiteral("rows"));
        // AppendList adds one nested array holding "a" and "b" as element 0 of rows; the dict and
        // the empty array follow as elements 1 and 2.
        nested->child(QStringLiteral("rows"))->AppendList({"a", "b"}, 0, 1);
        nested->child(QStringLiteral("rows"))->AppendDict()->SetInteger(QStringLiteral("n"), 1);
        nested->child(QStringLiteral("rows"))->AppendArray();
        nested->AddChild(QStringLiteral("empty"));
        nested->SetString(QStringLiteral("lines"), QStringLiteral("one\n\ttwo\n"));
        p.Save();
        QVERIFY(!p.error);

        // The script prints the file as JSON with each scalar tagged by its plist type, so type
        // and value are checked together.
        const auto json = python({QStringLiteral("dump"), path});
        QVERIFY(json);
        // Inside this raw string "\n\t" is a JSON escape, which the JSON parser turns into the
        // newline and tab stored under "lines".
        const QByteArray expected = R"({
            "Top": {"int": 120}, "Left": {"int": -8}, "PortName": {"str": "tty<USB0>"},
            "Fish & Chips": {"str": "Fish & Chips &amp; Q&A"},
            "Unicode": {"str": "Grüße ✓"}, "Empty": {"str": ""}, "Real": {"real": 0.1},
            "Yes": {"bool": true}, "No": {"bool": false}, "When": {"date": "2016-03-07T09:05:00"},
            "Blob": {"data": "AAEC/w=="}, "Ink": {"str": "05C810"},
            "GroupMessages": [{"str": "G1[A[x]]"}, {"str": "G2[B[y]]"}],
            "Nested": {"rows": [[{"str": "a"}, {"str": "b"}], {"n": {"int": 1}}, []], "empty": {},
                       "lines": {"str": "one\n\ttwo\n"}}
        })";
        // Comparing parsed documents rather than bytes makes whitespace and key order in the
        // script's output irrelevant.
        QCOMPARE(QJsonDocument::fromJson(*json), QJsonDocument::fromJson(expected));
    }

    void plistlibFilesLoadAndSurviveASave_data()
    {
        QTest::addColumn<QString>("format");
        // The format text is both passed to the script and used as the file extension.
        QTest::newRow("xml") << "xml";
        QTest::newRow("binary") << "bin";
    }
    void plistlibFilesLoadAndSurviveASave()
    {
        QFETCH(QString, format);
        const QString path = m_dir.filePath(QStringLiteral("theirs.") + format);
        QVERIFY(python({QStringLiteral("write"), path, format}));
        {
            // The block ends the plist object's life before the saved file is read back from disk
            // below.
            plist p(path);
            QVERIFY2(!p.error, qPrintable(p.errorMessage));
            // isBinary is expected to follow the file's contents, whichever format plistlib chose.
            QCOMPARE(p.isBinary, format == u"bin");
            checkFixture(p.root.get());
            // Later steps assume the fixture loaded correctly, so the test stops at the first
            // failed check.
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(p.root->count(), 16); // the checks read existing keys only
            // The save must keep the format the file was loaded in; the check after the block
            // reads the bytes to confirm binary stays binary and XML stays XML.
            p.Save(true);
            QVERIFY2(!p.error, qPrintable(p.errorMessage));
        }
        QCOMPARE(BinaryPlist::looksBinary(readFile(path)), format == u"bin");
        // After the save no file named with the " temp" suffix may be left beside the original.
        QVERIFY(!QFile::exists(path + QStringLiteral(" temp")));
        // The script compares the saved file with its own fixture and prints "same" on a match;
        // trimmed() drops the trailing newline.
        const auto compared = python({QStringLiteral("compare"), path});
        QVERIFY(compared);
        QCOMPARE(compared->trimmed(), QByteArray("same"));
    }

    // A binary file's texts and keys come back from a save exactly: entities, line
    // breaks and tabs included.
    void binaryTextsComeBackExactly()
    {
        const QString path = m_dir.filePath(QStringLiteral("texts.bin"));
        QVERIFY(python({QStringLiteral("write-texts"), path}));
        {
            plist p(path);
            QVERIFY2(!p.error, qPrintable(p.errorMessage));
            QVERIFY(p.isBinary);
            // Binary files carry no XML escaping, so "&lt;" here is literal text and must not be
            // decoded.
            QCOMPARE(p.root->GetString(QStringLiteral("Note")), QStringLiteral("d &lt; e & f <g>"));
            // All three line-ending styles, \n, \r\n and a lone \r, must survive unchanged.
            QCOMPARE(p.root->GetString(QStringLiteral("Lines")), QStringLiteral("one\ntwo\r\nthree\r"));
            QCOMPARE(p.root->GetString(QStringLiteral("Entities &amp; <tags>")),
                     QStringLiteral("&#38; &quot; 'quoted'"));
            QCOMPARE(p.root->GetString(QStringLiteral("Padded")), QStringLiteral("\t lead and trail \t"));
            // Four keys are checked above; the count of five also covers the one left to the
            // script's comparison.
            QCOMPARE(p.root->count(), 5);
            p.Save(true);
            QVERIFY2(!p.error, qPrintable(p.errorMessage));
        }
        const auto compared = python({QStringLiteral("compare-texts"), path});
        QVERIFY(compared);
        QCOMPARE(compared->trimmed(), QByteArray("same"));
    }
};

QTEST_GUILESS_MAIN(TestPlistInterop)
#include "tst_PlistInterop.moc"

// The writer and the file object: what Save puts on disk, binary files, failures.
#include "PlistTestSupport.h"

#include "plist/BinaryPlist.h"
#include "plist/PlistText.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#endif

// Tests the plist file object and its dictionary writer against real files in a temporary folder.
// Each slot gets a fresh path from newPath, loads or creates a plist there, edits its root
// dictionary and calls Save. It then compares the bytes on disk with standardHeader plus the
// expected lines. Data-driven slots pair a _data function, which declares columns and rows, with a
// slot that reads them through QFETCH. Binary files are built from XML with BinaryPlist::fromXml
// or read from fixture files, and the tests check the side copy ending in " temp", the error
// fields, and that a failing load or save leaves the original bytes untouched. On Unix one slot
// lowers the process file-size limit so that a save fails part-way.
class TestPlistFile : public QObject
{
    Q_OBJECT

private:
    // Shared by all slots, and removed with its contents when the test object is destroyed, as
    // QTemporaryDir does by default.
    QTemporaryDir m_dir;
    // Counter behind newPath, so no two calls in one run return the same file name.
    int m_serial = 0;

    // Pre-increments the counter, so the first call gives f1.plist inside m_dir, the next
    // f2.plist, and so on; nothing is created on disk.
    QString newPath(const QString &suffix = QStringLiteral(".plist"))
    {
        return m_dir.filePath(QStringLiteral("f%1").arg(++m_serial) + suffix);
    }
    // Every item gets a trailing '\n', the last one included, so lines({"a", "b"}) is "a\nb\n" and
    // an empty list gives an empty array.
    static QByteArray lines(std::initializer_list<const char *> items)
    {
        QByteArray out;
        for (const char *l : items)
            out += QByteArray(l) + '\n';
        return out;
    }
    // Builds the string straight from UTF-16 code units, so lone surrogates such as 0xDCE9 can be
    // placed where a string literal would not allow them; the cast relies on QChar sharing
    // char16_t's layout.
    static QString codes(std::initializer_list<char16_t> units)
    {
        return QString(reinterpret_cast<const QChar *>(std::data(units)), qsizetype(units.size()));
    }
    // The settings-like tree.
    static void fillSettings(plistDict *root)
    {
        root->SetInteger(QStringLiteral("Top"), 120);
        root->SetInteger(QStringLiteral("Left"), -8);
        root->SetString(QStringLiteral("PortName"), QStringLiteral("ttyUSB0"));
        // The second entry holds <, > and &, so the expected files show the writer's escaping.
        root->SetList(QStringLiteral("GroupMessages"), {"G1[A[x]]", "G2[B[<y> & z]]"}, 0, 1);
    }
    // Bytes of a binary property list holding {"a": "x", "n": 1}.
    static QByteArray binaryFixture()
    {
        QByteArray bin;
        // Converts on every call; failedConversionToBinaryKeepsTheOriginal compares file bytes
        // with a fresh call, so it expects the conversion to give the same bytes each time.
        BinaryPlist::fromXml(
            lines({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<plist version=\"1.0\">", "<dict>", "\t<key>a</key>",
                   "\t<string>x</string>", "\t<key>n</key>", "\t<integer>1</integer>", "</dict>", "</plist>"}),
            bin);
        return bin;
    }

private slots:
    void missingFileStartsEmptyAndSaveCreatesIt()
    {
        const QString path = newPath();
        plist p(path);
        // A missing file is reported with its absolute path, and loading starts from an empty root
        // instead of failing outright.
        QVERIFY(p.error);
        QCOMPARE(p.errorMessage, QFileInfo(path).absoluteFilePath() + QStringLiteral(" does not exist"));
        QCOMPARE(p.root->count(), 0);
        // The root points back at the plist that owns it.
        QVERIFY(p.root->file() == &p);
        // Loading alone does not create the file; only Save below does.
        QVERIFY(!QFile::exists(path));
        fillSettings(p.root.get());
        p.Save();
        // Each entry sits one tab in from the root dict. The list's second string comes back with
        // its brackets and ampersand as entities, and -8 is written in plain decimal.
        QCOMPARE(readFile(path),
                 standardHeader()
                     + lines({"\t<key>Top</key>", "\t<integer>120</integer>", "\t<key>Left</key>",
                              "\t<integer>-8</integer>", "\t<key>PortName</key>", "\t<string>ttyUSB0</string>",
                              "\t<key>GroupMessages</key>", "\t<array>", "\t\t<string>G1[A[x]]</string>",
                              "\t\t<string>G2[B[&lt;y&gt; &amp; z]]</string>", "\t</array>", "</dict>", "</plist>"}));
        // Pins the helper itself, so a change to standardHeader cannot hide a change in the
        // writer; the header ends with the opening root <dict>, which is why the expected files
        // add only entries and closing tags.
        QCOMPARE(standardHeader(),
                 lines({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                        "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">",
                        "<plist version=\"1.0\">", "<dict>"}));
    }

    // A file edited by hand in another encoding: its bytes that are not UTF-8 come back
    // from a save as they were, and the valid UTF-8 around them still reads as text.
    void bytesThatAreNotUtf8SurviveASave_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Each byte that is not part of valid UTF-8 reads as the code unit 0xDC00 plus the byte,
        // so 0xE9 becomes 0xDCE9.
        const QChar e9(0xDCE9);
        QTest::newRow("Latin-1") << QByteArray("caf\xE9") << QStringLiteral("caf") + e9;
        // "\xC3\xA9" is a whole UTF-8 sequence and decodes to é, while the lone 0xE9 after the t
        // maps to 0xDCE9.
        QTest::newRow("UTF-8 and a stray byte on one line")
            << QByteArray("\xC3\xA9t\xE9") << QStringLiteral("\u00E9t") + e9;
        // 0xE2 opens a three-byte sequence, but '!' arrives instead of its last byte, so each of
        // the two bytes maps on its own and '!' reads as itself.
        QTest::newRow("sequence cut short") << QByteArray("\xE2\x82!") << codes({0xDCE2, 0xDC82, u'!'});
        // The two bytes form an overlong encoding, which is refused, so each maps on its own.
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << codes({0xDCC0, 0xDCAF});
        // The UTF-8 form of a stray byte's own code point is not valid UTF-8: it must
        // not read as that code point, which would be written back as one byte.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xB3\xA9") << codes({0xDCED, 0xDCB3, 0xDCA9});
        // A four-byte sequence for a value above U+10FFFF is refused byte by byte: four mapped
        // code units.
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << codes({0xDCF4, 0xDC90, 0xDC80, 0xDC80});
        // A valid four-byte sequence becomes one surrogate pair, while the trailing 0xFF maps to
        // 0xDCFF.
        QTest::newRow("astral character and a stray byte")
            << QByteArray("\xF0\x9F\x98\x80\xFF") << QStringLiteral("\U0001F600") + QChar(0xDCFF);
    }
    void bytesThatAreNotUtf8SurviveASave()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString path = newPath();
        // The stray bytes sit in a plain value, inside a key and inside an array string next to
        // escaped brackets, so each path of the reader meets them; the Name entry checks that
        // valid UTF-8 beside them is unaffected.
        const QByteArray file = standardHeader()
            + lines({"\t<key>Name</key>", "\t<string>caf\xC3\xA9</string>", "\t<key>k\xE9y</key>",
                     "\t<string>" + bytes + "</string>", "\t<key>list</key>", "\t<array>",
                     "\t\t<string>" + bytes + " &lt;" + bytes + "&gt;</string>", "\t</array>", "</dict>", "</plist>"});
        QVERIFY(writeFile(path, file));
        plist p(path);
        QVERIFY2(!p.error, qPrintable(p.errorMessage));
        QCOMPARE(p.root->GetString(QStringLiteral("Name")), QStringLiteral("caf\u00E9"));
        // Keys read with the same byte mapping as values.
        const QString key = QStringLiteral("k") + QChar(0xDCE9) + u'y';
        QCOMPARE(p.root->GetString(key), text);
        QStringList list;
        p.root->GetList(QStringLiteral("list"), list, 0);
        // The entities in the array string come back as < and >, with the stray code units kept on
        // both sides.
        QCOMPARE(list, QStringList{text + QStringLiteral(" <") + text + u'>'});
        // Find locates an entry holding text and stores its key in foundKey without setting error.
        QVERIFY(p.Find(text));
        QCOMPARE(p.foundKey, key);
        QVERIFY(!p.error);

        p.Save();
        QVERIFY2(!p.error, qPrintable(p.errorMessage));
        // The saved file matches byte for byte, so each 0xDCxx code unit is written back as its
        // single original byte.
        QCOMPARE(readFile(path), file);
        // The text image holds the same bytes.
        const QByteArray image = PlistText::encode(p.Dump());
        QVERIFY(image.contains("\t<key>k\xE9y</key>\r"));
        QVERIFY(image.contains("\t<string>" + bytes + "</string>\r"));
    }

    void emptyRootAndEmptyContainers()
    {
        const QString path = newPath();
        plist p(path);
        p.Save();
        // An empty root still gets the full header, then only the closing tags.
        QCOMPARE(readFile(path), standardHeader() + lines({"</dict>", "</plist>"}));

        // child on a key that is not there makes a dictionary, which is written below as <dict>;
        // an empty array is written self-closing.
        p.root->child(QStringLiteral("box"))->AddArray(QStringLiteral("none"));
        p.root->AddArray(QStringLiteral("list"));
        p.Save();
        QCOMPARE(readFile(path),
                 standardHeader()
                     + lines({"\t<key>box</key>", "\t<dict>", "\t\t<key>none</key>", "\t\t<array/>", "\t</dict>",
                              "\t<key>list</key>", "\t<array/>", "</dict>", "</plist>"}));
    }

    void elementLines_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("written");
        // Only the exact text "TRUE" becomes <true/>; the next row shows that any other value,
        // even "yes", becomes <false/>.
        QTest::newRow("TRUE") << "boolean"
                              << "TRUE" << lines({"\t<true/>"});
        QTest::newRow("not true") << "boolean"
                                  << "yes" << lines({"\t<false/>"});
        // Text that already holds an entity is escaped again (&amp; becomes &amp;amp;), so values
        // are treated as raw text.
        QTest::newRow("brackets and ampersand escaped")
            << "string"
            << "a<b>&c&amp;" << lines({"\t<string>a&lt;b&gt;&amp;c&amp;amp;</string>"});
        // Data opens and closes on lines of their own, with the payload on a line between them at
        // the same indent.
        QTest::newRow("data on three lines") << "data"
                                             << "AAEC" << lines({"\t<data>", "\tAAEC", "\t</data>"});
        // A type the writer has no case for is written as a tag named after the type.
        QTest::newRow("other type by its name") << "uid"
                                                << "7" << lines({"\t<uid>7</uid>"});
        // A newline inside a value is written as is, so the value's second line starts without
        // indentation.
        QTest::newRow("line break kept") << "string"
                                         << "a\nb" << lines({"\t<string>a", "b</string>"});
        QTest::newRow("unicode") << "string"
                                 << "Grüße ✓" << lines({"\t<string>Grüße ✓</string>"});
    }
    // Fills types and values directly rather than through the setters and writes at level 1 to a
    // memory buffer; Write returns true on success, and each row's lines follow the key line.
    void elementLines()
    {
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QByteArray, written);
        plistDict node;
        node.types.insert(QStringLiteral("k"), type);
        node.values.insert(QStringLiteral("k"), value);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QVERIFY(node.Write(out, 1));
        QCOMPARE(out.data(), lines({"\t<key>k</key>"}) + written);
    }

    // The writer encodes in blocks of characters: every kind of character must come
    // out the same at any place in a block, and a pair of surrogates that straddles
    // the writer's slices of long texts must stay one character.
    void textsEncodedAtAnyOffset_data()
    {
        QTest::addColumn<QString>("tail");
        QTest::newRow("brackets") << QStringLiteral("<x>");
        QTest::newRow("two-byte") << QStringLiteral("é");
        QTest::newRow("three-byte") << QStringLiteral("€");
        QTest::newRow("pair") << QStringLiteral("😀");
        QTest::newRow("stray byte") << codes({0xDCE9});
        // A high surrogate with no low surrogate after it, followed by 'a'.
        QTest::newRow("lone surrogate") << codes({0xD800, u'a'});
        // 0x7F and 0x01 are control characters.
        QTest::newRow("control") << codes({0x7F, 0x01});
    }
    void textsEncodedAtAnyOffset()
    {
        QFETCH(QString, tail);
        // Lengths around 8, 16, 65535 and 65536 put the tail just before, on and just after block
        // and slice edges; 200000 forces several slices.
        for (const qsizetype length : {0, 1, 3, 7, 8, 9, 15, 16, 17, 65534, 65535, 65536, 200000}) {
            const QString value = QString(length, u'a') + tail + QStringLiteral("bcdefghijklmnop");
            plistDict node;
            node.types.insert(QStringLiteral("k"), QStringLiteral("string"));
            node.values.insert(QStringLiteral("k"), value);
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            QVERIFY(node.Write(out, 1));
            // The expected text encodes the whole value in one call to BracketsToCode and
            // PlistText::encode, so any difference comes only from how the writer cuts the text
            // up.
            const QByteArray expected = lines({"\t<key>k</key>"}) + "\t<string>"
                + PlistText::encode(plistDict::BracketsToCode(value)) + "</string>\n";
            // QVERIFY2 rather than QCOMPARE, so a failure names the length instead of printing
            // strings up to 200000 characters long.
            QVERIFY2(out.data() == expected, qPrintable(QStringLiteral("at %1").arg(length)));
        }
    }

    void writeToADeviceAtAnyLevel()
    {
        plistDict node;
        node.AddArray(QStringLiteral("a"));
        // Array elements are written without key lines, one level deeper than the array.
        node.child(QStringLiteral("a"))->AppendInteger(3);
        node.child(QStringLiteral("a"))->AppendDict()->SetBoolean(QStringLiteral("b"), true);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // Level 2 puts two tabs before the key line, and each nested container adds one more.
        QVERIFY(node.Write(out, 2));
        QCOMPARE(out.data(),
                 lines({"\t\t<key>a</key>", "\t\t<array>", "\t\t\t<integer>3</integer>", "\t\t\t<dict>",
                        "\t\t\t\t<key>b</key>", "\t\t\t\t<true/>", "\t\t\t</dict>", "\t\t</array>"}));
        QBuffer closed; // not open: the write is refused and says so
        QVERIFY(!node.Write(closed, 1));
    }

    // A tab a level up to a limit, then no more: a file nested thousands deep would
    // otherwise grow with the square of its depth at every save.
    void deepNestingIsIndentedUpToALimit()
    {
        // Far deeper than the 32-tab cap checked below.
        constexpr int depth = 2000;
        const QString path = newPath();
        {
            plist p(path);
            QVERIFY(p.root->AddArray(QStringLiteral("deep")));
            plistDict *node = p.root->child(QStringLiteral("deep"));
            // Stops early if AppendArray returns null, which the QVERIFY after the loop then
            // reports.
            for (int i = 1; i < depth && node; ++i)
                node = node->AppendArray();
            QVERIFY(node);
            node->AppendInteger(7);
            p.Save();
            QVERIFY(!p.error);
        }
        const QByteArray bytes = readFile(path);
        qsizetype widest = 0;
        for (const QByteArray &line : bytes.split('\n')) {
            qsizetype tabs = 0;
            while (tabs < line.size() && line.at(tabs) == '\t')
                ++tabs;
            widest = std::max(widest, tabs);
        }
        // The cap is 32 tabs, however deep the tree goes.
        QCOMPARE(widest, qsizetype(32));
        // With at most 32 tabs, each level costs two lines of about 40 bytes, the opening and
        // closing array tags, so the whole file stays under 100 bytes per level, 200000 in all.
        QVERIFY(bytes.size() < depth * 100);

        plist back(path);
        QVERIFY(!back.error);
        plistDict *node = back.root->child(QStringLiteral("deep"));
        // Array elements are addressed by their index as a string key ("0") in GetType and
        // GetInteger, while index(0) steps into the first element.
        for (int i = 1; i < depth; ++i) {
            QCOMPARE(node->GetType(QStringLiteral("0")), QStringLiteral("array"));
            node = node->index(0);
        }
        QCOMPARE(node->GetInteger(QStringLiteral("0")), 7);
    }

    // A file cut short keeps what was read, and says so; a whole one does not.
    void aFileCutShortIsTold_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("endedEarly");
        QTest::newRow("whole") << lines({"\t</array>", "</dict>", "</plist>"}) << false;
        // A missing </plist> does not count as ending early once the root dict has closed.
        QTest::newRow("no plist closing tag") << lines({"\t</array>", "</dict>"}) << false;
        // The root dict and everything inside it are still open.
        QTest::newRow("root left open") << lines({"\t</array>"}) << true;
        QTest::newRow("array left open") << QByteArray() << true;
        // The tail has no newline, so the file ends in the middle of a value.
        QTest::newRow("cut inside a line") << QByteArray("\t\t<string>c") << true;
        QTest::newRow("value over lines left open") << lines({"\t\t<string>c", "d"}) << true;
    }
    void aFileCutShortIsTold()
    {
        QFETCH(QByteArray, tail);
        QFETCH(bool, endedEarly);
        const QString path = newPath();
        QVERIFY(writeFile(path,
                          standardHeader()
                              + lines({"\t<key>n</key>", "\t<integer>1</integer>", "\t<key>list</key>", "\t<array>",
                                       "\t\t<string>a</string>", "\t\t<string>b</string>"})
                              + tail));
        // Both reading modes must report the same truncation and keep the same entries.
        for (const plist::Reading reading : {plist::Reading::Whole, plist::Reading::OnDemand}) {
            plist p(path, QString(), reading);
            // A truncated file is not an error: what was read stays usable, and endedEarly alone
            // tells of the cut.
            QVERIFY(!p.error);
            QCOMPARE(p.endedEarly(), endedEarly);
            QCOMPARE(p.root->GetValue(QStringLiteral("n")), QStringLiteral("1"));
            QStringList list;
            p.root->GetList(QStringLiteral("list"), list, 0);
            // Only the first two strings are compared, since in the cut rows a third value "c" may
            // follow them.
            QCOMPARE(list.mid(0, 2), QStringList({"a", "b"}));
        }
    }

    void removedEntriesAreNotWritten()
    {
        const QString path = newPath();
        plist p(path);
        p.root->child(QStringLiteral("Main"))->SetInteger(QStringLiteral("x"), 1);
        p.root->SetString(QStringLiteral("keep"), QStringLiteral("k"));
        // Removing the key drops the whole Main dictionary, so neither it nor its x is written.
        p.root->Remove(QStringLiteral("Main"));
        p.Save();
        QCOMPARE(readFile(path),
                 standardHeader() + lines({"\t<key>keep</key>", "\t<string>k</string>", "</dict>", "</plist>"}));
    }

    void ownOutputReadsBackTheSame()
    {
        const QString path = newPath();
        plist p(path);
        fillSettings(p.root.get());
        plistDict *nested = p.root->child(QStringLiteral("Nested"));
        nested->SetDouble(QStringLiteral("r"), 0.1);
        nested->SetBoolean(QStringLiteral("b"), false);
        nested->SetDate(QStringLiteral("d"), QDateTime(QDate(2016, 3, 7), QTime(9, 5)));
        nested->SetData(QStringLiteral("blob"), QStringLiteral("AAECAw=="));
        nested->SetString(QStringLiteral("multi"), QStringLiteral("one\ntwo"));
        // Text that looks like an entity must read back literally, not as <kept>.
        nested->SetString(QStringLiteral("entity"), QStringLiteral("&lt;kept&gt;"));
        nested->AddArray(QStringLiteral("rows"));
        nested->child(QStringLiteral("rows"))->AppendList({"a", "b"}, 0, 1);
        nested->child(QStringLiteral("rows"))->AppendDict();
        nested->AddChild(QStringLiteral("empty"));
        // Leading tabs and spaces, CRLF, a lone CR and a trailing newline inside one value must
        // all survive the round trip.
        nested->SetString(QStringLiteral("lines"), QStringLiteral("\tone\r\n\t  two\rthree\n"));
        // A key with an ampersand and tag-like text must be escaped in its key line and read back
        // intact.
        nested->SetString(QStringLiteral("Q&A <key>"), QStringLiteral("Fish & Chips"));
        // describe renders the whole tree as text, so one comparison covers every type and
        // nesting.
        const QString before = describe(p.root.get());
        p.Save();
        const QByteArray first = readFile(path);

        plist again(path);
        QVERIFY(!again.error);
        QCOMPARE(describe(again.root.get()), before);

        // Saving again gives the same bytes.
        p.Save();
        QCOMPARE(readFile(path), first);
    }

    void saveKeepsAnEarlierError()
    {
        const QString path = newPath();
        plist p(path);
        QVERIFY(p.error); // missing file
        p.Save();
        // Save writes anyway but keeps the load error; saveErrorReason stays empty because the
        // save itself did not fail.
        QVERIFY(p.error);
        QVERIFY(p.errorMessage.endsWith(QStringLiteral(" does not exist")));
        QVERIFY(p.saveErrorReason.isEmpty());
    }

    void alternativeIsReadWhenTheFileIsMissing()
    {
        const QString alt = newPath();
        QVERIFY(writeFile(
            alt, standardHeader() + lines({"\t<key>a</key>", "\t<string>from alt</string>", "</dict>", "</plist>"})));
        const QByteArray altBytes = readFile(alt);
        const QString path = newPath();
        plist p(path, alt);
        QVERIFY(!p.error);
        // savePath stays the requested path, so the alternative is only read, never written.
        QCOMPARE(p.savePath, path);
        QCOMPARE(p.root->GetString(QStringLiteral("a")), QStringLiteral("from alt"));
        p.root->SetString(QStringLiteral("a"), QStringLiteral("changed"));
        p.Save();
        QCOMPARE(readFile(alt), altBytes);
        QCOMPARE(plist(path).root->GetString(QStringLiteral("a")), QStringLiteral("changed"));

        plist neither(newPath(), m_dir.filePath(QStringLiteral("no-alt.plist")));
        // When both are missing, the message names the alternative path as given, not the
        // requested one.
        QCOMPARE(neither.errorMessage,
                 m_dir.filePath(QStringLiteral("no-alt.plist")) + QStringLiteral(" does not exist"));
    }

    void saveThatCannotOpenLeavesNothingBehind()
    {
        QStringList shown;
        const QString path = m_dir.filePath(QStringLiteral("no/such/folder/x.plist"));
        plist p(path);
        p.errorDisplay = [&shown](const QString &m) { shown.append(m); };
        // Clears the flag left by the missing file, so the error checked below can only come from
        // Save.
        p.error = false;
        // With debug set, the message is expected to reach errorDisplay exactly once.
        p.debug = true;
        p.Save();
        QVERIFY(p.error);
        QCOMPARE(p.errorMessage, QStringLiteral("Could not open file for saving"));
        QVERIFY(!p.saveErrorReason.isEmpty());
        QCOMPARE(shown, QStringList{QStringLiteral("Could not open file for saving")});
        // The missing parent folders are not created, so a failed save leaves nothing on disk.
        QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
    }

#ifdef Q_OS_UNIX
    void saveThatRunsOutOfSpaceKeepsTheOldFile()
    {
        // A file-size limit makes the write fail part-way, as a full disk would.
        const QString path = newPath();
        {
            plist p(path);
            fillSettings(p.root.get());
            p.Save();
            // A first save to a new path keeps the missing-file error, as saveKeepsAnEarlierError
            // shows, so that message is accepted here.
            QVERIFY(!p.error || p.errorMessage.endsWith(QStringLiteral("does not exist")));
        }
        const QByteArray before = readFile(path);
        plist p(path);
        QVERIFY(!p.error);
        // 64 KiB of text, so the next file cannot fit under the 16 KiB limit set below.
        p.root->SetString(QStringLiteral("Big"), QString(64 * 1024, u'x'));

        rlimit old{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        // Without ignoring SIGXFSZ, writing past the limit would kill the test process instead of
        // failing the write.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // A soft limit of 16384 bytes; the hard limit stays as it was, so the old value can be
        // restored.
        small.rlim_cur = 16 * 1024;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        p.Save();
        // The limit and handler are restored before any check, so a failing QVERIFY cannot return
        // while the limit is still lowered.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(p.error);
        QCOMPARE(p.errorMessage, QStringLiteral("Could not open file for saving"));
        QVERIFY(!p.saveErrorReason.isEmpty());
        QCOMPARE(readFile(path), before);
        // filter keeps every name containing the file's name, so a partial copy written beside it
        // under a longer name would show up here.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QFileInfo(path).fileName()),
                 QStringList{QFileInfo(path).fileName()}); // no half-written file beside it
    }
#endif

    void binaryFileRoundTrip()
    {
        const QString path = newPath();
        QVERIFY(writeFile(path, binaryFixture()));
        const QString temp = path + QStringLiteral(" temp");
        // A stale copy at the temp path, which loading must replace.
        QVERIFY(writeFile(temp, "left over from an earlier run"));

        plist p(path);
        QVERIFY2(!p.error, qPrintable(p.errorMessage));
        QVERIFY(p.isBinary);
        QCOMPARE(p.org, QFileInfo(path).absoluteFilePath());
        // For a binary file, savePath is the absolute original path plus " temp", where loading
        // writes an XML copy, while org keeps the original.
        QCOMPARE(p.savePath, QFileInfo(path).absoluteFilePath() + QStringLiteral(" temp"));
        QCOMPARE(describe(p.root.get()), QStringLiteral("{a:string=x,n:integer=1}"));
        QVERIFY(readFile(temp).startsWith("<?xml")); // the XML copy beside it

        p.root->SetString(QStringLiteral("a"), QStringLiteral("changed"));
        p.Save();
        QVERIFY(!p.error);
        // Save converts back and writes binary to the original path; the XML copy beside it stays.
        QVERIFY(BinaryPlist::looksBinary(readFile(path)));
        QVERIFY(QFile::exists(temp));
        {
            plist reread(path);
            QVERIFY(reread.isBinary);
            QCOMPARE(describe(reread.root.get()), QStringLiteral("{a:string=changed,n:integer=1}"));
            reread.Cleanup();
        }
        // After Save(true) the temp copy is gone and the original is still binary.
        p.Save(true);
        QVERIFY(!QFile::exists(temp));
        QVERIFY(BinaryPlist::looksBinary(readFile(path)));
    }

    void emptyBinaryDictionaryLoads()
    {
        const QString path = newPath();
        QByteArray bin;
        // A bare XML text with no header or DOCTYPE converts too.
        QVERIFY(BinaryPlist::fromXml("<plist version=\"1.0\"><dict/></plist>", bin));
        QVERIFY(writeFile(path, bin));
        plist p(path);
        QVERIFY2(!p.error, qPrintable(p.errorMessage));
        QCOMPARE(p.root->count(), 0);
        p.root->SetInteger(QStringLiteral("n"), 2);
        p.Save(true);
        QCOMPARE(plist(path).root->GetInteger(QStringLiteral("n")), 2);
    }

    void unreadableBinaryIsReportedAndKept()
    {
        const QString path = newPath();
        // The text starts like a binary plist but is not one.
        const QByteArray junk = "bplist00 this is not really one";
        QVERIFY(writeFile(path, junk));
        plist p(path);
        QVERIFY(p.error);
        QCOMPARE(p.errorMessage,
                 QStringLiteral("Could not convert ") + QFileInfo(path).absoluteFilePath() + QStringLiteral(" to XML"));
        QVERIFY(p.isBinary);
        QCOMPARE(p.root->count(), 0);
        // No XML copy is left at savePath, and the original bytes stay as they were.
        QVERIFY(!QFile::exists(p.savePath));
        QCOMPARE(readFile(path), junk);
    }

    // A binary file holding what the XML form would change is refused, naming the value
    // by its key path; nothing is written beside it, and a copy left there by an earlier
    // run stays as it was.
    void binaryValuesXmlCannotHoldAreRefused_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("reason");
        QTest::newRow("UID") << "keyed-archive.bplist"
                             << "The value at $objects > 1 > $class is a UID (as keyed archives hold), which an XML "
                                "property list cannot hold.";
        QTest::newRow("fractions of a second")
            << "fractional-date.bplist"
            << "The date at Log > 0 > When holds fractions of a second, which an XML property list cannot hold.";
        QTest::newRow("fractions of a second before 2001")
            << "date-before-2001.bplist"
            << "The date at When holds fractions of a second, which an XML property list cannot hold.";
        QTest::newRow("fractions below what libplist keeps")
            << "tiny-fraction-date.bplist"
            << "The date at When holds fractions of a second, which an XML property list cannot hold.";
        QTest::newRow("NUL in a text libplist would cut")
            << "nul-in-text.bplist" << "The text at Names > 1 holds a NUL character, which libplist cannot keep.";
        QTest::newRow("top-level array") << "top-level-array.bplist"
                                         << "Its top-level value is an array, not a dictionary.";
    }
    void binaryValuesXmlCannotHoldAreRefused()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, reason);
        // FOREIGN_FIXTURES names the folder that holds the binary fixture files.
        const QByteArray bytes = readFile(QStringLiteral(FOREIGN_FIXTURES "/") + fixture);
        QVERIFY(BinaryPlist::looksBinary(bytes));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("AppData.plist"));
        QVERIFY(writeFile(path, bytes));
        // Runs twice, the second time with a copy already at the temp path, to show that loading
        // neither creates nor removes files in either case.
        for (const bool earlierCopy : {false, true}) {
            if (earlierCopy)
                QVERIFY(writeFile(path + QStringLiteral(" temp"), "left by an earlier run"));
            const QStringList before = QDir(dir.path()).entryList(QDir::Files);
            plist p(path);
            QVERIFY(p.isBinary);
            QVERIFY(p.unreadable());
            QCOMPARE(p.errorMessage,
                     QStringLiteral("Could not convert ") + QFileInfo(path).absoluteFilePath() + QStringLiteral(" to XML"));
            // readErrorReason holds the detail, while errorMessage gives the same text for every
            // fixture.
            QCOMPARE(p.readErrorReason, reason);
            QCOMPARE(p.root->count(), 0);
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
            QCOMPARE(readFile(path), bytes);
        }
        // The earlier copy was neither overwritten nor removed by the refused load.
        QCOMPARE(readFile(path + QStringLiteral(" temp")), QByteArray("left by an earlier run"));
    }

    void failedConversionToBinaryKeepsTheOriginal()
    {
        const QString path = newPath();
        QVERIFY(writeFile(path, binaryFixture()));
        plist p(path);
        QVERIFY(!p.error);
        // libplist cannot store a text holding a NUL, so the conversion is refused.
        p.root->SetString(QStringLiteral("a"), QStringLiteral("fish ") + QChar(0) + QStringLiteral(" chips"));
        p.Save(true);
        QVERIFY(p.error);
        // The message names savePath, the temp copy, not the original binary file.
        QCOMPARE(p.errorMessage, QStringLiteral("Could not convert ") + p.savePath + QStringLiteral(" to binary"));
        QVERIFY(!p.saveErrorReason.isEmpty());
        // The original binary bytes are untouched after the failed conversion.
        QCOMPARE(readFile(path), binaryFixture());
    }

    void aPathThatCannotBeOpenedSaysWhy()
    {
        QTemporaryDir dir;
        // The path names a folder, which exists but cannot be opened as a file.
        plist p(dir.path());
        QVERIFY(p.unreadable());
        QCOMPARE(p.errorMessage, QStringLiteral("Not a plist file"));
        // The reason starts with a fixed phrase; what follows varies, so only the prefix is
        // checked.
        QVERIFY2(p.readErrorReason.startsWith(QStringLiteral("It cannot be opened: ")), qPrintable(p.readErrorReason));
    }

    void notAPlistFileIsNotOverwrittenByLoading()
    {
        const QString path = newPath();
        const QByteArray text = "just some text\nwith no dictionary\n";
        QVERIFY(writeFile(path, text));
        plist p(path);
        QCOMPARE(p.errorMessage, QStringLiteral("Not a plist file"));
        // Plain text is not taken for a binary file, and loading it writes nothing back.
        QVERIFY(!p.isBinary);
        QCOMPARE(readFile(path), text);
    }
};

// Runs every private slot without a GUI application; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPlistFile)
#include "tst_PlistFile.moc"

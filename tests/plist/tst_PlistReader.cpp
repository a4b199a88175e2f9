// Reading property-list files into trees, including input the reader was not made for.
#include "PlistTestSupport.h"

#include "plist/BinaryPlist.h"
#include "plist/PlistReader.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <utility>

// Each private slot is run by QtTest as a test, and a slot ending in _data supplies the named rows
// that its partner slot fetches with QFETCH, one run per row; the private helpers build input
// texts and are not run as tests.
class TestPlistReader : public QObject
{
    Q_OBJECT

private:
    // One temporary directory for the whole object; load() reuses the name in.plist, so each call
    // overwrites the previous input, and the directory with all files goes away when the test
    // object is destroyed.
    QTemporaryDir m_dir;

    // Writes text to in.plist and opens it; it returns null only when the write fails, while a
    // file the reader refuses still comes back as an object with its error fields set, which is
    // why callers check both.
    std::unique_ptr<ExposedFile> load(const QByteArray &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("in.plist"));
        if (!writeFile(path, text))
            return nullptr;
        return std::make_unique<ExposedFile>(path);
    }
    static QByteArray wrap(const QByteArray &body) { return standardHeader() + body + "</dict>\n</plist>\n"; }

    // Records as a settings file that has grown holds them: count dictionaries of
    // every kind of one-line value, at the given indentation.
    static QByteArray records(int count, int level, const QByteArray &lineEnd = "\n", bool withData = true)
    {
        // Each record's own lines sit at level tabs and its entries one tab deeper; records(2, 2)
        // gives two dictionaries opened by "\t\t<dict>".
        const QByteArray tabs(level, '\t');
        QByteArray out;
        for (int i = 0; i < count; ++i) {
            const QByteArray n = QByteArray::number(i);
            out += tabs + "<dict>" + lineEnd;
            out += tabs + "\t<key>Entry</key>" + lineEnd + tabs + "\t<integer>" + n + "</integer>" + lineEnd;
            // Alternates by parity: record 0 gets <false/>, record 3 gets <true/>.
            out += tabs + "\t<key>Done</key>" + lineEnd + tabs + (i % 2 ? "\t<true/>" : "\t<false/>") + lineEnd;
            // The note mixes escaped entities with a two-byte UTF-8 sequence, so each record
            // exercises entity decoding and non-ASCII text; record 5 reads "group 5 <ok> &
            // checked" plus that character.
            out += tabs + "\t<key>Note</key>" + lineEnd + tabs + "\t<string>group " + n
                + " &lt;ok&gt; &amp; checked \xc3\xa9</string>" + lineEnd;
            // withData false leaves out the one-line data entry, which the binary-file row relies
            // on to keep its records plain.
            if (withData)
                out += tabs + "\t<key>Raw</key>" + lineEnd + tabs + "\t<data>AgEwMUFC</data>" + lineEnd;
            // Self-closing empty string and array, so each record also holds values without a
            // closing tag.
            out += tabs + "\t<key>Empty</key>" + lineEnd + tabs + "\t<string/>" + lineEnd;
            out += tabs + "\t<key>None</key>" + lineEnd + tabs + "\t<array/>" + lineEnd;
            out += tabs + "</dict>" + lineEnd;
        }
        return out;
    }
    // A file whose root holds a short entry, then History: an array of records, then
    // a last entry; middle goes just before History's closing line.
    static QByteArray grown(const QByteArray &middle = {}, int count = 200, const QByteArray &lineEnd = "\n")
    {
        // lineEnd is used for every line of the body, but the last two lines always end in "\n";
        // middle lands after the records and before History's "\t</array>", letting a row plant
        // one odd line inside the large array.
        return standardHeader() + "\t<key>Top</key>" + lineEnd + "\t<integer>10</integer>" + lineEnd
            + "\t<key>History</key>" + lineEnd + "\t<array>" + lineEnd + records(count, 2, lineEnd) + middle
            + "\t</array>" + lineEnd + "\t<key>Last</key>" + lineEnd + "\t<string>end</string>" + lineEnd
            + "</dict>\n</plist>\n";
    }

private slots:
    void body_data()
    {
        // tree is the describe() form: a dictionary as {key:type=value,...}, an array as
        // [index:type=value,...], with line breaks shown as \n and tabs left raw.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("tree");

        QTest::newRow("scalars") << QByteArray("\t<key>Top</key>\n\t<integer>120</integer>\n"
                                               "\t<key>r</key>\n\t<real>-1.5</real>\n"
                                               "\t<key>t</key>\n\t<true/>\n\t<key>f</key>\n\t<false/>\n"
                                               "\t<key>d</key>\n\t<date>2016-03-07T09:05:00Z</date>\n")
                                 << "{Top:integer=120,r:real=-1.5,t:boolean=true,f:boolean=false,"
                                    "d:date=2016-03-07T09:05:00Z}";
        // Entity names match in any case (&GT;), and decimal and hexadecimal character references
        // decode too.
        QTest::newRow("entities and character references decoded")
            << QByteArray("\t<key>s</key>\n\t<string>a &lt;b&GT; &amp; &#38;&#x41; &quot;&apos;</string>\n")
            << "{s:string=a <b> & &A \"'}";
        // Text after an ampersand that forms no complete known reference is copied unchanged,
        // including &amp without its semicolon.
        QTest::newRow("an ampersand that begins no reference stays")
            << QByteArray("\t<key>s</key>\n\t<string>Fish & Chips &bogus; &#xZ; &amp</string>\n")
            << "{s:string=Fish & Chips &bogus; &#xZ; &amp}";
        // One pass only: "&amp;lt;" gives "&lt;", not "<".
        QTest::newRow("decoded once") << QByteArray("\t<key>s</key>\n\t<string>&amp;lt; &amp;amp;</string>\n")
                                      << "{s:string=&lt; &amp;}";
        QTest::newRow("key and value on one line")
            << QByteArray("\t<key>a</key><string>x</string>\n\t<key>b</key><integer>2</integer>\n")
            << "{a:string=x,b:integer=2}";
        // An explicitly empty string must not swallow the following key.
        QTest::newRow("empty string") << QByteArray(
            "\t<key>s</key>\n\t<string></string>\n\t<key>n</key>\n\t<integer>1</integer>\n")
                                      << "{s:string=,n:integer=1}";
        QTest::newRow("self-closing string is empty")
            << QByteArray("\t<key>s</key>\n\t<string/>\n\t<key>n</key>\n\t<integer>1</integer>\n")
            << "{s:string=,n:integer=1}";
        QTest::newRow("empty containers, reading goes on") << QByteArray(
            "\t<key>d</key>\n\t<dict/>\n\t<key>a</key>\n\t<array/>\n\t<key>n</key>\n\t<integer>1</integer>\n")
                                                           << "{d:dict{},a:array[],n:integer=1}";
        QTest::newRow("array of two strings")
            << QByteArray("\t<key>L</key>\n\t<array>\n\t\t<string>a</string>\n\t\t<string>b</string>\n\t</array>\n")
            << "{L:array[0:string=a,1:string=b]}";
        // The blank line inside the array uses index 1, so b is element 2; arrayWithAGap and
        // getListKeepsTheElementsPastAGap test what follows from that gap.
        QTest::newRow("blank line takes a number")
            << QByteArray("\t<key>L</key>\n\t<array>\n\t\t<string>a</string>\n\n\t\t<string>b</string>\n\t</array>\n")
            << "{L:array[0:string=a,2:string=b]}";
        // After the nested containers close, reading goes back to the root, which is why "after"
        // lands at the top level.
        QTest::newRow("nesting") << QByteArray("\t<key>L</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>k</key>\n"
                                               "\t\t\t<array>\n\t\t\t\t<integer>1</integer>\n\t\t\t</array>\n"
                                               "\t\t</dict>\n\t\t<dict/>\n\t\t<string>z</string>\n\t</array>\n"
                                               "\t<key>after</key>\n\t<true/>\n")
                                 << "{L:array[0:dict{k:array[0:integer=1]},1:dict{},2:string=z],after:boolean=true}";
        // The data lines are joined with their indentation and line breaks dropped, giving
        // AAECAwQFBgc=.
        QTest::newRow("data over three lines")
            << QByteArray("\t<key>b</key>\n\t<data>\n\tAAECAwQF\n\tBgc=\n\t</data>\n") << "{b:data=AAECAwQFBgc=}";
        QTest::newRow("data on one line") << QByteArray("\t<key>b</key>\n\t<data>AAEC</data>\n") << "{b:data=AAEC}";
        // Unlike data, a string over lines keeps its breaks and each line's leading blanks
        // exactly.
        QTest::newRow("string over lines") << QByteArray(
            "\t<key>s</key>\n\t<string>one\n  two\n\tthree</string>\n\t<key>n</key>\n\t<integer>1</integer>\n")
                                           << "{s:string=one\\n  two\\n\tthree,n:integer=1}";
        QTest::newRow("blank lines inside a value keep their breaks")
            << QByteArray("\t<key>s</key>\n\t<string>one\n\n\t\t\ntwo</string>\n") << "{s:string=one\\n\\n\t\t\\ntwo}";
        // With the closing tag on a line of its own, the value ends with the last line break.
        QTest::newRow("closing tag alone")
            << QByteArray("\t<key>s</key>\n\t<string>one\ntwo\n</string>\n") << "{s:string=one\\ntwo\\n}";
        // An element name the reader does not know becomes the type as spelled, so STRING is kept
        // apart from string.
        QTest::newRow("unknown element kept as a type")
            << QByteArray("\t<key>u</key>\n\t<uid>7</uid>\n\t<key>S</key>\n\t<STRING>up</STRING>\n")
            << "{u:uid=7,S:STRING=up}";
        // Structure and boolean tags are recognised in any case, yet the type names stored keep
        // the spelling written (ARRAY, String).
        QTest::newRow("tag names ignore case")
            << QByteArray("\t<KEY>k</KEY>\n\t<TRUE/>\n\t<Key>a</Key>\n\t<ARRAY>\n\t\t<String>x</String>\n\t</Array>\n")
            << "{k:boolean=true,a:ARRAY[0:String=x]}";
        // A lone CR ends a line just as LF and CR LF do.
        QTest::newRow("CR line ends") << QByteArray("\t<key>a</key>\r\t<string>x</string>\r") << "{a:string=x}";
        QTest::newRow("CR LF line ends") << QByteArray("\t<key>a</key>\r\n\t<string>x</string>\r\n") << "{a:string=x}";
        // A line of control characters and a line of tabs carry no element and are skipped.
        QTest::newRow("control characters only")
            << QByteArray("\x01\x02\t\x1f\n\t<key>a</key>\n\t\t\t\n\t<string>x</string>\n") << "{a:string=x}";
        QTest::newRow("text without tags is ignored")
            << QByteArray("junk\n\t<key>a</key>\n\t<string>x</string>\n") << "{a:string=x}";
        // The NUL byte stays in the value; describe shows it as \0.
        QTest::newRow("NUL inside a value") << QByteArray("\t<key>a</key>\n\t<string>x") + '\0' + "y</string>\n"
                                            << "{a:string=x\\0y}";
        // The byte 0xFF that is not valid UTF-8 comes through as the code unit 0xDCFF, which is
        // 0xDC00 plus the byte value, rather than being dropped.
        QTest::newRow("not UTF-8") << QByteArray("\t<key>a</key>\n\t<string>x\xffy</string>\n")
                                   << QStringLiteral("{a:string=x") + QChar(0xDCFF) + QStringLiteral("y}");
        // The second "a" replaces the first value in place, so a stays ahead of b and now holds a
        // dictionary.
        QTest::newRow("repeated key: last wins in place")
            << QByteArray("\t<key>a</key>\n\t<string>x</string>\n\t<key>b</key>\n\t<true/>\n"
                          "\t<key>a</key>\n\t<dict>\n\t\t<key>k</key>\n\t\t<string>v</string>\n\t</dict>\n")
            << "{a:dict{k:string=v},b:boolean=true}";
    }
    void body()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, tree);
        const auto p = load(wrap(body));
        QVERIFY(p);
        // The message is shown when the read failed, so a failing row says why.
        QVERIFY2(!p->error, qPrintable(p->errorMessage));
        QCOMPARE(describe(p->root.get()), tree);
    }

    // Standard XML, as the converter gives a binary file's texts: keys and values are
    // decoded, each reference once.
    void standardXmlTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("value");
        // Every reference decodes once, in values and in keys alike.
        QTest::newRow("entities") << QByteArray("a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;") << "a <b> & \"c\" 'd'";
        QTest::newRow("decoded once") << QByteArray("&amp;lt; &amp;amp;") << "&lt; &amp;";
        // Hexadecimal references above the 16-bit range give a surrogate pair, here U+1F600.
        QTest::newRow("character references")
            << QByteArray("one&#10;two&#13;&#x41;&#x1F600;") << QStringLiteral("one\ntwo\rA\U0001F600");
        // Zero, a lone surrogate, 1114112 (one past the highest code point 1114111) and a negative
        // number are not valid characters, so each is left as written.
        QTest::newRow("not references") << QByteArray("& &bogus; &#; &#x; &#0; &#xD800; &#1114112; &#-1; &lt")
                                        << "& &bogus; &#; &#x; &#0; &#xD800; &#1114112; &#-1; &lt";
    }
    void standardXmlTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, value);
        // The stream starts inside the root dictionary and ends with the "</dict>" that closes it;
        // the key itself carries entities, so key decoding is checked in the same run.
        PlistLineReader stream("\t<key>k &amp; &lt;k&gt;</key>\n\t<string>" + text + "</string>\n</dict>\n",
                               PlistText::Form::Xml);
        plistDict node;
        // The same Load form as in loadOnANodeReplacesItsContents, with the third argument false
        // where that array load passes true.
        node.Load(&stream, QStringLiteral("root"), false, nullptr, nullptr, true);
        QCOMPARE(node.types.size(), 1);
        // types and values are keyed by the decoded key, so the value is found under "k & <k>".
        QCOMPARE(node.types.keyAt(0), QStringLiteral("k & <k>"));
        QCOMPARE(node.values.value(node.types.keyAt(0)), value);
    }

    // Layouts other tools write: indentation by spaces, comments, CDATA, texts over
    // several lines. Each reads as an XML reader reads it, texts exactly as they stand
    // between their tags.
    void layoutsOfOtherTools_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("tree");

        QTest::newRow("indented with spaces")
            << QByteArray("  <key>a</key>\n  <integer>1</integer>\n  <key>L</key>\n  <array>\n"
                          "    <string>x</string>\n    <dict>\n      <key>k</key>\n      <true/>\n    </dict>\n"
                          "  </array>\n  <key>z</key>\n  <string>end</string>\n")
            << "{a:integer=1,L:array[0:string=x,1:dict{k:boolean=true}],z:string=end}";
        // Indentation is not required to agree from one pair to the next.
        QTest::newRow("one pair indented with spaces among tabs")
            << QByteArray("\t<key>A</key>\n\t<integer>1</integer>\n  <key>B</key>\n  <integer>2</integer>\n"
                          "\t<key>C</key>\n\t<integer>3</integer>\n")
            << "{A:integer=1,B:integer=2,C:integer=3}";
        // Comments are dropped wherever they stand: between key and value, on an element's line,
        // and over two lines even when they hold "<dict>".
        QTest::newRow("comments take no place")
            << QByteArray("\t<!-- c -->\n\t<key>A</key>\n\t<!-- between key and value -->\n\t<string>x</string>\n"
                          "\t<key>L</key>\n\t<array>\n\t\t<!-- one -->\n\t\t<string>a</string>\n"
                          "\t\t<!-- two\n\t\tlines <dict> -->\n\t\t<string>b</string> <!-- after -->\n\t</array>\n"
                          "\t<key>B</key><!-- --><true/>\n")
            << "{A:string=x,L:array[0:string=a,1:string=b],B:boolean=true}";
        // Comment parts inside a text are cut out and the pieces joined, over line breaks too.
        QTest::newRow("comment inside a text")
            << QByteArray("\t<key>s</key>\n\t<string>a<!-- c -->b<!-- over\nlines -->c</string>\n") << "{s:string=abc}";
        // CDATA content is taken literally: no entity decoding and no tag recognition.
        QTest::newRow("CDATA in a value, not decoded")
            << QByteArray("\t<key>s</key>\n\t<string><![CDATA[a<b && c>d &amp;]]></string>\n")
            << "{s:string=a<b && c>d &amp;}";
        QTest::newRow("CDATA in a key") << QByteArray("\t<key><![CDATA[<k>]]></key>\n\t<string>v</string>\n")
                                        << "{<k>:string=v}";
        // A CDATA section may hold a line break and "</string>"; the entity before it still
        // decodes and the CDATA part does not.
        QTest::newRow("CDATA among text, over lines")
            << QByteArray("\t<key>s</key>\n\t<string>x &amp; <![CDATA[<one>\n</string>]]> y</string>\n")
            << "{s:string=x & <one>\\n</string> y}";
        QTest::newRow("text over lines as it stands")
            << QByteArray("\t<key>s</key>\n\t<string>line1\n\tline2\n  line3\n</string>\n\t<key>n</key>\n"
                          "\t<integer>1</integer>\n")
            << "{s:string=line1\\n\tline2\\n  line3\\n,n:integer=1}";
        // Inside a value each line break keeps its own form, CR LF and lone CR alike.
        QTest::newRow("CR LF and CR line breaks kept")
            << QByteArray("\t<key>s</key>\r\n\t<string>a\r\nb\rc</string>\r\n") << "{s:string=a\\r\\nb\\rc}";
        QTest::newRow("key over lines") << QByteArray("\t<key>two\nlines</key>\n\t<true/>\n")
                                        << "{two\nlines:boolean=true}"; // keys are shown as they are
        // Open-and-close forms count as empty containers and reading continues with n.
        QTest::newRow("empty containers written open and closed")
            << QByteArray("\t<key>d</key>\n\t<dict></dict>\n\t<key>a</key>\n\t<array>\n\t</array>\n\t<key>n</key>\n"
                          "\t<integer>1</integer>\n")
            << "{d:dict{},a:array[],n:integer=1}";
        // Each element on a shared line takes the next index; <dict/> next to <true/> is allowed,
        // while two containers on one line are refused in the rows below.
        QTest::newRow("array elements sharing a line")
            << QByteArray("\t<key>L</key>\n\t<array>\n\t\t<string>a</string><string>b</string>\n"
                          "\t\t<dict/><true/>\n\t</array>\n")
            << "{L:array[0:string=a,1:string=b,2:dict{},3:boolean=true]}";
        QTest::newRow("data over lines indented with spaces")
            << QByteArray("  <key>b</key>\n  <data>\n    AAEC\n    AwQ=\n  </data>\n") << "{b:data=AAECAwQ=}";
        // Blanks before the closing bracket of a tag are accepted.
        QTest::newRow("blanks inside tags")
            << QByteArray("\t<key >a</key >\n\t<string >x</string >\n\t<key>b</key>\n\t<true />\n")
            << "{a:string=x,b:boolean=true}";
    }
    void layoutsOfOtherTools()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, tree);
        const auto p = load(wrap(body));
        QVERIFY(p);
        QVERIFY2(!p->error, qPrintable(p->errorText()));
        QCOMPARE(describe(p->root.get()), tree);
    }

    // Input that breaks the line layout is refused as a whole, with the line and what
    // was found there, rather than read as something else; read on demand too.
    void brokenLayoutIsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        const QByteArray head = standardHeader(); // the root's "<dict>" is line 4

        // An opening container must end its line.
        QTest::newRow("dict with more on its line")
            << wrap("\t<key>a</key>\n\t<dict><key>b</key><string>y</string>\n\t</dict>\n")
            << "Line 6: \"<key>\" follows the opening \"<dict>\" on its line; an opening \"<dict>\" or \"<array>\" "
               "must be the last element on its line.";
        QTest::newRow("closing tag after a closing tag")
            << head + "\t<key>a</key>\n\t<string>x</string></dict>\n</plist>\n"
            << "Line 6: \"</dict>\" follows \"</string>\" on its line; a closing \"</dict>\" or \"</array>\" must "
               "start its line.";
        QTest::newRow("closing tag after a boolean")
            << wrap("\t<key>a</key>\n\t<array>\n\t\t<true/></array>\n")
            << "Line 7: \"</array>\" follows \"<true/>\" on its line; a closing \"</dict>\" or \"</array>\" must "
               "start its line.";
        // Self-closing containers count too: only one dictionary or array per line.
        QTest::newRow("two containers on a line")
            << wrap("\t<key>a</key><dict/><key>b</key><array/>\n")
            << "Line 5: \"<array/>\" is a second dictionary or array on the line, after \"<dict/>\"; each must have "
               "a line of its own.";
        // A closing tag followed by an opening one on one line counts as two containers.
        QTest::newRow("closing and opening on a line")
            << wrap("\t<key>a</key>\n\t<array>\n\t\t<dict>\n\t\t</dict><dict>\n\t\t</dict>\n\t</array>\n")
            << "Line 8: \"<dict>\" is a second dictionary or array on the line, after \"</dict>\"; each must have "
               "a line of its own.";
        QTest::newRow("attributes") << wrap("\t<key>a</key>\n\t<string id=\"1\">x</string>\n")
                                    << "Line 6: \"<string id=\"1\">\" has attributes; the elements of a property list "
                                       "have none.";
        QTest::newRow("closing tag never comes")
            << wrap("\t<key>a</key>\n\t<string>x\n\t<key>b</key>\n\t<string>y</string>\n")
            << "Line 7: \"<key>\" where the closing tag \"</string>\" of the \"<string>\" from line 6 was due.";
        // A mismatched closing tag on the same line reports the opening's line, here also 6.
        QTest::newRow("another closing tag")
            << wrap("\t<key>a</key>\n\t<integer>1</string>\n")
            << "Line 6: \"</string>\" where the closing tag \"</integer>\" of the \"<integer>\" from line 6 was due.";
        QTest::newRow("key never closes") << wrap("\t<key>a\n\t<string>y</string>\n")
                                          << "Line 6: \"<string>\" where the closing tag \"</key>\" of the key from "
                                             "line 5 was due.";
        QTest::newRow("key without a value")
            << wrap("\t<key>a</key>\n\t<key>b</key>\n\t<string>y</string>\n")
            << "Line 6: the key \"a\" from line 5 has no value before \"<key>\".";
        QTest::newRow("last key without a value") << wrap("\t<key>a</key>\n")
                                                  << "Line 6: the key \"a\" from line 5 has no value before \"</dict>\".";
        QTest::newRow("value without a key")
            << wrap("\t<string>y</string>\n")
            << "Line 5: \"<string>\" stands in a dictionary without a \"<key>\" before it.";
        QTest::newRow("key in an array")
            << wrap("\t<key>L</key>\n\t<array>\n\t\t<key>b</key>\n\t</array>\n")
            << "Line 7: \"<key>\" stands in the array opened on line 6, whose elements have no keys.";
        QTest::newRow("tag cut at the line end") << wrap("\t<key>a</key>\n\t<string\n\t>x</string>\n")
                                                 << "Line 6: \"<string\" does not end on its line.";
        // A closing tag for another kind of container reports the line where the open dictionary
        // began.
        QTest::newRow("closing tag of another container")
            << wrap("\t<key>a</key>\n\t<string>x</string>\n\t</array>\n")
            << "Line 7: \"</array>\" where the dictionary opened on line 4 must close with \"</dict>\".";
        QTest::newRow("stray closing tag")
            << wrap("\t<key>a</key>\n\t</string>\n")
            << "Line 6: \"</string>\" closes nothing that is open; the dictionary opened on line 4 closes with "
               "\"</dict>\".";
        QTest::newRow("processing instruction") << wrap("\t<key>a</key>\n\t<?pi x?>\n")
                                                << "Line 6: \"<?pi x?>\" is not an element of a property list.";
        // CDATA is accepted only inside a text, as the layout rows above show.
        QTest::newRow("CDATA outside a text") << wrap("\t<key>a</key>\n\t<![CDATA[x]]>\n")
                                              << "Line 6: \"<![CDATA[x]]>\" is not an element of a property list.";
        QTest::newRow("top-level dict indented by spaces")
            << QByteArray("<plist>\n  <dict>\n\t<key>a</key>\n<dict>\n</dict>\n  </dict>\n</plist>\n")
            << "Line 2: the top-level \"<dict>\" must stand alone at the start of its line, but the line is "
               "\"  <dict>\".";
        // The top-level value must be a dictionary, even when one stands inside the array.
        QTest::newRow("top-level array holding a dict")
            << QByteArray("<plist>\n<array>\n<dict>\n<key>a</key>\n<true/>\n</dict>\n</array>\n</plist>\n")
            << "Line 2: \"<array>\" stands before the top-level dictionary; the top-level value must be a "
               "dictionary opened by a line \"<dict>\".";
        // Without any "<dict>" line the reason carries no line number.
        QTest::newRow("no dict at all") << QByteArray("just text\n")
                                        << "No line \"<dict>\" opens a dictionary at the top level.";
    }
    void brokenLayoutIsRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        // A fresh directory, so the end of the test can show that refusing writes no other file
        // there.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("refused.plist"));
        QVERIFY(writeFile(path, text));
        // Set to zero for both readings and put back after the loop, so later tests see the
        // original value.
        const qsizetype deferMinimum = std::exchange(PlistReader::deferMinimum, 0);
        // Each broken text must be refused with the same reason whether read whole or on demand.
        for (const plist::Reading reading : {plist::Reading::Whole, plist::Reading::OnDemand}) {
            plist p(path, {}, reading);
            QVERIFY(p.error);
            QVERIFY(p.unreadable());
            QCOMPARE(p.errorMessage, QStringLiteral("Not a plist file"));
            QCOMPARE(p.readErrorReason, reason);
            // errorText() joins errorMessage and the reason with ". ".
            QCOMPARE(p.errorText(), QStringLiteral("Not a plist file. ") + reason);
            // A refused file leaves an empty root that is not tied to the file.
            QCOMPARE(p.root->count(), 0);
            QVERIFY(p.root->file() == nullptr);
        }
        PlistReader::deferMinimum = deferMinimum;
        // The refused file is left byte for byte as it was.
        QCOMPARE(readFile(path), text);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("refused.plist")});
    }

    // plistlib and libplist write an empty top-level dictionary as "<dict/>".
    void emptyTopLevelDictionary()
    {
        const QString path = m_dir.filePath(QStringLiteral("empty.plist"));
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
        QVERIFY(writeFile(path, head + "<dict/>\n</plist>\n"));
        plist p(path);
        QVERIFY2(!p.error, qPrintable(p.errorText()));
        QCOMPARE(p.root->count(), 0);
        // Saving after an edit writes the dictionary open and closed, with tab indentation, while
        // the header lines before it stay as written.
        p.root->SetInteger(QStringLiteral("n"), 1);
        p.Save();
        QCOMPARE(readFile(path), head + "<dict>\n\t<key>n</key>\n\t<integer>1</integer>\n</dict>\n</plist>\n");
    }

    void headerIsEverythingUpToTheDictLine()
    {
        // The header holds a comment line between the declaration and <plist>, and must still be
        // kept line for line.
        const auto p = load("<?xml version=\"1.0\"?>\n<!-- note -->\n<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>a</key>\n\t<string>x</string>\n</dict>\n</plist>\n");
        QVERIFY(!p->error);
        // headers starts with an empty entry and then holds each line up to and including the root
        // "<dict>" line.
        QCOMPARE(p->headers,
                 QStringList({"", "<?xml version=\"1.0\"?>", "<!-- note -->", "<plist version=\"1.0\">", "<dict>"}));
        QCOMPARE(p->root->name, QStringLiteral("root"));
        QVERIFY(p->root->file() == p.get());

        // A file that begins with "<dict>" has a header of only the empty entry and that line.
        const auto first = load("<dict>\n\t<key>a</key>\n\t<string>x</string>\n</dict>\n");
        QCOMPARE(first->headers, QStringList({"", "<dict>"}));
        QCOMPARE(describe(first->root.get()), QStringLiteral("{a:string=x}"));
    }

    void notAPlistFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        // An empty input has no dictionary line, so it is refused too.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("dict indented by spaces")
            << QByteArray("<plist>\n  <dict>\n\t<key>a</key>\n  </dict>\n</plist>\n");
        QTest::newRow("dict with more on its line") << QByteArray("<plist><dict>\n\t<key>a</key>\n</dict></plist>\n");
        QTest::newRow("top-level array") << QByteArray("<plist>\n<array>\n\t<dict>\n\t</dict>\n</array>\n</plist>\n");
        // 64 KiB from a generator with a fixed seed, so this row holds the same bytes on every
        // run.
        QByteArray noise(64 * 1024, '\0');
        QRandomGenerator rng(7);
        for (char &c : noise)
            c = char(rng.bounded(256));
        // Any "<dict>" the noise happens to contain is altered, so the input cannot hold a root
        // dictionary line.
        noise.replace("<dict>", "<dicx>");
        QTest::newRow("random bytes") << noise;
    }
    void notAPlistFile()
    {
        QFETCH(QByteArray, text);
        const auto p = load(text);
        // Unlike brokenLayoutIsRefused this checks only the short message, because some rows give
        // no layout reason.
        QVERIFY(p->error);
        QCOMPARE(p->errorMessage, QStringLiteral("Not a plist file"));
        QCOMPARE(p->root->count(), 0);
        QVERIFY(p->root->file() == nullptr); // the empty root reports nothing

        // Saving gives a readable file instead of re-writing the unreadable lines.
        p->Save();
        // headers.mid(1) drops the empty first entry seen in headerIsEverythingUpToTheDictLine
        // before comparing with the default header lines.
        ExposedFile again(p->savePath);
        QVERIFY2(!again.error, qPrintable(again.errorMessage));
        QCOMPARE(again.headers.mid(1), plist::defaultHeaders());
    }

    void bodyThatNeverCloses_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("tree");
        const QByteArray head = standardHeader();
        // A text that ends early is not an error: every entry completed before the end is kept.
        QTest::newRow("root open") << head + "\t<key>a</key>\n\t<string>x</string>\n"
                                   << "{a:string=x}";
        QTest::newRow("header only") << head << "{}";
        QTest::newRow("inside nested nodes")
            << head + "\t<key>a</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>k</key>\n\t\t\t<true/>"
            << "{a:array[0:dict{k:boolean=true}]}";
        // The string's key and type are kept though its value never closed, which describe shows
        // as "s:string" with no value.
        QTest::newRow("value never ends") << head + "\t<key>s</key>\n\t<string>abc\n\tdef\n"
                                          << "{s:string}";
        // A key that never closes is dropped and leaves an empty root.
        QTest::newRow("key never ends") << head + "\t<key>unfinished"
                                        << "{}";
        // A 3 MiB line without any tag or line end gives an empty root, not an error.
        QTest::newRow("one endless line") << head + QByteArray(3 * 1024 * 1024, 'x') << "{}";
    }
    void bodyThatNeverCloses()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, tree);
        const auto p = load(text);
        QVERIFY2(!p->error, qPrintable(p->errorMessage));
        QCOMPARE(describe(p->root.get()), tree);
        // The writer copes with what is left, including a type without a value.
        p->Save();
        QVERIFY2(!p->error, qPrintable(p->errorMessage));
        ExposedFile again(p->savePath);
        // The valueless string is written as an empty string, so it reads back as "s:string=".
        QCOMPARE(describe(again.root.get()), tree == u"{s:string}" ? QStringLiteral("{s:string=}") : tree);
    }

    void veryLongValue()
    {
        // 4 MiB on one line: the whole value must arrive and reading must go on to n.
        const QByteArray big(4 * 1024 * 1024, 'v');
        const auto p
            = load(wrap("\t<key>big</key>\n\t<string>" + big + "</string>\n\t<key>n</key>\n\t<integer>3</integer>\n"));
        QCOMPARE(p->root->GetString(QStringLiteral("big")).size(), big.size());
        QCOMPARE(p->root->GetInteger(QStringLiteral("n")), 3);
    }

    void deepNesting_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("save");
        // Far deeper than a call stack would take with one frame per level. Saving
        // such a tree is left out: its indentation alone would be gigabytes.
        QTest::newRow("very deep") << 200000 << false;
        QTest::newRow("deep, saved") << 2000 << true;
    }
    void deepNesting()
    {
        QFETCH(int, depth);
        QFETCH(bool, save);
        QByteArray body;
        // Each level adds one key and one dictionary with no indentation; the leaf sits inside the
        // innermost one.
        body.reserve(depth * 24);
        for (int i = 0; i < depth; ++i)
            body += "<key>k</key>\n<dict>\n";
        body += "<key>leaf</key>\n<string>bottom</string>\n";
        for (int i = 0; i < depth; ++i)
            body += "</dict>\n";
        auto p = load(wrap(body));
        QVERIFY(!p->error);
        // Walks down by a loop rather than recursion; Exists is checked first because child() also
        // makes a missing node, as the start of loadOnANodeReplacesItsContents shows.
        const auto levels = [](plistDict *node) {
            int n = 0;
            while (node->Exists(QStringLiteral("k"))) {
                node = node->child(QStringLiteral("k"));
                ++n;
            }
            return std::make_pair(n, node->GetString(QStringLiteral("leaf")));
        };
        QCOMPARE(levels(p->root.get()), std::make_pair(depth, QStringLiteral("bottom")));
        // A reread after saving must give the same depth and leaf.
        if (save) {
            p->Save();
            QVERIFY(!p->error);
            ExposedFile again(p->savePath);
            QCOMPARE(levels(again.root.get()), std::make_pair(depth, QStringLiteral("bottom")));
        }
        p.reset(); // tearing the tree down must not recurse either
    }

    // Read from a device the text comes in pieces: a line end split between two
    // pieces (CR at the end of one, LF at the start of the next) is still one, and
    // a line longer than a piece comes whole. The lines must be those of the same
    // text held in memory.
    void linesFromADevice_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Line ends placed one byte before and exactly at 4 KiB, 64 KiB, 128 KiB and 256 KiB, so
        // whatever the piece size, a CR can fall at the end of one piece and its LF at the start
        // of the next.
        for (const qsizetype at : {4095, 4096, 65535, 65536, 131071, 131072, 262143, 262144}) {
            const QByteArray name = "CR LF at " + QByteArray::number(at);
            // The tail mixes CR LF, a lone CR, an empty CR LF line and two lone CRs before d.
            QTest::newRow(name.constData()) << QByteArray(at, 'a') + "\r\nb\rc\r\n\r\rd";
            const QByteArray lone = "lone CR at " + QByteArray::number(at);
            QTest::newRow(lone.constData()) << QByteArray(at, 'a') + "\rb\n";
        }
        QTest::newRow("line of 1 MiB") << QByteArray("x\n") + QByteArray(1 << 20, 'y') + "\nz";
        // A text ending in a CR with nothing after it.
        QTest::newRow("ends in CR") << QByteArray("x\ny\r");
        QTest::newRow("empty") << QByteArray();
    }

    void linesFromADevice()
    {
        QFETCH(QByteArray, text);
        // Reads until atEnd() and then once more, so the readers must also agree on what a read
        // past the end gives.
        const auto lines = [](PlistLineReader &reader) {
            QStringList out;
            while (!reader.atEnd())
                out.append(reader.readLine().toString());
            out.append(reader.readLine().toString()); // past the end: nothing
            return out;
        };
        // The in-memory reader gives the reference lines for the device readers.
        PlistLineReader inMemory(text);
        const QStringList expected = lines(inMemory);
        QBuffer device(&text);
        QVERIFY(device.open(QIODevice::ReadOnly));
        PlistLineReader fromDevice(device);
        QCOMPARE(lines(fromDevice), expected);
        // With the first bytes already taken from the device, as the file object does.
        QBuffer rest(&text);
        QVERIFY(rest.open(QIODevice::ReadOnly));
        // Six bytes read off the device first and passed in as a prefix; the reader must join them
        // to the rest as if never taken.
        const QByteArray start = rest.read(6);
        PlistLineReader afterStart(rest, start);
        QCOMPARE(lines(afterStart), expected);
    }

    void loadOnANodeReplacesItsContents()
    {
        plistDict node;
        // Gives the node earlier contents, so the loads below must clear them.
        node.child(QStringLiteral("old"))->SetString(QStringLiteral("x"), QStringLiteral("y"));
        // The stream starts inside an array and continues past its closing line.
        PlistLineReader stream(
            QStringLiteral("\t\t<string>a</string>\n\t\t<string>b</string>\n\t</array>\n\t<key>next</key>\n"));
        node.Load(&stream, QStringLiteral("L"), true, nullptr, nullptr, true);
        QCOMPARE(describe(&node), QStringLiteral("[0:string=a,1:string=b]"));
        QCOMPARE(node.name, QStringLiteral("L"));
        // indexOf is the number the next appended element takes: two elements read, so 2.
        QCOMPARE(node.indexOf, 2);
        QCOMPARE(stream.readLine().toString(), QStringLiteral("\t<key>next</key>")); // stops after its closing line
        // A load with no stream still clears the node and renames it.
        node.Load(nullptr, QStringLiteral("D"), false, nullptr, nullptr, false);
        QCOMPARE(node.count(), 0);
        QVERIFY(!node.Exists(QStringLiteral("old")));

        // Lines that break the layout stop the read, and the node's file says why.
        plist file(m_dir.filePath(QStringLiteral("none.plist")));
        PlistLineReader broken(QStringLiteral("\t<key>a</key>\n\t<true/></dict>\n"));
        // With the file passed in, a layout error during the load is reported on that file, and
        // line numbers count from the stream's first line.
        file.root->Load(&broken, QStringLiteral("root"), false, nullptr, &file, true);
        QVERIFY(file.error);
        QCOMPARE(file.errorMessage, QStringLiteral("Not a plist file. Line 2: \"</dict>\" follows \"<true/>\" on its "
                                                   "line; a closing \"</dict>\" or \"</array>\" must start its line."));
    }

    // A blank line leaves a gap in an array's element numbers ("0", "2", "3"): what is
    // done to such an array must neither lose an element nor leave one without a type.
    void arrayWithAGap_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("failed");
        // The array reads as a at 0, the gap at 1, b at 2 and c at 3. Removing 0 shifts each later
        // number down by one.
        QTest::newRow("remove the first") << "remove 0"
                                          << "[1:string=b,2:string=c]" << false;
        // Removing the gap's number shifts b and c down and closes the gap.
        QTest::newRow("remove the gap closes it") << "remove 1"
                                                  << "[0:string=a,1:string=b,2:string=c]" << false;
        QTest::newRow("remove the last") << "remove 3"
                                         << "[0:string=a,2:string=b]" << false;
        // Removing a number past the last sets the file's error and leaves the array as it was.
        QTest::newRow("remove past the last") << "remove 4"
                                              << "[0:string=a,2:string=b,3:string=c]" << true;
        // Appending takes the number after the highest, 4, not the gap.
        QTest::newRow("append goes past the last") << "append"
                                                   << "[0:string=a,2:string=b,3:string=c,4:string=d]" << false;
    }
    void arrayWithAGap()
    {
        QFETCH(QString, operation);
        QFETCH(QString, after);
        QFETCH(bool, failed);
        const QString path = m_dir.filePath(QStringLiteral("gap.plist"));
        QVERIFY(writeFile(path,
                          wrap("\t<key>L</key>\n\t<array>\n\t\t<string>a</string>\n\n"
                               "\t\t<string>b</string>\n\t\t<string>c</string>\n\t</array>\n")));
        {
            ExposedFile p(path);
            plistDict *list = p.root->child(QStringLiteral("L"));
            QVERIFY(list);
            if (operation == u"append")
                list->AppendString(QStringLiteral("d"));
            else
                list->Remove(operation.section(u' ', 1).toInt());
            QCOMPARE(p.error, failed);
            QCOMPARE(describe(list), after);
            // Cleared so that the check after Save tests only the save.
            p.error = false;
            p.Save();
            QVERIFY(!p.error);
        }
        const QByteArray saved = readFile(path);
        // "<>" would be an element written with an empty type name, that is an element left
        // without a type.
        QVERIFY2(!saved.contains("<>"), saved.constData());
        ExposedFile again(path);
        // Each element adds one ':' to the description, so this compares element counts after the
        // reread without depending on the numbers.
        QCOMPARE(describe(again.root->child(QStringLiteral("L"))).count(u':'), after.count(u':'));
    }

    // Read on demand, large containers of plain lines wait until they are reached;
    // the tree, and what a save writes, are those of a whole read. Containers with
    // any line the quick look cannot be sure of are read at once.
    void onDemandReadsTheSameTree_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("unread"); // root children left unread by the load

        // Only History is large enough to be left unread, hence 1.
        QTest::newRow("grown settings") << grown() << 1;
        QTest::newRow("CR LF line ends") << grown({}, 200, "\r\n") << 1;
        QTest::newRow("CR line ends") << grown({}, 200, "\r") << 1;
        QTest::newRow("blank lines move array positions") << grown("\n\n\t\t<string>after a gap</string>\n") << 1;
        // Three records are too few to defer, so everything is read at once.
        QTest::newRow("short container") << grown({}, 3) << 0;
        // Any line the quick look cannot be sure of, as in the following rows, makes History read
        // at once.
        QTest::newRow("value over two lines") << grown("\t\t<string>one\n\t\ttwo</string>\n") << 0;
        // A line indented with spaces is still plain enough to defer.
        QTest::newRow("indented with spaces") << grown("  <string>x</string>\n") << 1;
        QTest::newRow("upper-case tag") << grown("\t\t<String>x</String>\n") << 0;
        QTest::newRow("two elements on a line") << grown("\t\t<string>a</string><string>b</string>\n") << 0;
        QTest::newRow("bracket in a text") << grown("\t\t<string>a > b</string>\n") << 0;
        QTest::newRow("closing tag of another kind") << grown("\t\t<dict>\n\t\t</array>\n") << 0;
        QTest::newRow("unknown element") << grown("\t\t<thing>x</thing>\n") << 0;
        // An array that never closes is read at once.
        QTest::newRow("never closes") << QByteArray(standardHeader() + "\t<key>History</key>\n\t<array>\n"
                                                    + records(200, 2))
                                      << 0;
        QTest::newRow("opened with more on its line")
            << wrap("\t<key>History</key>\n\t<array><string>first</string>\n" + records(200, 2) + "\t</array>\n") << 0;
        // H and h are both large containers, yet only one root child is left unread.
        QTest::newRow("key given twice") << wrap(
            "\t<key>H</key>\n\t<array>\n" + records(100, 2) + "\t</array>\n\t<key>h</key>\n\t<dict>\n"
            + "\t\t<key>Inner</key>\n\t\t<array>\n" + records(100, 3) + "\t\t</array>\n\t</dict>\n")
                                         << 1;
        // Outer holds two large arrays, one inside the other, and still counts as a single unread
        // root child.
        QTest::newRow("nested large containers")
            << wrap("\t<key>Outer</key>\n\t<dict>\n\t\t<key>Inner</key>\n\t\t<array>\n\t\t\t<array>\n" + records(100, 4)
                    + "\t\t\t</array>\n" + records(100, 3) + "\t\t</array>\n\t</dict>\n")
            << 1;
        // libplist writes data over several lines: records without any are plain.
        QByteArray binary;
        // Converts the XML to binary bytes, so this row reads a binary file.
        QVERIFY(BinaryPlist::fromXml(wrap("\t<key>History</key>\n\t<array>\n" + records(200, 2, "\n", false)
                                          + "\t</array>\n\t<key>Raw</key>\n\t<data>AgEwMUFC</data>\n"),
                                     binary));
        QTest::newRow("binary file") << binary << 1;
        QTest::newRow("large container inside an array")
            << wrap("\t<key>Outer</key>\n\t<array>\n\t\t<array>\n" + records(100, 3)
                    + "\t\t</array>\n\t\t<string>next</string>\n" + records(100, 2) + "\t</array>\n")
            << 1;
    }

    void onDemandReadsTheSameTree()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, unread);
        const QString path = m_dir.filePath(QStringLiteral("grown.plist"));
        QVERIFY(writeFile(path, text));
        plist whole(path);
        plist onDemand(path, {}, plist::Reading::OnDemand);
        QCOMPARE(whole.root->unreadChildren(), 0);
        QCOMPARE(onDemand.root->unreadChildren(), qsizetype(unread));
        QCOMPARE(onDemand.error, whole.error);
        QCOMPARE(onDemand.root->count(), whole.root->count());

        // describe walks the whole tree and so reads each deferred container on the way, which the
        // next check confirms.
        QCOMPARE(describe(onDemand.root.get()), describe(whole.root.get()));
        QCOMPARE(onDemand.root->unreadChildren(), 0);
        QCOMPARE(onDemand.Dump(), whole.Dump());
        if (whole.isBinary)
            return; // saved over the file itself, as binary
        // Separate save paths, so the two written texts can be compared.
        whole.savePath = m_dir.filePath(QStringLiteral("whole.plist"));
        onDemand.savePath = m_dir.filePath(QStringLiteral("onDemand.plist"));
        whole.Save();
        onDemand.Save();
        QCOMPARE(readFile(onDemand.savePath), readFile(whole.savePath));
    }

    // Saving, searching and editing reach into unread containers as they would into read ones.
    void onDemandUnderEveryOperation()
    {
        const QString path = m_dir.filePath(QStringLiteral("grown.plist"));
        QVERIFY(writeFile(path, grown()));
        const QString history = QStringLiteral("History");
        // Each call opens fresh copies of the file, so one operation's edits never carry into the
        // next.
        const auto both = [&path](const std::function<void(plist &)> &operation) {
            plist whole(path);
            plist onDemand(path, {}, plist::Reading::OnDemand);
            operation(whole);
            operation(onDemand);
            return std::make_pair(whole.Dump(), onDemand.Dump());
        };
        // Equal Dump texts mean the operation left both trees the same.
        const auto same = [](const std::pair<QString, QString> &dumps) { return dumps.first == dumps.second; };

        // A save straight after the load writes the unread lines as read.
        {
            plist onDemand(path, {}, plist::Reading::OnDemand);
            onDemand.savePath = m_dir.filePath(QStringLiteral("saved.plist"));
            onDemand.Save();
            QVERIFY(!onDemand.error);
            plist whole(path);
            whole.savePath = m_dir.filePath(QStringLiteral("wholeSaved.plist"));
            whole.Save();
            QCOMPARE(readFile(onDemand.savePath), readFile(whole.savePath));
        }
        // Each operation reaches into the unread History: renaming it, removing it, copying it to
        // a new child, removing element 5 and editing inside element 7.
        QVERIFY(same(both([&](plist &p) { p.root->Rename(history, QStringLiteral("Old")); })));
        QVERIFY(same(both([&](plist &p) { p.root->Remove(history); })));
        QVERIFY(same(both([&](plist &p) { p.root->Copy(history, p.root->child(QStringLiteral("Copy"))); })));
        QVERIFY(same(both([&](plist &p) { p.root->child(history)->Remove(5); })));
        QVERIFY(same(both([&](plist &p) {
            p.root->child(history)->index(7)->SetString(QStringLiteral("Note"), QStringLiteral("new"));
        })));

        // A search finds the same values in the same order, reading unread containers on its way.
        for (const auto reading : {plist::Reading::Whole, plist::Reading::OnDemand}) {
            plist p(path, {}, reading);
            // Matches are by substring: the first is Top's 10, then record 10's Entry and its Note
            // "group 10 ...", then record 100, whose entry contains 10.
            QVERIFY(p.Find(QStringLiteral("10")));
            QCOMPARE(p.foundKey, QStringLiteral("Top"));
            QVERIFY(p.FindNext(QStringLiteral("10")));
            QCOMPARE(p.foundDict->name, QStringLiteral("10"));
            QCOMPARE(p.foundKey, QStringLiteral("Entry"));
            QVERIFY(p.FindNext(QStringLiteral("10")));
            QCOMPARE(p.foundKey, QStringLiteral("Note"));
            QCOMPARE(p.foundDict->name, QStringLiteral("10"));
            QVERIFY(p.FindNext(QStringLiteral("10")));
            QCOMPARE(p.foundDict->name, QStringLiteral("100"));
        }
    }

    void getListKeepsTheElementsPastAGap()
    {
        auto p = load(wrap("\t<key>L</key>\n\t<array>\n\t\t<string>a</string>\n\n"
                           "\t\t<string>b</string>\n\t\t<string>c</string>\n\t</array>\n"));
        QVERIFY(p);
        QStringList list;
        // With 0, one text per element and nothing for the gap.
        p->root->GetList(QStringLiteral("L"), list, 0);
        QCOMPARE(list, QStringList({"a", "b", "c"}));
        QCOMPARE(p->root->child(QStringLiteral("L"))->count(), 3); // nothing added for the gap

        // A far-off number set by hand costs nothing: no list of a hundred million texts.
        plistDict *gapped = p->root->child(QStringLiteral("L"));
        // A number set by hand moves the next append to 99999999 + 1 = 100000000.
        gapped->SetString(QStringLiteral("99999999"), QStringLiteral("far"));
        gapped->AppendString(QStringLiteral("after"));
        QCOMPARE(gapped->indexOf, 100000000);
        gapped->SetString(QStringLiteral("999999999"), QStringLiteral("farther"));
        gapped->AppendString(QStringLiteral("1e9"));
        // Ten digits, 1000000000 and 1000000001, are still taken as numbers, so neither append
        // overwrites an earlier element.
        gapped->AppendString(QStringLiteral("1e9 + 1")); // ten digits: still a number, no overwrite
        QCOMPARE(gapped->indexOf, 1000000001);
        // With 1, the list comes back with an empty first text before the values.
        p->root->GetList(QStringLiteral("L"), list, 1);
        QCOMPARE(list, QStringList({"", "a", "b", "c", "far", "after", "farther", "1e9", "1e9 + 1"}));
    }
};

// Runs the tests without a GUI application; the moc include after it is needed because the
// Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestPlistReader)
#include "tst_PlistReader.moc"

// Searching a tree, node paths and the text image.
#include "PlistTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives the tests the search walk itself.
class SearchFile : public plist
{
public:
    using plist::plist;
    using plist::ReadStructure;
};

// Formats the current hit as path, key, type and value joined by '|', or "none" while no
// dictionary is found, so a whole hit can be compared as one string.
QString hit(const plist &f)
{
    if (!f.foundDict)
        return QStringLiteral("none");
    return f.foundDict->AbsolutePath() + u'|' + f.foundKey + u'|' + f.foundType + u'|' + f.foundValue;
}

// Every hit of text, as Find and then FindNext report them.
QStringList allHits(plist &f, const QString &text)
{
    // Find starts the walk and each FindNext continues it, so the list is in walk order; the guard
    // stops the loop after 100000 hits if FindNext never returns false.
    QStringList hits;
    bool found = f.Find(text);
    for (int guard = 0; found && guard < 100000; ++guard) {
        hits.append(hit(f));
        found = f.FindNext(text);
    }
    return hits;
}

} // namespace

// Each test builds its own tree, so no search marks or found state carry over from one test to the
// next.
class TestPlistSearch : public QObject
{
    Q_OBJECT

private:
    // Holds the files these tests write or name; paths such as "none.plist" are never created, so
    // those files start with an empty root.
    QTemporaryDir m_dir;

    // root { a: "alpha", sub { x: "nothing", y: "Alphabet" }, empty {}, list [ "ALP1",
    // { deep: "alp2", n: 7 }, [] ], n: 42, flag: true }
    std::unique_ptr<SearchFile> fixture()
    {
        // The file does not exist, so the tree starts empty and is built entirely by the setters
        // below.
        auto f = std::make_unique<SearchFile>(m_dir.filePath(QStringLiteral("missing.plist")));
        plistDict *root = f->root.get();
        root->SetString(QStringLiteral("a"), QStringLiteral("alpha"));
        plistDict *sub = root->child(QStringLiteral("sub"));
        sub->SetString(QStringLiteral("x"), QStringLiteral("nothing"));
        sub->SetString(QStringLiteral("y"), QStringLiteral("Alphabet"));
        root->AddChild(QStringLiteral("empty"));
        root->AddArray(QStringLiteral("list"));
        plistDict *list = root->child(QStringLiteral("list"));
        list->AppendString(QStringLiteral("ALP1"));
        plistDict *element = list->AppendDict();
        element->SetString(QStringLiteral("deep"), QStringLiteral("alp2"));
        element->SetInteger(QStringLiteral("n"), 7);
        list->AppendArray();
        root->SetInteger(QStringLiteral("n"), 42);
        root->SetBoolean(QStringLiteral("flag"), true);
        // Resets the error flag and message left by opening a missing file, so a later check of
        // error shows only what the search did.
        f->error = false;
        f->errorMessage.clear();
        return f;
    }

private slots:
    // The "every scalar" row fixes the walk order: entries in insertion order, depth first, so
    // sub's and list's values come before the later root keys n and flag, and the empty dict and
    // empty array add nothing.
    void hitsInWalkOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("hits");
        QTest::newRow("nested and in arrays, ignoring case")
            << QStringLiteral("alp")
            << QStringList{":root|a|string|alpha", ":root:sub|y|string|Alphabet", ":root:list|0|string|ALP1",
                           ":root:list:1|deep|string|alp2"};
        // Matching is on the value's text without regard to case, so "TRUE" finds the boolean
        // true.
        QTest::newRow("numbers and booleans by their text")
            << QStringLiteral("TRUE") << QStringList{":root|flag|boolean|true"};
        // "7" matches only the integer 7, because 42 does not contain it and keys are not
        // searched.
        QTest::newRow("a number") << QStringLiteral("7") << QStringList{":root:list:1|n|integer|7"};
        // An empty text matches every scalar value, but no container.
        QTest::newRow("every scalar")
            << QString()
            << QStringList{":root|a|string|alpha",     ":root:sub|x|string|nothing",    ":root:sub|y|string|Alphabet",
                           ":root:list|0|string|ALP1", ":root:list:1|deep|string|alp2", ":root:list:1|n|integer|7",
                           ":root|n|integer|42",       ":root|flag|boolean|true"};
        QTest::newRow("no hit") << QStringLiteral("zzz") << QStringList{};
    }
    void hitsInWalkOrder()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, hits);
        auto f = fixture();
        QCOMPARE(allHits(*f, text), hits);
        QVERIFY2(!f->error, qPrintable(f->errorMessage));
    }

    // FindNext continues only while its text is the same, ignoring case; any other text restarts
    // the walk from the top.
    void findNextReportsEachHitOnceAndRestartsOnNewText()
    {
        auto f = fixture();
        QVERIFY(f->Find(QStringLiteral("alp")));
        QCOMPARE(f->foundKey, QStringLiteral("a"));
        QVERIFY(f->FindNext(QStringLiteral("alp")));
        QCOMPARE(f->foundKey, QStringLiteral("y"));
        QVERIFY(f->foundDict == f->root->child(QStringLiteral("sub")));
        QVERIFY(f->FindNext(QStringLiteral("ALP"))); // the same text, ignoring case: goes on
        QCOMPARE(f->foundKey, QStringLiteral("0"));
        QVERIFY(f->FindNext(QStringLiteral("alp")));
        QCOMPARE(hit(*f), QStringLiteral(":root:list:1|deep|string|alp2"));
        // After the last hit, FindNext keeps returning false and leaves the found fields on that
        // hit.
        QVERIFY(!f->FindNext(QStringLiteral("alp")));
        QVERIFY(!f->FindNext(QStringLiteral("alp")));
        QCOMPARE(hit(*f), QStringLiteral(":root:list:1|deep|string|alp2")); // keeps the last hit

        QVERIFY(f->FindNext(QStringLiteral("nothing"))); // a new text starts over
        QCOMPARE(hit(*f), QStringLiteral(":root:sub|x|string|nothing"));
        QVERIFY(f->FindNext(QStringLiteral("alp")));
        QCOMPARE(f->foundKey, QStringLiteral("a"));
        QVERIFY(f->FindNext(QStringLiteral("alp")));
        QVERIFY(f->Find(QStringLiteral("alp"))); // Find always starts over
        QCOMPARE(f->foundKey, QStringLiteral("a"));
    }

    // After hits a and y, rewriting x makes it new, so it is found before the walk goes on; a is
    // found next for the same reason; list index 0 follows as the next unreported hit.
    void changesBehindTheLastHitAreFound()
    {
        // A setter clears the entry's mark: a rewritten or newly matching entry
        // before the last hit is reported again, in walk order.
        auto f = fixture();
        plistDict *root = f->root.get();
        plistDict *sub = root->child(QStringLiteral("sub"));
        QVERIFY(f->Find(QStringLiteral("alp")));
        QVERIFY(f->FindNext(QStringLiteral("alp")));
        QCOMPARE(f->foundKey, QStringLiteral("y"));

        sub->SetString(QStringLiteral("x"), QStringLiteral("alpine"));
        QVERIFY(f->FindNext(QStringLiteral("alp")));
        QCOMPARE(hit(*f), QStringLiteral(":root:sub|x|string|alpine"));
        root->SetString(QStringLiteral("a"), QStringLiteral("alpha two"));
        QVERIFY(f->FindNext(QStringLiteral("alp")));
        QCOMPARE(hit(*f), QStringLiteral(":root|a|string|alpha two"));
        QVERIFY(f->FindNext(QStringLiteral("alp")));
        QCOMPARE(f->foundKey, QStringLiteral("0"));

        // Clearing a subtree's marks makes its hits new again.
        f->ClearSearch(sub);
        // Only sub was cleared, so x and y come again, list index 0 stays reported and deep
        // follows.
        QVERIFY(f->FindNext(QStringLiteral("alp")));
        QCOMPARE(f->foundKey, QStringLiteral("x"));
        QVERIFY(f->FindNext(QStringLiteral("alp")));
        QCOMPARE(f->foundKey, QStringLiteral("y"));
        QVERIFY(f->FindNext(QStringLiteral("alp")));
        QCOMPARE(f->foundKey, QStringLiteral("deep"));
        QVERIFY(!f->FindNext(QStringLiteral("alp")));
    }

    void removingTheFoundNodeForgetsIt()
    {
        auto f = fixture();
        QVERIFY(f->Find(QStringLiteral("alp2")));
        QVERIFY(f->foundDict);
        // Removing "list" removes the dictionary that holds the hit, and foundDict goes back to
        // null; with "alp2" found nowhere else, FindNext then fails.
        f->root->Remove(QStringLiteral("list"));
        QVERIFY(f->foundDict == nullptr);
        QVERIFY(!f->FindNext(QStringLiteral("alp2")));
    }

    void emptyTreesFindNothing()
    {
        SearchFile empty(m_dir.filePath(QStringLiteral("none.plist")));
        QVERIFY(!empty.Find(QStringLiteral("x")));
        QVERIFY(!empty.FindNext(QString()));
        QVERIFY(empty.foundDict == nullptr);

        // Containers without scalars give no hit even for the empty text, and walking them sets no
        // error.
        SearchFile hollow(m_dir.filePath(QStringLiteral("none.plist")));
        hollow.root->AddChild(QStringLiteral("d"));
        hollow.root->AddArray(QStringLiteral("a"));
        hollow.root->child(QStringLiteral("a"))->AppendDict();
        QVERIFY(!hollow.Find(QString()));
        QVERIFY(!hollow.error);
    }

    void walkByKeysAndBelowANode()
    {
        auto f = fixture();
        // Clears every mark so the key walk below starts with nothing reported.
        f->ClearSearch(f->root.get());
        // keySearch matches keys ignoring case; list:1's n comes before root's n in walk order, so
        // "N" finds it first and "n" goes on to the root's n.
        QVERIFY(f->ReadStructure(f->root.get(), QStringLiteral("N"), QStringLiteral("keySearch")));
        QCOMPARE(hit(*f), QStringLiteral(":root:list:1|n|integer|7"));
        QVERIFY(f->ReadStructure(f->root.get(), QStringLiteral("n"), QStringLiteral("keySearch")));
        QCOMPARE(hit(*f), QStringLiteral(":root|n|integer|42"));
        QVERIFY(!f->ReadStructure(f->root.get(), QStringLiteral("n"), QStringLiteral("keySearch")));

        // Starting at sub limits the walk to sub's entries, so the hit is y, whose value is
        // "Alphabet".
        QVERIFY(f->ReadStructure(f->root->child(QStringLiteral("sub")), QStringLiteral("alp"),
                                 QStringLiteral("valueSearch")));
        QCOMPARE(f->foundKey, QStringLiteral("y"));
        // A mode other than keySearch or valueSearch finds nothing.
        QVERIFY(!f->ReadStructure(f->root.get(), QStringLiteral("alp"), QStringLiteral("no such mode")));
    }

    void manyHitsAreEachReportedOnce()
    {
        SearchFile f(m_dir.filePath(QStringLiteral("none.plist")));
        f.root->AddArray(QStringLiteral("rows"));
        plistDict *rows = f.root->child(QStringLiteral("rows"));
        // Each row adds a matching name and a size that never matches "item", so exactly n hits
        // are expected, ordered by row index.
        const int n = 5000;
        for (int i = 0; i < n; ++i) {
            plistDict *row = rows->AppendDict();
            row->SetString(QStringLiteral("name"), QStringLiteral("item %1").arg(i));
            row->SetInteger(QStringLiteral("size"), i);
        }
        const QStringList hits = allHits(f, QStringLiteral("item"));
        QCOMPARE(hits.size(), n);
        QCOMPARE(hits.first(), QStringLiteral(":root:rows:0|name|string|item 0"));
        QCOMPARE(hits.last(), QStringLiteral(":root:rows:4999|name|string|item 4999"));
        for (int i = 0; i < n; ++i)
            QCOMPARE(hits.at(i), QStringLiteral(":root:rows:%1|name|string|item %1").arg(i));
    }

    void deepTreesNeedNoRecursion()
    {
        SearchFile f(m_dir.filePath(QStringLiteral("none.plist")));
        // A chain of 200000 nested dictionaries; Find, AbsolutePath and Copy must each get through
        // the whole depth.
        const int depth = 200000;
        plistDict *node = f.root.get();
        for (int i = 0; i < depth; ++i)
            node = node->child(QStringLiteral("d"));
        node->SetString(QStringLiteral("leaf"), QStringLiteral("needle"));

        QVERIFY(f.Find(QStringLiteral("needle")));
        QVERIFY(f.foundDict == node);
        const QString path = node->AbsolutePath();
        // ":root" is 5 characters and each level adds ":d", 2 more; for a depth of 2 the path
        // ":root:d:d" has 9 = 5 + 2*2.
        QCOMPARE(path.size(), qsizetype(5 + 2 * depth));
        QVERIFY(path.startsWith(QStringLiteral(":root:d:d:")));

        // Copies root's entry d into the new "copy" dictionary, so copy holds one d at the top of
        // a chain as deep as the first.
        f.root->Copy(QStringLiteral("d"), f.root->child(QStringLiteral("copy")));
        QVERIFY(!f.error);
        plistDict *copy = f.root->child(QStringLiteral("copy"));
        bool whole = true;
        // Every level of the copy must hold exactly one entry, a dictionary named d; after depth
        // steps, copy is the copy of the node that holds leaf.
        for (int i = 0; i < depth && whole; ++i) {
            whole = copy->count() == 1 && copy->GetType(QStringLiteral("d")) == u"dict";
            copy = copy->child(QStringLiteral("d"));
        }
        QVERIFY(whole);
        QCOMPARE(copy->GetString(QStringLiteral("leaf")), QStringLiteral("needle"));
    }

    void absolutePath_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("path");
        QTest::newRow("root") << QStringList{} << ":root";
        QTest::newRow("top level") << QStringList{"Main"} << ":root:Main";
        QTest::newRow("nested") << QStringList{"Main", "WindowPos"} << ":root:Main:WindowPos";
        QTest::newRow("array element") << QStringList{"list", "1"} << ":root:list:1";
        // Paths always start at ":root", so a key named root simply appears a second time.
        QTest::newRow("a dictionary named root") << QStringList{"root", "x"} << ":root:root:x";
    }
    void absolutePath()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, path);
        SearchFile f(m_dir.filePath(QStringLiteral("none.plist")));
        // child creates a missing dictionary and returns it, so one call chain builds Main and
        // then WindowPos.
        f.root->child(QStringLiteral("Main"))->child(QStringLiteral("WindowPos"));
        f.root->child(QStringLiteral("root"))->child(QStringLiteral("x"));
        f.root->AddArray(QStringLiteral("list"));
        f.root->child(QStringLiteral("list"))->AppendDict();
        f.root->child(QStringLiteral("list"))->AppendDict();
        plistDict *node = f.root.get();
        for (const QString &key : keys)
            node = node->child(key);
        QVERIFY(node);
        QCOMPARE(node->AbsolutePath(), path);
        QCOMPARE(node->AbsolutePath(), path); // asking again gives the same, not a longer path
    }

    void pathOfADetachedTreeStartsAtItsTop()
    {
        // A tree's top is shown as ":root" whatever its name, so "Elsewhere" never appears in the
        // path.
        plistDict top;
        top.name = QStringLiteral("Elsewhere");
        plistDict *b = top.child(QStringLiteral("B"));
        QCOMPARE(top.AbsolutePath(), QStringLiteral(":root"));
        QCOMPARE(b->AbsolutePath(), QStringLiteral(":root:B"));
        QCOMPARE(b->child(QStringLiteral("C"))->AbsolutePath(), QStringLiteral(":root:B:C"));
    }

    void dumpOfAOneKeyFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("one.plist"));
        // The file is written with '\n' line ends, while Dump separates its lines with '\r'.
        QVERIFY(writeFile(path, standardHeader() + "\t<key>Top</key>\n\t<integer>120</integer>\n</dict>\n</plist>\n"));
        const QString head = plist::defaultHeaders().join(u'\r') + u'\r';
        const QString tail = QStringLiteral("\t<integer>120</integer>\r</dict>\r</plist>\r");

        plist f(path);
        QVERIFY(!f.error);
        const QString before = f.Dump();
        // An entry just read from the file dumps with <nosearch/> after its key.
        QCOMPARE(before, head + QStringLiteral("\t<key>Top</key>\r\t<nosearch/>\r") + tail);

        // Setting the entry, even to the value it already has, turns its marker into <search/>.
        f.root->SetInteger(QStringLiteral("Top"), 120);
        QCOMPARE(f.Dump(), head + QStringLiteral("\t<key>Top</key>\r\t<search/>\r") + tail);

        // A search marks every value it passes.
        plist g(path);
        // Only the marker changes here; a search that finds nothing still changes it.
        g.Find(QStringLiteral("zzz"));
        QCOMPARE(g.Dump(), head + QStringLiteral("\t<key>Top</key>\r\t<search/>\r") + tail);
        // The file keeps its '\n' line ends, so neither Find nor Dump wrote to it.
        QCOMPARE(readFile(path).count('\r'), 0); // the image goes nowhere near the file
    }

    void dumpOfNodes()
    {
        SearchFile f(m_dir.filePath(QStringLiteral("none.plist")));
        plistDict *main = f.root->child(QStringLiteral("Main"));
        main->SetData(QStringLiteral("blob"), QStringLiteral("AAEC"));
        main->AddChild(QStringLiteral("empty"));
        main->AddArray(QStringLiteral("list"));
        main->child(QStringLiteral("list"))->AppendBoolean(false);
        main->child(QStringLiteral("list"))->AppendString(QStringLiteral("a<b"));
        main->child(QStringLiteral("list"))->AppendDict()->SetReal(QStringLiteral("r"), 0.5);

        // Dump(2) indents each of main's lines with two tabs; array elements have no key or marker
        // and sit one tab deeper; a dictionary inside the array indents its own entries one tab
        // more again.
        const QString image = main->Dump(2);
        // Data bodies go on their own line between the tags, '<' is written as &lt;, and an empty
        // dictionary is written as <dict/>.
        QCOMPARE(image,
                 QStringLiteral("\t\t<key>blob</key>\r\t\t<search/>\r"
                                "\t\t<data>\r\t\tAAEC\r\t\t</data>\r"
                                "\t\t<key>empty</key>\r\t\t<search/>\r\t\t<dict/>\r"
                                "\t\t<key>list</key>\r\t\t<search/>\r\t\t<array>\r"
                                "\t\t\t<false/>\r"
                                "\t\t\t<string>a&lt;b</string>\r"
                                "\t\t\t<dict>\r\t\t\t\t<key>r</key>\r\t\t\t\t<search/>\r"
                                "\t\t\t\t<real>0.5</real>\r\t\t\t</dict>\r"
                                "\t\t</array>\r"));
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestPlistSearch)
#include "tst_PlistSearch.moc"

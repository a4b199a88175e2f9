// Moving, copying and renaming entries, whole subtrees included.
#include "PlistTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

class TestPlistMove : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Each fixture() call replaces this plist, so every test works on a fresh file and the
    // previous one is dropped.
    std::unique_ptr<plist> m_file;

    // root { Main { title: "Hi", Pos { left: 4, top: 5 }, rows [ "a", [ "b", "c" ], {} ] },
    //        other {}, list [ "x" ], Top: 120, Left: 7 }
    plistDict *fixture()
    {
        const QString path = m_dir.filePath(QStringLiteral("fixture.plist"));
        // Removing the file first keeps the constructor from loading what an earlier test saved at
        // this path.
        QFile::remove(path);
        m_file = std::make_unique<plist>(path);
        plistDict *root = m_file->root.get();
        plistDict *main = root->child(QStringLiteral("Main"));
        main->SetString(QStringLiteral("title"), QStringLiteral("Hi"));
        plistDict *pos = main->child(QStringLiteral("Pos"));
        pos->SetInteger(QStringLiteral("left"), 4);
        pos->SetInteger(QStringLiteral("top"), 5);
        main->AddArray(QStringLiteral("rows"));
        plistDict *rows = main->child(QStringLiteral("rows"));
        rows->AppendString(QStringLiteral("a"));
        rows->AppendList({"b", "c"}, 0, 1);
        rows->AppendDict();
        root->AddChild(QStringLiteral("other"));
        root->AddArray(QStringLiteral("list"));
        root->child(QStringLiteral("list"))->AppendString(QStringLiteral("x"));
        root->SetInteger(QStringLiteral("Top"), 120);
        root->SetInteger(QStringLiteral("Left"), 7);
        // Building the fixture may set the error flag, so it is reset here; expectError and
        // expectNoError then judge only the test's own calls.
        clearError();
        return root;
    }
    void clearError()
    {
        m_file->error = false;
        m_file->errorMessage.clear();
    }
    void expectError(const QString &message)
    {
        QVERIFY(m_file->error);
        QCOMPARE(m_file->errorMessage, message);
    }
    void expectNoError() { QVERIFY2(!m_file->error, qPrintable(m_file->errorMessage)); }

    // The expected description of the fixture's Main subtree, built once and shared by several
    // tests.
    static const QString &mainPicture()
    {
        static const QString picture
            = QStringLiteral("{title:string=Hi,Pos:dict{left:integer=4,top:integer=5},"
                             "rows:array[0:string=a,1:array[0:string=b,1:string=c],2:dict{}]}");
        return picture;
    }

private slots:
    void copyGivesAnEqualSubtree()
    {
        plistDict *root = fixture();
        plistDict *other = root->child(QStringLiteral("other"));
        // Copy places the entry under the same key in the destination and leaves the source in
        // place.
        root->Copy(QStringLiteral("Main"), other);
        expectNoError();
        QCOMPARE(describe(root->child(QStringLiteral("Main"))), mainPicture()); // the source stays
        plistDict *copy = other->child(QStringLiteral("Main"));
        QCOMPARE(describe(copy), mainPicture());
        // The copy must be a separate object re-parented to the destination, not a second link to
        // the same dictionary.
        QVERIFY(copy != root->child(QStringLiteral("Main")));
        QVERIFY(copy->parent == other);
        plistDict *rows = copy->child(QStringLiteral("rows"));
        QVERIFY(rows->isArray);
        QVERIFY(rows->index(1)->isArray);
        QVERIFY(!rows->index(2)->isArray);
        // Even nested array elements of the copy report the file that owns the destination.
        QVERIFY(rows->index(1)->file() == m_file.get());

        // The copy is a tree of its own, and is written and read back like one.
        root->child(QStringLiteral("Main"))->SetString(QStringLiteral("title"), QStringLiteral("changed"));
        QCOMPARE(describe(copy), mainPicture());
        m_file->Save();
        // Reloading from savePath shows that the copied subtree was written out as an ordinary
        // entry.
        plist again(m_file->savePath);
        QCOMPARE(describe(again.root->child(QStringLiteral("other"))->child(QStringLiteral("Main"))), mainPicture());
    }

    void moveIntoAnArrayAppendsAndRemoves()
    {
        plistDict *root = fixture();
        plistDict *list = root->child(QStringLiteral("list"));
        // Moving into an array appends: list held only "x", so Main becomes element 1.
        root->Move(QStringLiteral("Main"), list);
        expectNoError();
        QVERIFY(!root->Exists(QStringLiteral("Main")));
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->GetType(QStringLiteral("1")), QStringLiteral("dict"));
        QCOMPARE(list->indexOf, 1);
        plistDict *element = list->index(1);
        QVERIFY(element && element->parent == list);
        QCOMPARE(describe(element), mainPicture());

        // Scalars are appended too; within one array a move goes to the end.
        root->Move(QStringLiteral("Top"), list);
        QVERIFY(describe(list).startsWith(QStringLiteral("[0:string=x,1:dict{")));
        QVERIFY(describe(list).endsWith(QStringLiteral(",2:integer=120]")));
        // Moving element 0 within the same list sends it to the end: [x, Main, 120] becomes [Main,
        // 120, x], and the later elements shift down.
        list->Move(QStringLiteral("0"), list);
        expectNoError();
        QCOMPARE(list->GetType(QStringLiteral("0")), QStringLiteral("dict"));
        QCOMPARE(describe(list->index(0)), mainPicture());
        QVERIFY(describe(list).endsWith(QStringLiteral(",1:integer=120,2:string=x]")));
    }

    // Each row's value is stored as raw text, including forms such as "TRUE", "2.50" and an
    // unparsable date, which copies must carry over unchanged.
    void valuesArriveAsTheyStand_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::newRow("string") << "string"
                                << "a&lt;b";
        QTest::newRow("integer beyond 32 bits") << "integer"
                                                << "5000000000";
        QTest::newRow("real") << "real"
                              << "2.50";
        QTest::newRow("boolean") << "boolean"
                                 << "TRUE";
        QTest::newRow("date") << "date"
                              << "2016-03-07T09:05:00Z";
        QTest::newRow("unreadable date") << "date"
                                         << "someday";
        QTest::newRow("data") << "data"
                              << "AAECAw==";
    }
    void valuesArriveAsTheyStand()
    {
        QFETCH(QString, type);
        QFETCH(QString, value);
        const QString path = m_dir.filePath(QStringLiteral("values.plist"));
        // The file is written by hand: key v holding the row's value, an empty array arr and an
        // empty dict d.
        QVERIFY(writeFile(path,
                          standardHeader() + "\t<key>v</key>\n\t<" + type.toUtf8() + '>' + value.toUtf8() + "</"
                              + type.toUtf8() + ">\n\t<key>arr</key>\n\t<array/>\n\t<key>d</key>\n"
                              + "\t<dict/>\n</dict>\n</plist>\n"));
        plist f(path);
        QVERIFY(!f.error);
        // The expected value is the text as loaded, not the row's input, since loading may turn
        // "a&lt;b" into other text; copies must match whatever was stored.
        const QString stored = f.root->values.value(QStringLiteral("v"));
        f.root->Copy(QStringLiteral("v"), f.root->child(QStringLiteral("d")));
        f.root->Copy(QStringLiteral("v"), f.root->child(QStringLiteral("arr")));
        QVERIFY2(!f.error, qPrintable(f.errorMessage));
        QCOMPARE(describe(f.root->child(QStringLiteral("d"))), QStringLiteral("{v:%1=%2}").arg(type, stored));
        QCOMPARE(describe(f.root->child(QStringLiteral("arr"))), QStringLiteral("[0:%1=%2]").arg(type, stored));
    }

    void renameKeepsTheEntryUnderItsNewKey()
    {
        plistDict *root = fixture();
        root->Rename(QStringLiteral("Main"), QStringLiteral("Window"));
        expectNoError();
        QVERIFY(!root->Exists(QStringLiteral("Main")));
        // types keeps insertion order, and a renamed entry is removed and re-added, so it ends up
        // last.
        QCOMPARE(root->types.keyAt(root->count() - 1), QStringLiteral("Window")); // now the last entry
        plistDict *window = root->child(QStringLiteral("Window"));
        QCOMPARE(window->name, QStringLiteral("Window"));
        QCOMPARE(describe(window), mainPicture());
        // The renamed dictionary's name must also update the paths of its descendants.
        QCOMPARE(window->child(QStringLiteral("Pos"))->AbsolutePath(), QStringLiteral(":root:Window:Pos"));

        const QString before = describe(root);
        // A rename onto an existing key is refused, and key comparison ignores case, as the next
        // call shows.
        root->Rename(QStringLiteral("Top"), QStringLiteral("Left"));
        expectError(QStringLiteral("Key Left already exists."));
        root->Rename(QStringLiteral("Top"), QStringLiteral("top")); // the same key, ignoring case
        expectError(QStringLiteral("Key top already exists."));
        root->Rename(QStringLiteral("Bottom"), QStringLiteral("Right"));
        expectError(QStringLiteral("Source does not exist."));
        // None of the refused renames may leave a partial change behind.
        QCOMPARE(describe(root), before);
    }

    void refusedMovesChangeNothing_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        // Into "other", which holds { Top: "text", Main: 1, list {}, blob: "x" (string) }.
        QTest::newRow("missing key") << "Bottom"
                                     << ""
                                     << "Source does not exist.";
        // An empty target means the source keeps its own key. Here Left, an integer, would land on
        // other's Top, which is a string.
        QTest::newRow("scalar onto another type") << "Left"
                                                  << "Top"
                                                  << "Type Mismatch: Top is a string";
        // other's Main is the integer 1, so the Main dictionary cannot replace it.
        QTest::newRow("dictionary onto a scalar") << "Main"
                                                  << ""
                                                  << "Child exists: Main already exists";
        // other's list is a dictionary, so root's array of the same name is refused.
        QTest::newRow("array onto a dictionary") << "list"
                                                 << ""
                                                 << "Array exists: list already exists";
        // blob is data and the target list in other is a dictionary; data may replace scalars but
        // not containers.
        QTest::newRow("data onto a dictionary") << "blob"
                                                << "list"
                                                << "Type Mismatch: list is a dict";
        QTest::newRow("unknown type") << "odd"
                                      << ""
                                      << "Unknown Type: odd is a color";
        // The unknown type sits one level down inside holder, so the check must look through the
        // whole subtree before moving anything.
        QTest::newRow("unknown type inside") << "holder"
                                             << ""
                                             << "Unknown Type: odd is a color";
    }
    void refusedMovesChangeNothing()
    {
        QFETCH(QString, key);
        QFETCH(QString, target);
        QFETCH(QString, message);
        plistDict *root = fixture();
        plistDict *other = root->child(QStringLiteral("other"));
        other->SetString(QStringLiteral("Top"), QStringLiteral("text"));
        other->SetInteger(QStringLiteral("Main"), 1);
        other->AddChild(QStringLiteral("list"));
        root->SetData(QStringLiteral("blob"), QStringLiteral("AAAA"));
        // A type of its own, as a file may bring it.
        root->types.insert(QStringLiteral("odd"), QStringLiteral("color"));
        root->values.insert(QStringLiteral("odd"), QStringLiteral("red"));
        plistDict *holder = root->child(QStringLiteral("holder"));
        holder->SetString(QStringLiteral("fine"), QStringLiteral("y"));
        holder->types.insert(QStringLiteral("odd"), QStringLiteral("color"));
        holder->values.insert(QStringLiteral("odd"), QStringLiteral("red"));
        clearError();

        const QString before = describe(root);
        // The fourth argument names the destination key; every refusal must leave root's
        // description exactly as before.
        root->Move(key, other, true, target);
        expectError(message);
        QCOMPARE(describe(root), before);
        // The same move is tried into root's own array; only a missing source or an unknown type
        // must also be refused there.
        root->Move(key, root->child(QStringLiteral("list")), true, target);
        if (message.startsWith(u"Unknown") || message.startsWith(u"Source"))
            QCOMPARE(describe(root), before); // not even into an array
    }

    void nothingToMoveOrNowhereToGo()
    {
        plistDict *root = fixture();
        const QString before = describe(root);
        // A null destination is refused with an error, for moves and copies alike.
        root->Move(QStringLiteral("Top"), nullptr);
        expectError(QStringLiteral("Destination is nil"));
        root->Copy(QStringLiteral("Top"), nullptr);
        expectError(QStringLiteral("Destination is nil"));

        // Onto itself under its own key: stays as it was.
        root->Move(QStringLiteral("Main"), root);
        expectNoError();
        // Keys differing only in case name the same entry, so moving Top onto itself as "TOP" is a
        // no-op as well.
        root->Move(QStringLiteral("top"), root, true, QStringLiteral("TOP"));
        expectNoError();
        QCOMPARE(describe(root), before);
    }

    void ontoAnEntryOfTheSameKind()
    {
        plistDict *root = fixture();
        plistDict *other = root->child(QStringLiteral("other"));
        other->SetInteger(QStringLiteral("Top"), 1);
        plistDict *pos = other->child(QStringLiteral("Main"))->child(QStringLiteral("Pos"));
        pos->SetInteger(QStringLiteral("left"), 99);
        pos->SetInteger(QStringLiteral("width"), 300);

        // A scalar onto a scalar of the same type simply replaces the value: 1 becomes 120.
        root->Copy(QStringLiteral("Top"), other);
        expectNoError();
        QCOMPARE(other->GetInteger(QStringLiteral("Top")), 120);
        // Merging overwrites matching keys and keeps the rest: left 99 becomes 4, width 300 stays,
        // and top is appended after it.
        root->Copy(QStringLiteral("Main"), other); // dictionaries are merged
        expectNoError();
        QCOMPARE(describe(pos), QStringLiteral("{left:integer=4,width:integer=300,top:integer=5}"));
        root->SetData(QStringLiteral("blob"), QStringLiteral("AAAA"));
        // Data may replace a scalar of another type, here the integer Top, and the move removes
        // blob from root.
        root->Move(QStringLiteral("blob"), other, true, QStringLiteral("Top")); // data replaces any scalar
        expectNoError();
        QCOMPARE(other->GetType(QStringLiteral("Top")), QStringLiteral("data"));
        QVERIFY(!root->Exists(QStringLiteral("blob")));
    }

    void intoItsOwnSubtree()
    {
        plistDict *root = fixture();
        plistDict *main = root->child(QStringLiteral("Main"));
        plistDict *pos = main->child(QStringLiteral("Pos"));

        // A copy takes the subtree as it was before the copy began.
        root->Copy(QStringLiteral("Main"), pos);
        expectNoError();
        QCOMPARE(describe(pos->child(QStringLiteral("Main"))), mainPicture());
        // Copying list into itself gives [x, [x]], not an endlessly nested list.
        root->Copy(QStringLiteral("list"), root->child(QStringLiteral("list")));
        expectNoError();
        QCOMPARE(describe(root->child(QStringLiteral("list"))), QStringLiteral("[0:string=x,1:array[0:string=x]]"));

        // A move would take its own copy away with it.
        const QString before = describe(root);
        // Moving Main into its own descendant is refused, and the tree is left as it was.
        root->Move(QStringLiteral("Main"), pos);
        expectError(QStringLiteral("Destination is inside Main"));
        QCOMPARE(describe(root), before);
    }

    void copiesBetweenFiles()
    {
        plistDict *root = fixture();
        plist second(m_dir.filePath(QStringLiteral("second.plist")));
        // Copies may cross files: the destination root belongs to another plist object.
        root->Copy(QStringLiteral("Main"), second.root.get());
        expectNoError();
        plistDict *copy = second.root->child(QStringLiteral("Main"));
        QCOMPARE(describe(copy), mainPicture());
        // The copied subtree must report the second file as its owner, not the file it came from.
        QVERIFY(copy->child(QStringLiteral("Pos"))->file() == &second); // reports to its own file
    }
};

QTEST_GUILESS_MAIN(TestPlistMove)
#include "tst_PlistMove.moc"

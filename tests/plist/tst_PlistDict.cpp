// The node tree, its error channel and the typed accessors, in memory.
#include "PlistTestSupport.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <limits>

// Each test works on the root of a file object over a path that does not exist, so nothing is read
// or written; only the tree, its error flag and message are checked.
class TestPlistDict : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Replacing it destroys the previous tree, so each helper returns a new root pointer.
    std::unique_ptr<plist> m_file;

    // A file object on a missing file: an attached, empty root and a clean error state.
    plistDict *freshRoot()
    {
        // The path is never created, so the root starts empty, and the error state is cleared so
        // checks only see errors from the test's own calls.
        m_file = std::make_unique<plist>(m_dir.filePath(QStringLiteral("missing.plist")));
        m_file->error = false;
        m_file->errorMessage.clear();
        return m_file->root.get();
    }
    void expectError(const QString &message)
    {
        QVERIFY(m_file->error);
        QCOMPARE(m_file->errorMessage, message);
    }
    void expectNoError() { QVERIFY2(!m_file->error, qPrintable(m_file->errorMessage)); }
    // An array "list" under the root holding the given strings.
    plistDict *stringArray(plistDict *root, const QStringList &items)
    {
        // first 0 and last size()-1 store every item; for an empty list last is -1, which
        // setList_data expects to store no elements.
        root->SetList(QStringLiteral("list"), items, 0, int(items.size()) - 1);
        return root->child(QStringLiteral("list"));
    }

private slots:
    void mapAgreesWithAPlainList()
    {
        // Random inserts and removals, against an ordered list searched by hand:
        // small and large maps, array-like keys in and out of order, mixed case.
        QRandomGenerator rng(42);
        for (int round = 0; round < 40; ++round) {
            PlistMap<int> map;
            QList<std::pair<QString, int>> model;
            // The model keeps insertion order and compares keys ignoring case, which is what
            // PlistMap must match: a repeated key replaces the value in place, and a removal
            // closes the gap.
            const auto find = [&model](const QString &key) {
                for (qsizetype i = 0; i < model.size(); ++i) {
                    if (model[i].first.compare(key, Qt::CaseInsensitive) == 0)
                        return i;
                }
                return qsizetype(-1);
            };
            // Odd rounds draw from 12 keys, so keys repeat and get replaced often; even rounds
            // draw from 60 keys and grow larger maps.
            const int keySpace = round % 2 ? 12 : 60;
            // Rounds 0 and 1 of every four use array-like keys; the others mix plain numbers and
            // two spellings of the same words.
            const bool arrayLike = round % 4 < 2; // mostly appends, as arrays get them
            for (int step = 0; step < 300; ++step) {
                const int n = int(rng.bounded(keySpace));
                QString key;
                // In array-like rounds one key in ten is a random number and the rest are the next
                // position.
                const int kind = arrayLike ? (rng.bounded(10) == 0 ? 0 : 1) : int(rng.bounded(4));
                switch (kind) {
                case 0: key = QString::number(n); break;
                // min(n, size) gives the current size whenever n is at least that large, so the
                // key equals the next index, e.g. size 5 and n 9 give "5": an append in order.
                case 1: key = QString::number(qMin<qsizetype>(n, model.size())); break; // appends often
                case 2: key = QStringLiteral("Key%1").arg(n); break;
                default: key = QStringLiteral("kEY%1").arg(n); break;
                }
                // One step in five removes, and remove must report whether the key was there.
                if (rng.bounded(5) == 0) {
                    const qsizetype i = find(key);
                    QCOMPARE(map.remove(key), i >= 0);
                    if (i >= 0)
                        model.removeAt(i);
                } else {
                    const int value = int(rng.generate() % 1000);
                    map.insert(key, value);
                    const qsizetype i = find(key);
                    if (i >= 0)
                        model[i].second = value;
                    else
                        model.append({key, value});
                }
                QCOMPARE(map.size(), model.size());
                for (qsizetype i = 0; i < model.size(); ++i) {
                    QCOMPARE(map.keyAt(i), model[i].first);
                    QCOMPARE(map.valueAt(i), model[i].second);
                    // Upper-case lookups must find the same position, e.g. "kEY5" found as "KEY5".
                    QCOMPARE(map.indexOf(model[i].first.toUpper()), i);
                }
                QCOMPARE(map.indexOf(QStringLiteral("absent")), -1);
                // No generated key has a leading zero, so "007" must not match "7": find gives -1
                // and indexOf must agree.
                QCOMPARE(map.indexOf(QStringLiteral("007")), find(QStringLiteral("007")));
            }
        }
    }

    void newNodeIsEmptyDetachedDictionary()
    {
        plistDict node;
        QCOMPARE(node.count(), 0);
        QVERIFY(!node.isArray);
        // indexOf holds the highest element number, as appendFamily shows; with no elements it is
        // -1.
        QCOMPARE(node.indexOf, -1);
        QVERIFY(node.parent == nullptr);
        QVERIFY(node.file() == nullptr);
        QVERIFY(node.name.isEmpty());
        QCOMPARE(node.CurrentKey(), QString());
        // An empty node reports eof from the start.
        QVERIFY(node.eof);
    }

    void childCreatesOnceAndLinksBack()
    {
        plistDict *root = freshRoot();
        // child creates a missing dictionary entry and links it to the root and the file.
        plistDict *window = root->child(QStringLiteral("Window"));
        QVERIFY(window);
        QCOMPARE(root->GetType(QStringLiteral("Window")), QStringLiteral("dict"));
        QCOMPARE(window->name, QStringLiteral("Window"));
        QVERIFY(window->parent == root);
        QVERIFY(window->file() == m_file.get());
        QVERIFY(!window->isArray);
        // A lookup differing only in case returns the same node and adds nothing, so the count
        // stays 1.
        QCOMPARE(root->child(QStringLiteral("window")), window);
        QCOMPARE(root->count(), 1);

        // A scalar under the key: there is no node to hand out.
        root->SetString(QStringLiteral("Name"), QStringLiteral("x"));
        // child refuses a key that holds a scalar, returning nullptr and reporting the existing
        // key.
        QVERIFY(root->child(QStringLiteral("Name")) == nullptr);
        expectError(QStringLiteral("Child exists: Name already exists"));
    }

    void addingOverAnExistingKeyIsRefused()
    {
        plistDict *root = freshRoot();
        root->SetInteger(QStringLiteral("Top"), 5);
        root->AddChild(QStringLiteral("Top"));
        expectError(QStringLiteral("Child exists: Top already exists"));
        // "TOP" matches "Top" ignoring case, so the array is refused too, and the message names
        // the key as passed.
        QVERIFY(!root->AddArray(QStringLiteral("TOP")));
        expectError(QStringLiteral("Array exists: TOP already exists"));
        QCOMPARE(describe(root), QStringLiteral("{Top:integer=5}"));

        QVERIFY(root->AddArray(QStringLiteral("list")));
        expectNoError();
        QVERIFY(root->child(QStringLiteral("list"))->isArray);
        // An existing array is refused like a scalar; AddChild never replaces an entry.
        root->AddChild(QStringLiteral("list"));
        expectError(QStringLiteral("Child exists: list already exists"));
    }

    void checkTypeAndTypeOK()
    {
        plist file(m_dir.filePath(QStringLiteral("other.plist")));
        auto node = std::make_unique<ExposedDict>();
        // Loading with no parent and the file object attaches the node to that file, so its errors
        // land in file.error and file.errorMessage.
        node->Load(nullptr, QStringLiteral("root"), false, nullptr, &file, false);
        node->SetInteger(QStringLiteral("n"), 1);
        node->SetString(QStringLiteral("s"), QStringLiteral("x"));
        node->AddChild(QStringLiteral("d"));

        // CheckType returns 2 for a missing key, 1 for a matching type and 0 for a mismatch; both
        // key and type are compared ignoring case.
        QCOMPARE(node->CheckType(QStringLiteral("k"), QStringLiteral("integer")), 2);
        QCOMPARE(node->CheckType(QStringLiteral("N"), QStringLiteral("Integer")), 1);
        QVERIFY(!file.error);
        QCOMPARE(node->CheckType(QStringLiteral("s"), QStringLiteral("integer")), 0);
        QCOMPARE(file.errorMessage, QStringLiteral("Type Mismatch: s is a string"));
        QCOMPARE(node->CheckType(QStringLiteral("n"), QStringLiteral("integer")), 1);
        // A successful check clears the error a mismatch left.
        QVERIFY(!file.error); // cleared again

        QVERIFY(node->TypeOK(QStringLiteral("n")));
        // TypeOK refuses a dictionary entry with an "Illegal Type" message.
        QVERIFY(!node->TypeOK(QStringLiteral("d")));
        QCOMPARE(file.errorMessage, QStringLiteral("Illegal Type: d is a dict"));
    }

    void checkArrayNamesTheNode()
    {
        plistDict *root = freshRoot();
        // A dictionary refuses array operations, and the message names the node, here "root".
        QVERIFY(!root->CheckArray());
        expectError(QStringLiteral("root is not an array"));
        root->AppendString(QStringLiteral("x"));
        expectError(QStringLiteral("root is not an array"));
        QCOMPARE(root->count(), 0);
        // AppendDict on a dictionary returns nullptr, not a node.
        QVERIFY(root->AppendDict() == nullptr);
    }

    void debugShowsErrorsButNotClearing()
    {
        QStringList shown;
        plistDict *root = freshRoot();
        m_file->errorDisplay = [&shown](const QString &m) { shown.append(m); };
        root->SetString(QStringLiteral("s"), QStringLiteral("x"));
        root->SetInteger(QStringLiteral("s"), 1);
        // errorDisplay is only called while debug is on, though the mismatch is still recorded.
        QVERIFY(shown.isEmpty()); // debug is off

        m_file->debug = true;
        root->SetInteger(QStringLiteral("s"), 1);
        // A successful set clears the error and shows nothing; only the SetInteger mismatch and
        // the CheckArray failure are shown.
        root->SetString(QStringLiteral("s"), QStringLiteral("y")); // clears, shows nothing
        root->GetValue(QStringLiteral("s"));
        root->CheckArray();
        QCOMPARE(shown,
                 QStringList({QStringLiteral("Type Mismatch: s is a string"), QStringLiteral("root is not an array")}));
    }

    void detachedNodeWorksSilently()
    {
        plistDict node;
        node.SetString(QStringLiteral("a"), QStringLiteral("x"));
        // A detached node has no file to report to, so the refused set is silent and the string
        // stays.
        node.SetInteger(QStringLiteral("a"), 3); // mismatch, nowhere to report
        QCOMPARE(node.GetString(QStringLiteral("a")), QStringLiteral("x"));
        node.child(QStringLiteral("c"))->SetBoolean(QStringLiteral("b"), true);
        QCOMPARE(describe(&node), QStringLiteral("{a:string=x,c:dict{b:boolean=true}}"));
    }

    void keysIgnoreCaseAndKeepTheirPlace()
    {
        plistDict *root = freshRoot();
        root->SetInteger(QStringLiteral("Top"), 1);
        root->SetInteger(QStringLiteral("Left"), 2);
        // "top" finds "Top": the value becomes 3, and the first spelling and position are kept.
        root->SetInteger(QStringLiteral("top"), 3);
        root->SetString(QStringLiteral("Größe"), QStringLiteral("a"));
        // Case is compared char by char, so "ß" never matches "SS" and "GRÖSSE" is a new key,
        // while "gRÖße" matches "Größe".
        root->SetString(QStringLiteral("GRÖSSE"), QStringLiteral("b")); // no full folding: another key
        root->SetString(QStringLiteral("gRÖße"), QStringLiteral("c"));
        QCOMPARE(describe(root), QStringLiteral("{Top:integer=3,Left:integer=2,Größe:string=c,GRÖSSE:string=b}"));
        QVERIFY(root->Exists(QStringLiteral("TOP")));
        QCOMPARE(root->GetInteger(QStringLiteral("tOp")), 3);
    }

    void cursorWalksAndWraps()
    {
        plistDict *root = freshRoot();
        for (const char *k : {"a", "b", "c"})
            root->SetString(QString::fromLatin1(k), QString());
        QStringList seen;
        root->MoveFirst();
        while (!root->eof) {
            // CurrentKey is what sets eof when the cursor runs past the last key, so eof is
            // checked again after it.
            const QString key = root->CurrentKey();
            if (root->eof)
                break;
            seen.append(key);
            root->MoveNext();
        }
        QCOMPARE(seen, QStringList({"a", "b", "c"}));
        // MoveNext past the last key wraps the position to 0.
        QCOMPARE(root->currentIndex, 0); // wrapped
        root->MoveFirst();
        QVERIFY(!root->eof);
        root->MoveLast();
        QCOMPARE(root->CurrentKey(), QStringLiteral("c"));
        QVERIFY(!root->eof);
        // An out-of-range position gives an empty key, sets eof and resets the position to 0.
        root->currentIndex = 7;
        QCOMPARE(root->CurrentKey(), QString());
        QVERIFY(root->eof);
        QCOMPARE(root->currentIndex, 0);
    }

    void removeFromArray_data()
    {
        // An int or a text position; the text form is parsed, and "99999999999" lies outside int
        // range.
        QTest::addColumn<QVariant>("what");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("error");
        QTest::newRow("text position") << QVariant(QStringLiteral("1")) << "[0:string=a,1:string=c]"
                                       << "";
        QTest::newRow("first") << QVariant(0) << "[0:string=b,1:string=c]"
                               << "";
        QTest::newRow("last") << QVariant(2) << "[0:string=a,1:string=b]"
                              << "";
        QTest::newRow("past the end") << QVariant(5) << "[0:string=a,1:string=b,2:string=c]"
                                      << "Subscript out of range";
        QTest::newRow("negative") << QVariant(QStringLiteral("-1")) << "[0:string=a,1:string=b,2:string=c]"
                                  << "Subscript out of range";
        QTest::newRow("huge") << QVariant(QStringLiteral("99999999999")) << "[0:string=a,1:string=b,2:string=c]"
                              << "Subscript out of range";
    }
    void removeFromArray()
    {
        QFETCH(QVariant, what);
        QFETCH(QString, after);
        QFETCH(QString, error);
        plistDict *list = stringArray(freshRoot(), {"a", "b", "c"});
        // The QVariant's type picks the Remove overload, so both the number and the text form are
        // exercised.
        if (what.typeId() == QMetaType::Int)
            list->Remove(what.toInt());
        else
            list->Remove(what.toString());
        QCOMPARE(describe(list), after);
        if (error.isEmpty())
            expectNoError();
        else
            expectError(error);
    }

    void removeMovesContainerNodesWithTheirElements()
    {
        plistDict *root = freshRoot();
        root->AddArray(QStringLiteral("list"));
        plistDict *list = root->child(QStringLiteral("list"));
        list->AppendDict()->SetString(QStringLiteral("n"), QStringLiteral("zero"));
        list->AppendString(QStringLiteral("one"));
        list->AppendArray()->AppendString(QStringLiteral("two"));
        list->AppendDict()->SetString(QStringLiteral("n"), QStringLiteral("three"));
        // Removing element 0 renumbers the rest, and the array and dict nodes move with their
        // elements: the dict formerly at 3 is now named "2".
        list->Remove(0);
        QCOMPARE(describe(list), QStringLiteral("[0:string=one,1:array[0:string=two],2:dict{n:string=three}]"));
        QCOMPARE(list->index(2)->name, QStringLiteral("2"));
        QVERIFY(list->index(3) == nullptr);
        list->AppendString(QStringLiteral("four"));
        // After the removal the highest element is 2, so the append takes 3.
        QCOMPARE(list->indexOf, 3);
        QCOMPARE(list->GetString(QStringLiteral("3")), QStringLiteral("four"));
    }

    // A node under a key that is no element number ("01", "+1": a stray key in a damaged
    // file, or set by hand) keeps its key and its entries when an element is removed.
    void removeLeavesNodesUnderStrayKeys()
    {
        plistDict *root = freshRoot();
        plistDict *list = stringArray(root, {"a", "b"});
        for (const QString &stray : {QStringLiteral("01"), QStringLiteral("+1")}) {
            // These keys are not element numbers, so renumbering leaves them and their nodes
            // untouched, in place.
            list->AddChild(stray);
            list->child(stray)->SetString(QStringLiteral("n"), stray);
        }
        list->AppendDict()->SetString(QStringLiteral("n"), QStringLiteral("last"));
        list->Remove(0);
        expectNoError();
        QCOMPARE(describe(list),
                 QStringLiteral("[0:string=b,01:dict{n:string=01},+1:dict{n:string=+1},"
                                "3:dict{n:string=last}]"));
    }

    void removeFromDictionary()
    {
        plistDict *root = freshRoot();
        root->child(QStringLiteral("Main"))->SetInteger(QStringLiteral("x"), 1);
        root->SetString(QStringLiteral("1"), QStringLiteral("numeric key"));
        root->SetString(QStringLiteral("keep"), QStringLiteral("k"));
        // Keys ignore case, so "main" removes the "Main" dictionary and its node.
        root->Remove(QStringLiteral("main"));
        root->Remove(QStringLiteral("1")); // a dictionary has keys, not positions
        // Removing an absent key is no error.
        root->Remove(QStringLiteral("absent"));
        expectNoError();
        QCOMPARE(describe(root), QStringLiteral("{keep:string=k}"));
        // The int overload is for arrays; on a dictionary it reports that the node is not an
        // array.
        root->Remove(0);
        expectError(QStringLiteral("root is not an array"));
        // The key is free again and gets a fresh node.
        QCOMPARE(root->child(QStringLiteral("Main"))->count(), 0);
    }

    void getterAddsMissingKeyWithDefault()
    {
        plistDict *root = freshRoot();
        // A missing key is stored with the given default; the second call finds 120 and ignores
        // its default of 50.
        QCOMPARE(root->GetInteger(QStringLiteral("Top"), 120), 120);
        QCOMPARE(root->GetInteger(QStringLiteral("Top"), 50), 120);
        QCOMPARE(root->GetString(QStringLiteral("PortName"), QString()), QString());
        // GetBoolean with no default returns true for a missing key and stores it.
        QVERIFY(root->GetBoolean(QStringLiteral("flag")));
        QCOMPARE(root->GetDouble(QStringLiteral("scale"), 1.5), 1.5);
        QCOMPARE(root->GetData(QStringLiteral("blob"), QStringLiteral("AAEC")), QStringLiteral("AAEC"));
        QCOMPARE(root->GetColor(QStringLiteral("ink"), Rgb{1, 2, 3}), (Rgb{1, 2, 3}));
        // Data and colour defaults are stored with type string, the colour as the hex text 010203.
        QCOMPARE(describe(root),
                 QStringLiteral("{Top:integer=120,PortName:string=,flag:boolean=true,"
                                "scale:real=1.5,blob:string=AAEC,ink:string=010203}"));
        expectNoError();
    }

    void gettersOnTheWrongKindOfEntry()
    {
        plistDict *root = freshRoot();
        root->SetDate(QStringLiteral("when"), QDateTime(QDate(2016, 3, 7), QTime(9, 5)));
        root->AddChild(QStringLiteral("box"));
        root->SetString(QStringLiteral("s"), QStringLiteral("x"));

        // Numeric getters on a date return -1 and report a mismatch.
        QCOMPARE(root->GetInteger(QStringLiteral("when")), -1);
        expectError(QStringLiteral("Type Mismatch: when is a date"));
        QCOMPARE(root->GetDouble(QStringLiteral("when")), -1.0);
        expectError(QStringLiteral("Type Mismatch: when is a date"));
        // On a container they return 0 with "Illegal Type".
        QCOMPARE(root->GetInteger(QStringLiteral("box")), 0);
        expectError(QStringLiteral("Illegal Type: box is a dict"));
        QCOMPARE(root->GetReal(QStringLiteral("box")), 0.0);
        expectError(QStringLiteral("Illegal Type: box is a dict"));
        QVERIFY(root->GetDate(QStringLiteral("box")).isNull());
        expectError(QStringLiteral("Illegal Type: box is a dict"));
        // GetString on a dictionary entry reports the key as missing instead.
        QCOMPARE(root->GetString(QStringLiteral("box")), QString());
        expectError(QStringLiteral("Key box does not exist"));
        QVERIFY(!root->GetBoolean(QStringLiteral("s")));
        expectError(QStringLiteral("Type Mismatch: s is a string"));
        QCOMPARE(root->GetColor(QStringLiteral("when")), (Rgb{0, 0, 0}));
        expectError(QStringLiteral("Type Mismatch: when is a date"));
        // Two commas mean the same three entries, so failed reads added no keys.
        QCOMPARE(describe(root).count(u','), 2); // nothing was added
    }

    void errorClearingFollowsTheGetter()
    {
        plistDict *root = freshRoot();
        root->SetBoolean(QStringLiteral("b"), false);
        root->SetString(QStringLiteral("s"), QStringLiteral("x"));
        root->CheckArray();
        // Reading an existing boolean leaves the earlier error set; the string read below clears
        // it.
        QVERIFY(!root->GetBoolean(QStringLiteral("b"), true));
        expectError(QStringLiteral("root is not an array")); // an existing boolean leaves it
        QCOMPARE(root->GetString(QStringLiteral("s")), QStringLiteral("x"));
        expectNoError();
    }

    void settersKeepTheType()
    {
        plistDict *root = freshRoot();
        root->SetInteger(QStringLiteral("Top"), 7);
        // A set of another type is refused and keeps the stored value 7; the message text is
        // exactly as expected.
        root->SetString(QStringLiteral("Top"), QStringLiteral("x"));
        expectError(QStringLiteral("Type Mismatch: Top is a integer"));
        root->SetColor(QStringLiteral("Top"), Rgb{255, 0, 0});
        expectError(QStringLiteral("Type Mismatch: Top is a integer"));
        QCOMPARE(root->GetValue(QStringLiteral("Top")), QStringLiteral("7"));

        root->SetString(QStringLiteral("s"), QStringLiteral("text"));
        // SetData is allowed over a string and changes the type to data.
        root->SetData(QStringLiteral("s"), QStringLiteral("AAEC"));
        QCOMPARE(root->GetType(QStringLiteral("s")), QStringLiteral("data"));
        // A container turned into data gives up its node.
        root->child(QStringLiteral("c"))->SetInteger(QStringLiteral("x"), 1);
        // Over a dictionary too: the node is dropped and only the data text remains.
        root->SetData(QStringLiteral("c"), QStringLiteral("AA=="));
        QCOMPARE(describe(root), QStringLiteral("{Top:integer=7,s:data=AAEC,c:data=AA==}"));
        root->Remove(QStringLiteral("c"));
        // After removal the key is free, so child creates a fresh, empty node.
        QCOMPARE(root->child(QStringLiteral("c"))->count(), 0);
    }

    void integerText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Halves round away from zero, e.g. 2.5 to 3; -3.6 rounds to -4.
        QTest::newRow("rounds down") << -3.6 << "-4";
        QTest::newRow("half away from zero") << 2.5 << "3";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("large") << 5e9 << "5000000000";
        // Values beyond 64 bits clamp to the largest 64-bit integer, and NaN stores 0.
        QTest::newRow("beyond 64 bits") << 1e300 << "9223372036854775807";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "0";
    }
    void integerText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        plistDict *root = freshRoot();
        root->SetInteger(QStringLiteral("k"), value);
        QCOMPARE(root->GetValue(QStringLiteral("k")), text);
    }

    void numbersFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("integer");
        QTest::addColumn<double>("real");
        QTest::newRow("plain") << "42" << 42 << 42.0;
        // Only the leading number is read, so "12abc" gives 12, and text with no number gives 0.
        QTest::newRow("trailing junk") << "12abc" << 12 << 12.0;
        QTest::newRow("not a number") << "abc" << 0 << 0.0;
        QTest::newRow("empty") << "" << 0 << 0.0;
        // The integer read drops the fraction toward zero, 2.7 to 2 and -2.7 to -2.
        QTest::newRow("fraction") << "2.7" << 2 << 2.7;
        QTest::newRow("negative fraction") << "-2.7" << -2 << -2.7;
        QTest::newRow("leading blank") << " 8" << 8 << 8.0;
        QTest::newRow("exponent") << "1.5e3" << 1500 << 1500.0;
        QTest::newRow("dangling exponent") << "3e" << 3 << 3.0;
        // The integer read clamps to int range, while the real read keeps the full value.
        QTest::newRow("beyond 32 bits") << "99999999999" << std::numeric_limits<int>::max() << 99999999999.0;
        QTest::newRow("below 32 bits") << "-99999999999" << std::numeric_limits<int>::min() << -99999999999.0;
    }
    void numbersFromText()
    {
        QFETCH(QString, text);
        QFETCH(int, integer);
        QFETCH(double, real);
        plistDict *root = freshRoot();
        // Stored as text from a file: give the entry its value directly.
        root->SetInteger(QStringLiteral("i"), 0);
        root->values.insert(QStringLiteral("i"), text);
        root->SetDouble(QStringLiteral("r"), 0);
        root->values.insert(QStringLiteral("r"), text);
        QCOMPARE(root->GetInteger(QStringLiteral("i")), integer);
        QCOMPARE(root->GetDouble(QStringLiteral("r")), real);
        QCOMPARE(root->GetReal(QStringLiteral("r")), real);
    }

    void realsAndBooleans()
    {
        plistDict *root = freshRoot();
        root->SetDouble(QStringLiteral("a"), 0.1);
        root->SetReal(QStringLiteral("b"), 1e20);
        root->SetReal(QStringLiteral("c"), -2.5);
        root->SetBoolean(QStringLiteral("t"), true);
        root->SetBoolean(QStringLiteral("f"), false);
        // Reals print in their shortest form, so 1e20 shows as 1e+20.
        QCOMPARE(describe(root),
                 QStringLiteral("{a:real=0.1,b:real=1e+20,c:real=-2.5,t:boolean=true,f:boolean=false}"));
        QCOMPARE(root->GetDouble(QStringLiteral("b")), 1e20);
        root->values.insert(QStringLiteral("t"), QStringLiteral("TRUE"));
        // The boolean text is compared ignoring case; any other word, such as "yes", reads false.
        QVERIFY(root->GetBoolean(QStringLiteral("t")));
        root->values.insert(QStringLiteral("t"), QStringLiteral("yes"));
        QVERIFY(!root->GetBoolean(QStringLiteral("t")));
    }

    void datesRoundTrip()
    {
        plistDict *root = freshRoot();
        const QDateTime when(QDate(2016, 3, 7), QTime(9, 5, 0));
        root->SetDate(QStringLiteral("d"), when);
        QCOMPARE(root->GetValue(QStringLiteral("d")), QStringLiteral("2016-03-07T09:05:00Z"));
        QCOMPARE(root->GetDate(QStringLiteral("d")), when);
        root->SetDate(QStringLiteral("y"), QDateTime(QDate(987, 12, 31), QTime(23, 59, 58)));
        // The year is written without padding, so 987 stays three digits.
        QCOMPARE(root->GetValue(QStringLiteral("y")), QStringLiteral("987-12-31T23:59:58Z"));
        expectNoError();
    }

    void dateTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // null: unreadable
        QTest::newRow("full") << "2016-03-07T09:05:00Z" << QDateTime(QDate(2016, 3, 7), QTime(9, 5));
        QTest::newRow("no Z") << "2016-03-07T09:05:07" << QDateTime(QDate(2016, 3, 7), QTime(9, 5, 7));
        QTest::newRow("date only") << "2016-03-07" << QDateTime(QDate(2016, 3, 7), QTime(0, 0));
        QTest::newRow("hour only") << "2016-03-07T09" << QDateTime(QDate(2016, 3, 7), QTime(9, 0));
        // Fields are taken as given and then added, so 23:75 becomes 00:15 of the next day.
        QTest::newRow("minutes roll over") << "2016-03-07T23:75:00Z" << QDateTime(QDate(2016, 3, 8), QTime(0, 15));
        // A day the calendar lacks makes the read fail, returning a null date and reporting the
        // text.
        QTest::newRow("no such day") << "2016-02-30T00:00:00Z" << QDateTime();
        QTest::newRow("words") << "yesterday" << QDateTime();
        QTest::newRow("two fields") << "2016-03" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void dateTexts()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        plistDict *root = freshRoot();
        // Gives the entry the date type before its text is replaced.
        root->SetDate(QStringLiteral("d"), QDateTime::currentDateTime());
        root->values.insert(QStringLiteral("d"), text);
        const QDateTime got = root->GetDate(QStringLiteral("d"));
        if (expected.isNull()) {
            QVERIFY(got.isNull());
            expectError(QStringLiteral("Could not create date object from d(") + text + u')');
        } else {
            QCOMPARE(got, expected);
            expectNoError();
        }
    }

    // Dates are their text's fields: the days the clocks change read no differently, and
    // a time the local clocks skip still reads and stores as written.
    void datesKeepTheirFieldsWhenTheClocksChange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("stored");
        QTest::newRow("clocks go forward")
            << "2016-03-27T09:05:00Z" << QDate(2016, 3, 27) << QTime(9, 5) << "2016-03-27T09:05:00Z";
        QTest::newRow("clocks go back") << "2016-10-30T09:05:00Z" << QDate(2016, 10, 30) << QTime(9, 5)
                                        << "2016-10-30T09:05:00Z";
        QTest::newRow("skipped hour") << "2016-03-27T02:30:00Z" << QDate(2016, 3, 27) << QTime(2, 30)
                                      << "2016-03-27T02:30:00Z";
        QTest::newRow("repeated hour") << "2016-10-30T02:30:00Z" << QDate(2016, 10, 30) << QTime(2, 30)
                                       << "2016-10-30T02:30:00Z";
        QTest::newRow("rolls over into the skipped hour")
            << "2016-03-27T01:90:00Z" << QDate(2016, 3, 27) << QTime(2, 30) << "2016-03-27T02:30:00Z";
        QTest::newRow("rolls over the night before")
            << "2016-03-26T23:75:00Z" << QDate(2016, 3, 27) << QTime(0, 15) << "2016-03-27T00:15:00Z";
    }
    void datesKeepTheirFieldsWhenTheClocksChange()
    {
#ifndef Q_OS_UNIX
        QSKIP("sets the process's time zone through TZ");
#else
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QString, stored);
        // A zone with daylight saving, whatever the machine's own.
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        const QByteArray oldZone = qgetenv("TZ");
        // Berlin changes clocks on 27 March and 30 October 2016; 02:30 on 27 March does not exist
        // there.
        qputenv("TZ", "Europe/Berlin");
        // tzset makes the C library re-read TZ.
        tzset();
        // The old zone, or its absence, is put back however the test ends.
        const auto restore = qScopeGuard([&] {
            if (hadZone)
                qputenv("TZ", oldZone);
            else
                qunsetenv("TZ");
            tzset();
        });
        // July in Berlin is two hours ahead of UTC, so 7200 shows the new zone is in force.
        QCOMPARE(QDateTime(QDate(2016, 7, 1), QTime(12, 0)).offsetFromUtc(), 7200); // the zone took

        plistDict *root = freshRoot();
        root->SetDate(QStringLiteral("d"), QDateTime::currentDateTime());
        root->values.insert(QStringLiteral("d"), text);
        const QDateTime got = root->GetDate(QStringLiteral("d"));
        expectNoError();
        QVERIFY(got.isValid());
        QCOMPARE(got.date(), date);
        QCOMPARE(got.time(), time);
        root->SetDate(QStringLiteral("again"), got);
        QCOMPARE(root->GetValue(QStringLiteral("again")), stored);
#endif
    }

    void colorsRoundTrip()
    {
        plistDict *root = freshRoot();
        root->SetColor(QStringLiteral("c"), Rgb{5, 200, 16});
        // Two uppercase hex digits per channel, red first: 5, 200, 16 give 05C810.
        QCOMPARE(root->GetValue(QStringLiteral("c")), QStringLiteral("05C810"));
        QCOMPARE(root->GetColor(QStringLiteral("c")), (Rgb{5, 200, 16}));
        root->values.insert(QStringLiteral("c"), QStringLiteral("ff00zz"));
        // An unreadable pair reads 0, so "ff00zz" gives red 255 and blue 0.
        QCOMPARE(root->GetColor(QStringLiteral("c")), (Rgb{255, 0, 0}));
        root->values.insert(QStringLiteral("c"), QStringLiteral("A"));
        QCOMPARE(root->GetColor(QStringLiteral("c")), (Rgb{10, 0, 10}));
        // Two digits a channel, whatever the caller hands in.
        root->SetColor(QStringLiteral("c"), Rgb{300, -1, 16});
        // Channels clamp to 0..255, so 300 and -1 store FF and 00.
        QCOMPARE(root->GetValue(QStringLiteral("c")), QStringLiteral("FF0010"));
    }

    void settersResetSearchMarksAppendsDoNot()
    {
        plistDict *root = freshRoot();
        root->searched.insert(QStringLiteral("s"), true);
        root->SetString(QStringLiteral("s"), QStringLiteral("x"));
        // A set resets the key's searched mark to false.
        QCOMPARE(root->searched.value(QStringLiteral("s"), true), false);
        root->AddArray(QStringLiteral("a"));
        // AddArray gives the new key a searched mark, while appends to an array add none.
        QVERIFY(root->searched.contains(QStringLiteral("a")));
        plistDict *a = root->child(QStringLiteral("a"));
        a->AppendString(QStringLiteral("x"));
        QVERIFY(!a->searched.contains(QStringLiteral("0")));
    }

    void setList_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("stored");
        const QStringList abc{"a", "b", "c"};
        QTest::newRow("all") << abc << 0 << 2 << "[0:string=a,1:string=b,2:string=c]";
        QTest::newRow("middle") << abc << 1 << 1 << "[0:string=b]";
        // A last past the end stops at the end; a first past the end is expected to start at 0.
        QTest::newRow("last past the end") << abc << 1 << 9 << "[0:string=b,1:string=c]";
        QTest::newRow("first past the end") << abc << 5 << 1 << "[0:string=a,1:string=b]";
        QTest::newRow("negative first") << abc << -3 << 0 << "[0:string=a]";
        // last before first stores an empty array.
        QTest::newRow("last before first") << abc << 2 << 1 << "[]";
        QTest::newRow("empty list") << QStringList() << 0 << -1 << "[]";
    }
    void setList()
    {
        QFETCH(QStringList, list);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, stored);
        plistDict *root = freshRoot();
        root->SetList(QStringLiteral("L"), list, first, last);
        QCOMPARE(root->GetType(QStringLiteral("L")), QStringLiteral("array"));
        QCOMPARE(describe(root->child(QStringLiteral("L"))), stored);
    }

    void setListReplacesAndGoesLast()
    {
        plistDict *root = freshRoot();
        QStringList ten;
        for (int i = 0; i < 10; ++i)
            ten.append(QStringLiteral("group %1[").arg(i));
        root->SetList(QStringLiteral("GroupMessages"), ten, 0, 9);
        root->SetInteger(QStringLiteral("Top"), 1);
        QStringList back;
        // GetList fills from position 0 of the passed list.
        root->GetList(QStringLiteral("GroupMessages"), back, 0);
        QCOMPARE(back, ten);

        // Storing again drops the old array and adds the new one at the end, behind Top.
        root->SetList(QStringLiteral("GroupMessages"), {"x", "y", "z"}, 0, 2);
        QCOMPARE(root->child(QStringLiteral("GroupMessages"))->count(), 3);
        // The cursor, still at position 0, now finds Top.
        QCOMPARE(root->CurrentKey(), QStringLiteral("Top")); // the re-added key comes last
        QCOMPARE(describe(root),
                 QStringLiteral("{Top:integer=1,GroupMessages:array[0:string=x,1:string=y,2:string=z]}"));
    }

    void getList()
    {
        plistDict *root = freshRoot();
        QStringList list{"stale"};
        // A missing key empties the list and leaves an empty dictionary under the key.
        root->GetList(QStringLiteral("GroupMessages"), list, 0);
        QVERIFY(list.isEmpty());
        QCOMPARE(root->GetType(QStringLiteral("GroupMessages")), QStringLiteral("dict"));
        root->SetList(QStringLiteral("GroupMessages"), {"a", "b"}, 0, 1);
        QCOMPARE(root->GetType(QStringLiteral("GroupMessages")), QStringLiteral("array"));
        root->GetList(QStringLiteral("GroupMessages"), list, 1);
        // Offset 1 leaves position 0 empty and puts the elements after it.
        QCOMPARE(list, QStringList({"", "a", "b"}));

        // A scalar under the key has no elements to give.
        root->SetString(QStringLiteral("s"), QStringLiteral("x"));
        root->GetList(QStringLiteral("s"), list, 0);
        QVERIFY(list.isEmpty());
        expectError(QStringLiteral("Child exists: s already exists"));
    }

    void getListOnAnArrayWithAStrayKeyEnds()
    {
        plistDict *root = freshRoot();
        plistDict *list = stringArray(root, {"a", "b"});
        list->types.insert(QStringLiteral("x"), QStringLiteral("string"));
        list->values.insert(QStringLiteral("x"), QStringLiteral("stray"));
        QStringList out;
        // Reading stops at the first key that is no element number, so "x" is left out.
        root->GetList(QStringLiteral("list"), out, 0);
        QCOMPARE(out, QStringList({"a", "b"})); // "x" is no element
    }

    void appendFamily()
    {
        plistDict *root = freshRoot();
        plistDict *list = stringArray(root, {"a", "b"});
        list->AppendInteger(-7);
        // indexOf follows the last appended element, here 2.
        QCOMPARE(list->indexOf, 2);
        list->AppendDouble(0.5);
        list->AppendBoolean(false);
        list->AppendData(QStringLiteral("AAEC"));
        list->AppendDate(QDateTime(QDate(2016, 3, 7), QTime(9, 5)));
        list->AppendColor(Rgb{255, 0, 16});
        plistDict *dict = list->AppendDict();
        dict->SetString(QStringLiteral("k"), QStringLiteral("v"));
        // An appended dictionary is named by its element number and linked to the array.
        QCOMPARE(dict->name, QStringLiteral("8"));
        QVERIFY(dict->parent == list);
        // The range 1..5 of a three-item list clamps to q and r.
        list->AppendList({"p", "q", "r"}, 1, 5);
        expectNoError();
        QCOMPARE(describe(list),
                 QStringLiteral("[0:string=a,1:string=b,2:integer=-7,3:real=0.5,4:boolean=false,"
                                "5:data=AAEC,6:date=2016-03-07T09:05:00Z,7:string=FF0010,"
                                "8:dict{k:string=v},9:array[0:string=q,1:string=r]]"));
        // A nested array appended in memory is attached to the same file as the root.
        QCOMPARE(list->index(9)->file(), m_file.get());
    }

    void textHelpers_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "abc"
                               << "abc";
        QTest::newRow("brackets") << "a<b>c"
                                  << "a&lt;b&gt;c";
        // "&amp;" already escaped is escaped again, so unescaping gives back the original text.
        QTest::newRow("ampersand") << "a & b &amp;"
                                   << "a &amp; b &amp;amp;";
        // Square brackets are left as they are.
        QTest::newRow("group record") << "Group[A[x]]"
                                      << "Group[A[x]]";
    }
    void textHelpers()
    {
        QFETCH(QString, raw);
        QFETCH(QString, escaped);
        QCOMPARE(plistDict::BracketsToCode(raw), escaped);
        QCOMPARE(plistDict::CodeToBrackets(escaped), raw);
    }

    void unescapingTakesBracketsInAnyCaseAndTheOtherEntitiesExactly()
    {
        // &lt; and &gt; are read in any case; &amp; and numeric references only as written, so
        // "&AMP;" and unknown names stay.
        QCOMPARE(plistDict::CodeToBrackets(QStringLiteral("&LT;&Gt;&amp;&#60;&#x3e;")), QStringLiteral("<>&<>"));
        QCOMPARE(plistDict::CodeToBrackets(QStringLiteral("Q&A &AMP; &bogus;")), QStringLiteral("Q&A &AMP; &bogus;"));
        // Leading tabs, CRs and control characters go, up to the first space; trailing ones stay.
        QCOMPARE(ExposedDict::StripAll(QStringLiteral("\t\r\x01 x\t")), QStringLiteral(" x\t"));
        QCOMPARE(ExposedDict::StripAll(QStringLiteral("\t\t")), QString());
        // MakeTwo pads to two digits.
        QCOMPARE(ExposedDict::MakeTwo(7), QStringLiteral("07"));
        QCOMPARE(ExposedDict::MakeTwo(12), QStringLiteral("12"));
    }
};

// These tests need no widgets, so no GUI application object is created.
QTEST_GUILESS_MAIN(TestPlistDict)
#include "tst_PlistDict.moc"

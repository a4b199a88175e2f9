#include "FuzzChecks.h"

#include "DeviceModel.h"
#include "book/GroupRecord.h"
#include "plist/BinaryPlist.h"
#include "plist/PlistDict.h"
#include "plist/PlistFile.h"
#include "plist/PlistReader.h"
#include "plist/PlistText.h"
#include "transfer/Protocol.h"

#include <QDir>
#include <QFile>

#include <utility>
#include <vector>

// What legitimately differs between a tree read from a file and the tree read back
// after the writer saved it. The reader is a line reader made for the writer's own
// layout; from arbitrary bytes it builds trees the writer cannot always express:
//
//  - a value holding line breaks is written as it stands, over several lines; reading
//    it back ends every line with a CR (CR LF and LF included) and strips the leading
//    control characters of every line but the first; the last line, written together
//    with the closing tag, adds nothing when nothing is left of it;
//  - a "data" value is written on a line of its own, so it loses every line break and
//    the leading control characters of each of its lines; bytes that are not UTF-8 at
//    the ends of two of its lines may then join into one character;
//  - a "boolean" is written as <true/> or <false/>: any value other than "true" (in
//    any case) comes back as "false", and the type name's spelling as "boolean";
//  - type names compare without regard to case ("DATA" comes back as "data");
//  - array elements are written without keys and come back numbered 0, 1, 2 ... in
//    the order of the type table, whatever keys the file gave them (blank lines and
//    stray <key> lines inside an array skip or replace numbers);
//  - a scalar that never got its value text (its file ended inside it) comes back
//    with an empty one;
//  - "&lt;" and "&gt;" in a value decode to "<" and ">" when read; a tree read from a
//    file never holds them any more, so they do not show up here;
//  - element names that start or end with "/", or are "key", are not element names
//    the writer can put back: a tree holding such a type is saved and loaded (which
//    must not fail) but not compared.
//
// The binary path goes through libplist both ways in standard XML, so none of that
// holds for it: texts and keys reach the file and come back exactly as they are
// ("&", "&lt;" and line breaks included). Integers, reals, dates and data come back
// in libplist's own form (a date it cannot read becomes 1970-01-01, "012" becomes
// "12" ...). For those the check asks that the form, once reached, stays, and that an
// entry of its own comes back as it should.

namespace FuzzChecks {

namespace {

const QString kFile = QStringLiteral("AppData.plist");

bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A text for a report: quoted, with control characters and anything beyond ASCII as codes.
QString shown(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 32 && u < 127 && u != u'\\' && u != u'"')
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
    }
    return out + u'"';
}

bool isContainer(const QString &type)
{
    return sameText(type, QStringLiteral("dict")) || sameText(type, QStringLiteral("array"));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString stripLeadingControls(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).unicode() < 32)
        ++i;
    return text.mid(i);
}

// Lines as the reader sees them: a line ends at CR, LF or CR LF.
QStringList splitLines(const QString &text)
{
    QStringList lines{QString()};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            lines.append(QString());
        } else {
            lines.last().append(c);
        }
    }
    return lines;
}

// A value as the reader gives it back once the writer has saved it.
QString afterXmlRoundTrip(const QString &type, const QString &value)
{
    if (sameText(type, QStringLiteral("boolean")))
        return sameText(value, QStringLiteral("true")) ? QStringLiteral("true") : QStringLiteral("false");
    const QStringList lines = splitLines(value);
    if (sameText(type, QStringLiteral("data"))) {
        QString joined;
        for (const QString &line : lines)
            joined += stripLeadingControls(line);
        // Data lines join without a break, and the whole is unescaped and decoded once
        // more: an entity split over two lines ("&gt" CR ";") becomes one, and so do the
        // two halves of a character split over two lines.
        return plistDict::CodeToBrackets(PlistText::decode(PlistText::encode(joined)));
    }
    if (lines.size() == 1)
        return value;
    // Each line ends in a CR; the last one only when something is left of it besides
    // its closing tag.
    QString joined = lines.first() + u'\r';
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = stripLeadingControls(lines.at(i));
        if (i + 1 < lines.size() || !line.isEmpty())
            joined += line + u'\r';
    }
    return joined;
}

// Type names the writer can write so that they read back as themselves.
bool writableType(const QString &type)
{
    return !type.startsWith(u'/') && !type.endsWith(u'/') && !sameText(type, QStringLiteral("key"));
}

// Visits every node of a tree without recursion (files can nest very deep).
template<typename Visit>
void forEachNode(plistDict *root, Visit visit)
{
    std::vector<plistDict *> pending{root};
    while (!pending.empty()) {
        plistDict *node = pending.back();
        pending.pop_back();
        visit(node);
        for (qsizetype i = 0; i < node->types.size(); ++i) {
            if (!isContainer(node->types.valueAt(i)))
                continue;
            if (plistDict *c = node->child(node->types.keyAt(i)))
                pending.push_back(c);
        }
    }
}

bool writableTree(plistDict *root)
{
    bool ok = true;
    forEachNode(root, [&](plistDict *node) {
        for (qsizetype i = 0; i < node->types.size(); ++i)
            ok = ok && writableType(node->types.valueAt(i));
    });
    return ok;
}

// AsWritten: values as the XML writer can express them (afterXmlRoundTrip).
// TextsExact: the values libplist keeps as they are must come back exactly; the others
// are not compared. Exact: every value exactly. Identical: every key (array positions
// too), type name and value exactly.
enum class Values { AsWritten, TextsExact, Exact, Identical };

// Whether libplist gives this value back as it is.
bool keptAsItIs(const QString &type)
{
    for (const char *converted : {"integer", "real", "date", "data"}) {
        if (sameText(type, QLatin1String(converted)))
            return false;
    }
    return true;
}

// Empty when `after` is `before` as it comes back from a save; else the first difference.
QString compareTrees(plistDict *before, plistDict *after, Values values = Values::AsWritten)
{
    struct Pair
    {
        plistDict *a;
        plistDict *b;
        QString where;
    };
    std::vector<Pair> pending{{before, after, QStringLiteral("root")}};
    while (!pending.empty()) {
        const Pair p = std::move(pending.back());
        pending.pop_back();
        if (p.a->isArray != p.b->isArray)
            return p.where + QStringLiteral(": array and dictionary swapped");
        if (p.a->count() != p.b->count())
            return p.where + QStringLiteral(": %1 entries became %2").arg(p.a->count()).arg(p.b->count());
        for (qsizetype i = 0; i < p.a->types.size(); ++i) {
            const QString &keyA = p.a->types.keyAt(i);
            const QString &keyB = p.b->types.keyAt(i);
            const QString &typeA = p.a->types.valueAt(i);
            const QString &typeB = p.b->types.valueAt(i);
            const QString where = p.where + u'/' + keyA;
            if ((!p.a->isArray || values == Values::Identical) && keyB != keyA)
                return where + QStringLiteral(": key came back as ") + shown(keyB);
            if (values == Values::Identical ? typeA != typeB : !sameText(typeA, typeB))
                return where + QStringLiteral(": type %1 came back as %2").arg(typeA, typeB);
            if (isContainer(typeA)) {
                plistDict *childA = p.a->child(keyA);
                plistDict *childB = p.b->child(keyB);
                if (!childA || !childB)
                    return where + QStringLiteral(": container without its node");
                pending.push_back({childA, childB, where});
                continue;
            }
            if (values == Values::TextsExact && !keptAsItIs(typeA))
                continue;
            const QString expected = values == Values::AsWritten ? afterXmlRoundTrip(typeA, p.a->values.value(keyA))
                                                                 : p.a->values.value(keyA);
            const QString got = p.b->values.value(keyB);
            if (got != expected) {
                return where
                    + QStringLiteral(": value %1 came back as %2, expected %3")
                          .arg(shown(p.a->values.value(keyA)), shown(got), shown(expected));
            }
        }
    }
    return {};
}

} // namespace

QString xmlPlist(const QByteArray &bytes, const QString &workDir)
{
    if (BinaryPlist::looksBinary(bytes))
        return {}; // the binary check's business
    const QString path = QDir(workDir).filePath(kFile);
    if (!writeFile(path, bytes))
        return QStringLiteral("could not write ") + path;

    plist first(path);
    if (first.isBinary)
        return QStringLiteral("a text file was taken for a binary one");

    // Read on demand, with every container that can be set aside set aside, and
    // saved before anything reads it: the same tree and the same file.
    const qsizetype deferMinimum = std::exchange(PlistReader::deferMinimum, 0);
    plist onDemand(path, {}, plist::Reading::OnDemand);
    PlistReader::deferMinimum = deferMinimum;
    onDemand.savePath = path + QStringLiteral(".onDemand");
    onDemand.Save();

    first.Save();
    if (!first.saveErrorReason.isEmpty())
        return QStringLiteral("first save failed: ") + first.saveErrorReason;
    if (readFile(onDemand.savePath) != readFile(path))
        return QStringLiteral("read on demand, the file saves otherwise");
    if (const QString diff = compareTrees(first.root.get(), onDemand.root.get(), Values::Identical); !diff.isEmpty())
        return QStringLiteral("read on demand, the tree differs: ") + diff;

    plist second(path);
    if (second.error)
        return QStringLiteral("the saved file does not load: ") + second.errorMessage;
    if (!writableTree(first.root.get()))
        return {};
    if (const QString diff = compareTrees(first.root.get(), second.root.get()); !diff.isEmpty())
        return QStringLiteral("second load differs: ") + diff;

    // What the writer wrote once, it writes the same way ever after.
    second.Save();
    const QByteArray written = readFile(path);
    plist third(path);
    third.Save();
    if (readFile(path) != written)
        return QStringLiteral("a further save and load changed the file");
    return {};
}

QString binaryPlist(const QByteArray &bytes, const QString &workDir)
{
    if (!BinaryPlist::looksBinary(bytes))
        return {};
    const QString path = QDir(workDir).filePath(kFile);
    QFile::remove(path + QStringLiteral(" temp"));
    if (!writeFile(path, bytes))
        return QStringLiteral("could not write ") + path;

    plist first(path);
    if (!first.isBinary)
        return QStringLiteral("a binary file was taken for a text one");
    if (readFile(path) != bytes)
        return QStringLiteral("loading changed the file");

    // An entry of our own, with the characters that need escaping in XML.
    const QString probeKey = QStringLiteral("wmmu probe");
    const QString probeValue = QStringLiteral("Q&A <1> &amp; &#38;");
    const bool probe = !first.root->Exists(probeKey);
    if (probe)
        first.root->SetString(probeKey, probeValue);

    // From here on the error state tells about the save alone.
    first.error = false;
    first.errorMessage.clear();
    first.Save(true);
    if (QFile::exists(first.savePath))
        return QStringLiteral("the XML copy is still there after Save(true)");
    if (!first.saveErrorReason.isEmpty()) {
        if (readFile(path) != bytes)
            return QStringLiteral("a failed save changed the file");
        return {};
    }
    if (first.error)
        return QStringLiteral("a failed save was not given a reason: ") + first.errorMessage;
    if (!BinaryPlist::looksBinary(readFile(path)))
        return QStringLiteral("the saved file is not binary");

    plist second(path);
    if (second.error)
        return QStringLiteral("the saved file does not load: ") + second.errorMessage;
    if (!writableTree(first.root.get())) {
        second.Cleanup();
        return {};
    }
    if (const QString diff = compareTrees(first.root.get(), second.root.get(), Values::TextsExact); !diff.isEmpty())
        return QStringLiteral("second load differs: ") + diff;
    // "Q&A" was refused by libplist until ampersands were escaped for it, and came
    // back as "Q&amp;A" until they were unescaped on the way back.
    if (probe && second.root->GetString(probeKey) != probeValue)
        return QStringLiteral("the probe came back as ") + shown(second.root->GetString(probeKey));

    // Whatever form libplist gave the values, a further save keeps it.
    second.Save(true);
    if (!second.saveErrorReason.isEmpty())
        return QStringLiteral("a second save failed: ") + second.saveErrorReason;
    plist third(path);
    third.Cleanup();
    if (const QString diff = compareTrees(second.root.get(), third.root.get(), Values::Exact); !diff.isEmpty())
        return QStringLiteral("third load differs: ") + diff;
    return {};
}

QString readAnswer(const QByteArray &bytes)
{
    // The read parses an answer only once it ends in the end marker.
    QString answer = QString::fromUtf8(bytes);
    if (!answer.endsWith(QChar(Protocol::kEnd)))
        answer += QChar(Protocol::kEnd);
    const QList<Protocol::Row> rows = Protocol::parseReadAnswer(answer);
    if (rows.size() != BookRules::kMessageCount)
        return QStringLiteral("%1 rows").arg(rows.size());
    DeviceModel::Group group;
    group.name = "Fuzz";
    for (int r = 0; r < rows.size(); ++r) {
        const Protocol::Row &row = rows.at(r);
        if (row.name.contains(u'\n') || row.text.contains(u'\n'))
            return QStringLiteral("row %1 holds a line break").arg(r + 1);
        if (row.name.contains(u':') || row.name.size() > BookRules::messageNameMaxChars(r))
            return QStringLiteral("row %1 has the name %2").arg(r + 1).arg(shown(row.name));
        group.messages.append(Protocol::messagePayload(row.name, row.text).toUtf8());
    }

    // Written to a device the way the write sends them, and read out again.
    DeviceModel device(0, 38400);
    device.setGroup(0, group);
    const QList<Protocol::Row> again = Protocol::parseReadAnswer(QString::fromUtf8(device.readAnswer()));
    for (int r = 0; r < rows.size(); ++r) {
        // A name without a text is not sent.
        const Protocol::Row expected = rows.at(r).text.isEmpty() ? Protocol::Row{} : rows.at(r);
        if (again.value(r) != expected)
            return QStringLiteral("row %1 %2 / %3 came back from the device as %4 / %5")
                .arg(r + 1)
                .arg(shown(rows.at(r).name), shown(rows.at(r).text), shown(again.value(r).name),
                     shown(again.value(r).text));
    }
    return {};
}

QString groupRecord(const QByteArray &bytes)
{
    const GroupRecord first = decodeGroupRecord(QString::fromUtf8(bytes));
    if (first.names.size() != BookRules::kMessageCount || first.texts.size() != BookRules::kMessageCount)
        return QStringLiteral("decoded %1 names and %2 texts").arg(first.names.size()).arg(first.texts.size());
    const QString record = encodeGroupRecord(first.groupName, first.names, first.texts);
    const GroupRecord second = decodeGroupRecord(record);
    if (second.groupName != first.groupName)
        return QStringLiteral("group name %1 came back as %2").arg(shown(first.groupName), shown(second.groupName));
    for (int r = 0; r < BookRules::kMessageCount; ++r) {
        if (second.names.at(r) != first.names.at(r) || second.texts.at(r) != first.texts.at(r))
            return QStringLiteral("message %1 came back as %2 / %3")
                .arg(r + 1)
                .arg(shown(second.names.at(r)), shown(second.texts.at(r)));
    }
    if (encodeGroupRecord(second.groupName, second.names, second.texts) != record)
        return QStringLiteral("encoding the decoded record changed it");
    return {};
}

} // namespace FuzzChecks

#include "FuzzChecks.h"

#include "DeviceModel.h"
#include "book/GroupRecord.h"
#include "book/TextLength.h"
#include "plist/BinaryPlist.h"
#include "plist/PlistDict.h"
#include "plist/PlistFile.h"
#include "plist/PlistReader.h"
#include "plist/PlistText.h"
#include "transfer/Protocol.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <plist/plist.h>

#include <cmath>
#include <cstring>
#include <memory>

#include <utility>
#include <vector>

// What legitimately differs between a tree read from a file and the tree read back
// after the writer saved it. The reader is a line reader; from arbitrary bytes it
// builds trees (or refuses them: then both loads are empty) that the writer cannot
// always express:
//
//  - a "data" value is written on a line of its own, so it loses every line break and
//    the leading spaces and control characters of each of its lines; bytes that are
//    not UTF-8 at the ends of two of its lines may then join into one character;
//  - a "boolean" is written as <true/> or <false/>: any value other than "true" (in
//    any case) comes back as "false", and the type name's spelling as "boolean";
//  - type names compare without regard to case ("DATA" comes back as "data");
//  - array elements are written without keys and come back numbered 0, 1, 2 ... in
//    the order of the type table, whatever keys the file gave them (blank lines
//    inside an array skip numbers);
//  - a scalar that never got its value text (its file ended inside it) comes back
//    with an empty one.
//
// Every other key and value comes back exactly: line breaks as they were (CR, LF or
// CR LF), the indentation of continuation lines, "&" and brackets (escaped by the
// writer, decoded by the reader).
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

QString stripLeadingSpaces(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).unicode() <= 32)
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
    if (!sameText(type, QStringLiteral("data")))
        return value;
    QString joined;
    for (const QString &line : splitLines(value))
        joined += stripLeadingSpaces(line);
    // The two halves of a character split over two lines join once written together.
    return PlistText::decode(PlistText::encode(joined));
}

// Type names the writer can write so that they read back as themselves (the
// reader takes element names of name characters only; the API sets any text).
bool writableType(const QString &type)
{
    return !type.isEmpty() && !type.contains(u'/') && !type.contains(u'<') && !type.contains(u'>')
        && !sameText(type, QStringLiteral("key"));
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

namespace {

// The fuzz bytes, taken one at a time; zeros once they run out.
class Input
{
public:
    explicit Input(const QByteArray &bytes) : m_bytes(bytes) {}
    uint8_t next() { return m_pos < m_bytes.size() ? uint8_t(m_bytes.at(m_pos++)) : 0; }
    bool done() const { return m_pos >= m_bytes.size(); }
    quint64 wide(int bytes)
    {
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | next();
        return v;
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

// Pieces texts are made of: what XML escapes or could mistake for markup, line breaks,
// blanks, characters beyond ASCII.
const char16_t *const kPieces[] = {
    u"a",    u"Zed",   u"0",     u" ",         u"\t",       u"\n",       u"&",      u"<",         u">",
    u"\"",   u"'",     u";",     u"#",         u"]]>",      u"<!--",     u"-->",    u"&amp;",     u"&lt;",
    u"&#38;", u"&#x41;", u"</string>", u"<![CDATA[", u"\u00e9", u"\u2713", u"\U0001F600", u"\r", u"\r\n",
    u"\x01", u"key",  u"  ",    u"x y",       u"[",        u"]",        u"<dict>", u"</key>",    u"\n\t",
};

QString makeText(Input &in)
{
    QString text;
    const int pieces = in.next() % 10;
    for (int i = 0; i < pieces; ++i)
        text += QString::fromUtf16(kPieces[in.next() % std::size(kPieces)]);
    return text;
}

const QString kStringType = QStringLiteral("string");
const QString kIntegerType = QStringLiteral("integer");
const QString kRealType = QStringLiteral("real");
const QString kBooleanType = QStringLiteral("boolean");
const QString kDateType = QStringLiteral("date");
const QString kDataType = QStringLiteral("data");

// A scalar of the kind k, in the form our library stores it.
std::pair<QString, QString> makeScalar(Input &in, int k)
{
    switch (k) {
    case 0: return {kIntegerType, QString::number(qint64(in.wide(in.next() % 9)))};
    case 1: {
        const quint64 bits = in.wide(8);
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d))
            d = double(qint64(bits >> 11)) / 1024.0;
        return {kRealType, QString::number(d, 'g', 17)};
    }
    case 2: return {kBooleanType, in.next() % 2 ? QStringLiteral("true") : QStringLiteral("false")};
    case 3: {
        // Whole seconds, within what libplist keeps (32 bits of seconds from 2001).
        constexpr qint64 Sixty = 60ll * 365 * 24 * 3600;
        const qint64 seconds = qint64(in.wide(4) % quint64(2 * Sixty)) - Sixty;
        const QDateTime when = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addSecs(seconds);
        return {kDateType, when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))};
    }
    case 4: {
        QByteArray bytes;
        const int n = in.next() % 80;
        for (int i = 0; i < n; ++i)
            bytes += char(in.next());
        return {kDataType, QString::fromLatin1(bytes.toBase64())};
    }
    default: return {kStringType, makeText(in)};
    }
}

// Fills node from the input: a few entries of every kind, containers a few levels deep.
void fillTree(plistDict *node, Input &in, int depth, int &budget)
{
    const int count = in.next() % 7;
    for (int i = 0; i < count && budget > 0 && !in.done(); ++i) {
        --budget;
        const int kind = in.next() % 10;
        QString key;
        if (!node->isArray) {
            key = makeText(in);
            if (node->Exists(key))
                continue; // keys compare without regard to case here
        }
        const bool container = (kind == 8 || kind == 9) && depth < 6;
        if (container) {
            const bool array = kind == 9;
            plistDict *child = nullptr;
            if (node->isArray)
                child = array ? node->AppendArray() : node->AppendDict();
            else if (array && node->AddArray(key))
                child = node->child(key);
            else if (!array) {
                node->AddChild(key);
                child = node->child(key);
            }
            if (child)
                fillTree(child, in, depth + 1, budget);
            continue;
        }
        const auto [type, value] = makeScalar(in, kind < 5 ? kind : 5);
        if (node->isArray)
            key = QString::number(node->count());
        node->types.insert(key, type);
        node->values.insert(key, value);
    }
}

struct LibplistDeleter
{
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using LibplistNode = std::unique_ptr<void, LibplistDeleter>;

// The same tree in libplist.
plist_t toLibplist(plistDict *node)
{
    plist_t out = node->isArray ? plist_new_array() : plist_new_dict();
    for (qsizetype i = 0; i < node->types.size(); ++i) {
        const QString &key = node->types.keyAt(i);
        const QString &type = node->types.valueAt(i);
        const QString value = node->values.value(key);
        plist_t item = nullptr;
        if (isContainer(type)) {
            item = toLibplist(node->child(key));
        } else if (type == kIntegerType) {
            item = plist_new_uint(quint64(value.toLongLong()));
        } else if (type == kRealType) {
            item = plist_new_real(value.toDouble());
        } else if (type == kBooleanType) {
            item = plist_new_bool(value == u"true");
        } else if (type == kDateType) {
            const QDateTime when = QDateTime::fromString(value, Qt::ISODate);
            item = plist_new_date(int32_t(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(when)), 0);
        } else if (type == kDataType) {
            const QByteArray bytes = QByteArray::fromBase64(value.toLatin1());
            item = plist_new_data(bytes.constData(), quint64(bytes.size()));
        } else {
            item = plist_new_string(value.toUtf8().constData());
        }
        if (node->isArray)
            plist_array_append_item(out, item);
        else
            plist_dict_set_item(out, key.toUtf8().constData(), item);
    }
    return out;
}

QByteArray libplistXmlOf(plist_t node)
{
    char *text = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &text, &length);
    const QByteArray xml(text, text ? qsizetype(length) : 0);
    plist_to_xml_free(text);
    return xml;
}

// Empty when got is the tree made; else the first difference.
QString sameTree(plistDict *made, plistDict *got, const QString &where = QStringLiteral("root"))
{
    if (made->isArray != got->isArray)
        return where + QStringLiteral(": array and dictionary swapped");
    if (made->count() != got->count())
        return where + QStringLiteral(": %1 entries read as %2").arg(made->count()).arg(got->count());
    for (qsizetype i = 0; i < made->types.size(); ++i) {
        const QString &key = made->types.keyAt(i);
        const QString &gotKey = got->types.keyAt(i);
        const QString &type = made->types.valueAt(i);
        const QString here = where + u'/' + shown(key);
        if (!made->isArray && gotKey != key)
            return here + QStringLiteral(": key read as ") + shown(gotKey);
        if (!sameText(got->types.valueAt(i), type))
            return here + QStringLiteral(": type %1 read as %2").arg(type, got->types.valueAt(i));
        if (isContainer(type)) {
            if (const QString diff = sameTree(made->child(key), got->child(gotKey), here); !diff.isEmpty())
                return diff;
            continue;
        }
        const QString value = made->values.value(key);
        const QString read = got->values.value(gotKey);
        const bool same = type == kRealType ? value.toDouble() == read.toDouble() : value == read;
        if (!same)
            return here + QStringLiteral(": value %1 read as %2").arg(shown(value), shown(read));
    }
    return {};
}

// Whether XML can carry every key and string of the tree as it is: no CR (an XML reader
// reads it as LF) and no control characters but tab and LF.
bool xmlCarries(plistDict *node)
{
    const auto carries = [](const QString &text) {
        for (QChar c : text) {
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\n')
                return false;
        }
        return true;
    };
    for (qsizetype i = 0; i < node->types.size(); ++i) {
        const QString &key = node->types.keyAt(i);
        const QString &type = node->types.valueAt(i);
        if (!carries(key) || (!isContainer(type) && !carries(node->values.value(key))))
            return false;
        if (isContainer(type) && !xmlCarries(node->child(key)))
            return false;
    }
    return true;
}

// The text of an XML element as an XML reader reads it (for CDATA).
QString xmlText(QStringView escaped)
{
    return PlistText::fromXml(escaped);
}

// libplist's XML in another tool's layout. Lines inside a text over several lines are
// the text's own and stay as they are; so does the root's "<dict>" line.
QByteArray relaid(const QByteArray &xml, Input &in)
{
    const uint8_t layout = in.next();
    const int indent = layout & 3;      // tabs, 2 spaces, 4 spaces, a mix
    const bool comments = layout & 4;   // comment and blank lines, comments after elements
    const bool cdata = layout & 8;      // one-line texts as CDATA
    const bool pairs = layout & 16;     // empty containers as an opening and a closing tag
    const bool crlf = layout & 32;      // CR LF after every line outside a text
    const QStringList lines = QString::fromUtf8(xml).split(u'\n');
    QString out;
    bool inText = false;
    bool rootSeen = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        const bool last = i + 1 == lines.size();
        const bool continuation = inText;
        if (!continuation) {
            qsizetype tabs = 0;
            while (tabs < line.size() && line.at(tabs) == u'\t')
                ++tabs;
            QString body = line.mid(tabs);
            const bool isRoot = !rootSeen && (body == u"<dict>" || body == u"<dict/>");
            rootSeen = rootSeen || isRoot;
            // Does a text start here and go on over the next lines?
            for (const QString &tag : {QStringLiteral("string"), QStringLiteral("key"), QStringLiteral("data")}) {
                if (body.startsWith(u'<' + tag + u'>') && !body.contains(QStringLiteral("</") + tag + u'>'))
                    inText = true;
            }
            if (cdata && !inText && in.next() % 2) {
                for (const QString &tag : {QStringLiteral("string"), QStringLiteral("key")}) {
                    const QString open = u'<' + tag + u'>';
                    const QString close = QStringLiteral("</") + tag + u'>';
                    if (body.startsWith(open) && body.endsWith(close)) {
                        const QString text = xmlText(QStringView(body).sliced(open.size(),
                                                                             body.size() - open.size() - close.size()));
                        if (!text.contains(QStringLiteral("]]>")))
                            body = open + QStringLiteral("<![CDATA[") + text + QStringLiteral("]]>") + close;
                    }
                }
            }
            if (pairs && (body == u"<dict/>" || body == u"<array/>") && rootSeen && !isRoot)
                body = body == u"<dict/>" ? QStringLiteral("<dict></dict>") : QStringLiteral("<array></array>");
            QString lead;
            const int style = indent == 3 ? in.next() % 3 : indent;
            lead = style == 0 ? QString(tabs, u'\t') : QString(tabs * (style == 1 ? 2 : 4), u' ');
            if (isRoot)
                lead.clear();
            line = lead + body;
            if (comments && !isRoot && !inText && !body.isEmpty() && in.next() % 3 == 1)
                line += QStringLiteral(" <!-- after -->");
        } else {
            for (const QString &tag : {QStringLiteral("string"), QStringLiteral("key"), QStringLiteral("data")}) {
                if (line.contains(QStringLiteral("</") + tag + u'>'))
                    inText = false;
            }
        }
        out += line;
        if (last)
            break;
        // The line break belongs to the text when the text goes on.
        out += crlf && !inText ? QStringLiteral("\r\n") : QStringLiteral("\n");
        if (comments && !inText && rootSeen) {
            switch (in.next() % 8) {
            case 1: out += QStringLiteral("<!-- a note -->\n"); break;
            case 2: out += QStringLiteral("\t<!-- a note\n\tover <dict> two lines -->\n"); break;
            case 3: out += QStringLiteral("\n"); break; // a blank line: an array position, no element
            default: break;
            }
        }
    }
    return out.toUtf8();
}

} // namespace

QString libplistXml(const QByteArray &bytes, const QString &workDir)
{
    Input in(bytes);
    plistDict made;
    int budget = 120;
    fillTree(&made, in, 0, budget);

    const LibplistNode theirs(toLibplist(&made));
    const QByteArray written = libplistXmlOf(theirs.get());
    if (written.isEmpty())
        return QStringLiteral("libplist wrote nothing");
    const QByteArray file = relaid(written, in);
    const QString path = QDir(workDir).filePath(kFile);
    if (!writeFile(path, file))
        return QStringLiteral("could not write ") + path;

    plist ours(path);
    if (ours.error)
        return QStringLiteral("libplist's XML was not read: ") + ours.errorText() + QStringLiteral("\n")
            + QString::fromUtf8(file);
    if (const QString diff = sameTree(&made, ours.root.get()); !diff.isEmpty())
        return QStringLiteral("libplist's XML read as another tree: ") + diff + QStringLiteral("\n")
            + QString::fromUtf8(file);

    // Our save of what we read, read by libplist. Its XML of that tree is the one it
    // wrote at first, when XML can carry the texts.
    if (!xmlCarries(&made))
        return {};
    ours.savePath = path + QStringLiteral(".saved");
    ours.Save();
    if (ours.error)
        return QStringLiteral("our save failed: ") + ours.errorText();
    const QByteArray saved = readFile(ours.savePath);
    plist_t raw = nullptr;
    plist_from_xml(saved.constData(), uint32_t(saved.size()), &raw);
    const LibplistNode back(raw);
    if (!back)
        return QStringLiteral("libplist cannot read our save:\n") + QString::fromUtf8(saved);
    if (libplistXmlOf(back.get()) != written)
        return QStringLiteral("libplist reads another tree from our save:\n") + QString::fromUtf8(saved)
            + QStringLiteral("\nlibplist wrote at first:\n") + QString::fromUtf8(written);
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
        if (row.name.contains(u':') || TextLength::chars(row.name) > BookRules::messageNameMaxChars(r))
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

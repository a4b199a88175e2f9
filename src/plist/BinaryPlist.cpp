#include "plist/BinaryPlist.h"

#include <plist/plist.h>

#include <QStringList>

#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct NodeDeleter
{
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

bool fitsLength(const QByteArray &bytes)
{
    return !bytes.isEmpty() && quint64(bytes.size()) <= std::numeric_limits<uint32_t>::max();
}

// The length of the entity or character reference at the "&" at, as our reader takes
// them; 0 for an "&" that begins none.
qsizetype referenceLength(QByteArrayView at)
{
    const qsizetype semicolon = at.sliced(0, std::min<qsizetype>(at.size(), 34)).indexOf(';');
    if (semicolon < 2)
        return 0;
    const QByteArrayView name = at.sliced(1, semicolon - 1);
    const auto lowered = [](QByteArrayView n) { return QByteArray(n.data(), n.size()).toLower(); };
    if (name == "amp" || name == "quot" || name == "apos" || lowered(name) == "lt" || lowered(name) == "gt")
        return semicolon + 1;
    if (name.size() < 2 || name.front() != '#')
        return 0;
    const bool hex = name.at(1) == 'x';
    bool ok = false;
    const uint code = name.sliced(hex ? 2 : 1).toByteArray().toUInt(&ok, hex ? 16 : 10);
    const char first = name.size() > (hex ? 2 : 1) ? name.at(hex ? 2 : 1) : '\0';
    if (!ok || !std::isxdigit(static_cast<unsigned char>(first)) || code == 0 || code > 0x10FFFF
        || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return semicolon + 1;
}

// Our writer escapes "&", "<" and ">"; files written before "&" was escaped hold it
// bare ("Q&A"), which our reader takes as the character itself. For libplist those
// become "&amp;", and "&LT;" (which our reader takes in any case) "&lt;", so the binary
// file holds exactly the texts of the tree.
QByteArray escapeAmpersands(const QByteArray &xml)
{
    if (!xml.contains('&'))
        return xml;
    QByteArray out;
    out.reserve(xml.size() + xml.size() / 8);
    for (qsizetype i = 0; i < xml.size(); ++i) {
        const char c = xml.at(i);
        if (c != '&') {
            out += c;
            continue;
        }
        const qsizetype length = referenceLength(QByteArrayView(xml).sliced(i));
        if (length == 0) {
            out += "&amp;";
            continue;
        }
        const QByteArray reference = xml.mid(i, length);
        out += reference.at(1) == '#' ? reference : reference.toLower();
        i += length - 1;
    }
    return out;
}

// libplist writes a text's line breaks as they are; as references they stay on the
// line of their element. Only texts of "string" and "key" elements are touched: the
// line breaks elsewhere are layout ("data" included).
QByteArray textBreaksAsReferences(const QByteArray &xml)
{
    QByteArray out;
    qsizetype done = 0;
    for (qsizetype tag = xml.indexOf('<'); tag >= 0;) {
        const qsizetype tagEnd = xml.indexOf('>', tag);
        if (tagEnd < 0)
            break;
        const QByteArrayView name = QByteArrayView(xml).sliced(tag, tagEnd + 1 - tag);
        const qsizetype textEnd = xml.indexOf('<', tagEnd);
        if (textEnd < 0)
            break;
        if (name == "<string>" || name == "<key>") {
            for (qsizetype i = tagEnd + 1; i < textEnd; ++i) {
                const char c = xml.at(i);
                if (c != '\r' && c != '\n')
                    continue;
                if (done == 0)
                    out.reserve(xml.size() + 64);
                out += QByteArrayView(xml).sliced(done, i - done);
                out += c == '\r' ? "&#13;" : "&#10;";
                done = i + 1;
            }
        }
        tag = textEnd;
    }
    if (done == 0)
        return xml;
    out += QByteArrayView(xml).sliced(done);
    return out;
}

// A key path for a message: keys joined by " > ", control characters shown as "?".
QString shownPath(const QStringList &names)
{
    QString path = names.join(QStringLiteral(" > "));
    for (QChar &c : path) {
        if (c.unicode() < 0x20)
            c = u'?';
    }
    return path;
}

const char *typeName(plist_type type)
{
    switch (type) {
    case PLIST_BOOLEAN: return "a boolean";
    case PLIST_UINT: return "an integer";
    case PLIST_REAL: return "a real number";
    case PLIST_STRING: return "a string";
    case PLIST_ARRAY: return "an array";
    case PLIST_DICT: return "a dictionary";
    case PLIST_DATE: return "a date";
    case PLIST_DATA: return "data";
    case PLIST_UID: return "a UID";
    default: return "of no known type";
    }
}

// Why the XML form cannot hold the values of a binary file exactly: the first value it
// would change, by its key path ("a > 3 > b"): a UID, a date with fractions of a second
// (looked at in the file's own objects, as libplist keeps only microseconds), a text of
// ASCII bytes holding a NUL (which libplist keeps as a C string, cut at the NUL). Empty
// when there is none. Only for bytes libplist has read; objects that cannot be followed
// are passed by. Walked without recursion, each object once: a file may nest deep, or
// share objects.
QString whatXmlCannotHold(const QByteArray &binary)
{
    const auto *d = reinterpret_cast<const uchar *>(binary.constData());
    const quint64 n = quint64(binary.size());
    if (n < 8 + 32)
        return {};
    const auto number = [d](quint64 at, int size) {
        quint64 v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | d[at + quint64(i)];
        return v;
    };
    const uchar *trailer = d + n - 32;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 objects = number(n - 24, 8);
    const quint64 top = number(n - 16, 8);
    const quint64 table = number(n - 8, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || top >= objects || table >= n
        || objects > (n - table) / quint64(offsetSize))
        return {};
    const auto offsetOf = [&](quint64 object) { return number(table + object * quint64(offsetSize), offsetSize); };
    // The length of the object at at (marker included) and where its contents start.
    const auto lengthOf = [&](quint64 at, quint64 &length, quint64 &start) {
        length = d[at] & 0x0F;
        start = at + 1;
        if (length != 0x0F)
            return true;
        if (start >= n || (d[start] & 0xF0) != 0x10)
            return false;
        const int size = 1 << (d[start] & 0x0F);
        if (size > 8 || start + 1 + quint64(size) > n)
            return false;
        length = number(start + 1, size);
        start += 1 + quint64(size);
        return true;
    };
    // A key's text, for the path.
    const auto keyText = [&](quint64 object) {
        if (object >= objects)
            return QString();
        const quint64 at = offsetOf(object);
        quint64 length = 0;
        quint64 start = 0;
        if (at >= n || !lengthOf(at, length, start))
            return QString();
        if ((d[at] & 0xF0) == 0x50 && length <= n - start)
            return QString::fromLatin1(reinterpret_cast<const char *>(d + start), qsizetype(length));
        if ((d[at] & 0xF0) == 0x60 && length <= (n - start) / 2) {
            QString text;
            for (quint64 i = 0; i < length; ++i)
                text += QChar(char16_t(number(start + 2 * i, 2)));
            return text;
        }
        return QString();
    };

    struct Pending
    {
        quint64 object;
        QStringList path;
    };
    std::vector<Pending> pending{{top, {}}};
    std::vector<bool> seen(size_t(objects), false);
    while (!pending.empty()) {
        const Pending p = std::move(pending.back());
        pending.pop_back();
        if (p.object >= objects || seen[size_t(p.object)])
            continue;
        seen[size_t(p.object)] = true;
        const quint64 at = offsetOf(p.object);
        if (at >= n)
            continue;
        const uchar marker = d[at];
        quint64 length = 0;
        quint64 start = 0;
        if ((marker & 0xF0) == 0x80)
            return QStringLiteral("The value at %1 is a UID (as keyed archives hold), which an XML property list "
                                  "cannot hold.")
                .arg(shownPath(p.path));
        if (marker == 0x33 && at + 9 <= n) {
            const quint64 bits = number(at + 1, 8);
            double seconds = 0;
            std::memcpy(&seconds, &bits, sizeof seconds);
            if (seconds != std::floor(seconds))
                return QStringLiteral("The date at %1 holds fractions of a second, which an XML property list "
                                      "cannot hold.")
                    .arg(shownPath(p.path));
            continue;
        }
        const uchar type = marker & 0xF0;
        if ((type != 0x50 && type != 0xA0 && type != 0xD0) || !lengthOf(at, length, start))
            continue;
        if (type == 0x50) {
            if (length <= n - start && std::memchr(d + start, 0, size_t(length)))
                return QStringLiteral("The text at %1 holds a NUL character, which libplist cannot keep.")
                    .arg(shownPath(p.path));
            continue;
        }
        const quint64 refs = type == 0xD0 ? 2 * length : length;
        if (length > n || refs > (n - start) / quint64(refSize))
            continue;
        // Pushed last to first, so that they are looked at in the file's order.
        for (quint64 i = length; i-- > 0;) {
            const quint64 value = number(start + (refs - length + i) * quint64(refSize), refSize);
            QStringList path = p.path;
            if (type == 0xD0) {
                const quint64 key = number(start + i * quint64(refSize), refSize);
                path.append(keyText(key));
                pending.push_back({value, path});
                // A key is a text too.
                pending.push_back({key, std::move(path)});
            } else {
                path.append(QString::number(i));
                pending.push_back({value, std::move(path)});
            }
        }
    }
    return {};
}

} // namespace

bool BinaryPlist::looksBinary(const QByteArray &bytes)
{
    return bytes.size() >= 6 && qstrnicmp(bytes.constData(), "bplist", 6) == 0;
}

bool BinaryPlist::toXml(const QByteArray &binary, QByteArray &xml, QString *why)
{
    if (!fitsLength(binary))
        return false;
    plist_t raw = nullptr;
    plist_from_bin(binary.constData(), uint32_t(binary.size()), &raw);
    const Node node(raw);
    if (!node)
        return false;
    QString reason;
    if (plist_get_node_type(raw) != PLIST_DICT)
        reason = QStringLiteral("Its top-level value is %1, not a dictionary.")
                     .arg(QLatin1String(typeName(plist_get_node_type(raw))));
    else
        reason = whatXmlCannotHold(binary);
    if (!reason.isEmpty()) {
        if (why)
            *why = reason;
        return false;
    }
    if (plist_get_node_type(raw) == PLIST_DICT && plist_dict_get_size(raw) == 0) {
        xml = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                "<plist version=\"1.0\">\n<dict>\n</dict>\n</plist>\n");
        return true;
    }
    char *text = nullptr;
    uint32_t length = 0;
    plist_to_xml(raw, &text, &length);
    if (!text)
        return false;
    xml = textBreaksAsReferences(QByteArray(text, qsizetype(length)));
    plist_to_xml_free(text);
    return true;
}

bool BinaryPlist::fromXml(const QByteArray &ourXml, QByteArray &binary)
{
    return fromStandardXml(textBreaksAsReferences(escapeAmpersands(ourXml)), binary);
}

bool BinaryPlist::fromStandardXml(const QByteArray &xml, QByteArray &binary)
{
    // libplist keeps texts as C strings: one holding a NUL would reach the file cut
    // short or filled with NULs, so such a tree is not converted at all.
    if (xml.contains('\0'))
        return false;
    if (!fitsLength(xml))
        return false;
    plist_t raw = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &raw);
    const Node node(raw);
    if (!node)
        return false;
    char *data = nullptr;
    uint32_t length = 0;
    plist_to_bin(raw, &data, &length);
    if (!data)
        return false;
    binary = QByteArray(data, qsizetype(length));
    plist_to_bin_free(data);
    return true;
}

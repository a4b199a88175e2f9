#include "plist/BinaryPlist.h"

#include <plist/plist.h>

#include <QStringList>

#include <cctype>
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

// Why the XML form cannot hold the tree below root exactly: the first value it would
// change, by its key path ("a > 3 > b"); empty when it holds it all. Walked without
// recursion: a file may nest deep.
QString whatXmlCannotHold(plist_t root)
{
    struct Level
    {
        plist_t node;
        QString name;
        plist_dict_iter iter = nullptr;
        uint32_t next = 0;
    };
    std::vector<Level> stack;
    const auto path = [&stack](const QString &last) {
        QStringList names;
        for (size_t i = 1; i < stack.size(); ++i)
            names.append(stack[i].name);
        names.append(last);
        return names.join(QStringLiteral(" > "));
    };
    const auto cleanUp = [&stack] {
        for (Level &level : stack)
            free(level.iter);
    };
    stack.push_back({root, QString()});
    plist_dict_new_iter(root, &stack.back().iter);
    while (!stack.empty()) {
        Level &level = stack.back();
        plist_t item = nullptr;
        QString name;
        if (plist_get_node_type(level.node) == PLIST_DICT) {
            char *key = nullptr;
            plist_dict_next_item(level.node, level.iter, &key, &item);
            if (item)
                name = QString::fromUtf8(key);
            free(key);
        } else if (level.next < plist_array_get_size(level.node)) {
            item = plist_array_get_item(level.node, level.next);
            name = QString::number(level.next);
            ++level.next;
        }
        if (!item) {
            free(level.iter);
            stack.pop_back();
            continue;
        }
        const plist_type type = plist_get_node_type(item);
        if (type == PLIST_UID) {
            const QString where = path(name);
            cleanUp();
            return QStringLiteral("The value at %1 is a UID (as keyed archives hold), which an XML property list "
                                  "cannot hold.")
                .arg(where);
        }
        if (type == PLIST_DATE) {
            int32_t seconds = 0;
            int32_t micro = 0;
            plist_get_date_val(item, &seconds, &micro);
            if (micro != 0) {
                const QString where = path(name);
                cleanUp();
                return QStringLiteral("The date at %1 holds fractions of a second, which an XML property list "
                                      "cannot hold.")
                    .arg(where);
            }
        }
        if (type == PLIST_DICT || type == PLIST_ARRAY) {
            stack.push_back({item, name});
            if (type == PLIST_DICT)
                plist_dict_new_iter(item, &stack.back().iter);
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
        reason = whatXmlCannotHold(raw);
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

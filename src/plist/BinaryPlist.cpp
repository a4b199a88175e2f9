#include "plist/BinaryPlist.h"

#include <plist/plist.h>

#include <limits>
#include <memory>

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

// Our writer escapes only "<" and ">" (as "&lt;" and "&gt;"); every other "&" in its
// output is a character of the text itself ("Q&A", or "&amp;" read as it stood). For
// libplist those become "&amp;", so the binary file holds exactly the texts of the tree.
QByteArray escapeAmpersands(const QByteArray &xml)
{
    if (!xml.contains('&'))
        return xml;
    QByteArray out;
    out.reserve(xml.size() + xml.size() / 8);
    for (qsizetype i = 0; i < xml.size(); ++i) {
        const char c = xml.at(i);
        const QByteArrayView rest = QByteArrayView(xml).sliced(i);
        if (c == '&' && !rest.startsWith("&lt;") && !rest.startsWith("&gt;"))
            out += "&amp;";
        else
            out += c;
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

} // namespace

bool BinaryPlist::looksBinary(const QByteArray &bytes)
{
    return bytes.size() >= 6 && qstrnicmp(bytes.constData(), "bplist", 6) == 0;
}

bool BinaryPlist::toXml(const QByteArray &binary, QByteArray &xml)
{
    if (!fitsLength(binary))
        return false;
    plist_t raw = nullptr;
    plist_from_bin(binary.constData(), uint32_t(binary.size()), &raw);
    const Node node(raw);
    if (!node)
        return false;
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
    return fromStandardXml(escapeAmpersands(ourXml), binary);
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

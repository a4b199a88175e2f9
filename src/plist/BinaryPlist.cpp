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

// The way back: libplist writes "&", "<" and ">" of a text as "&amp;", "&lt;" and
// "&gt;". Our reader turns the last two back itself and takes "&" as it stands.
QByteArray unescapeAmpersands(QByteArray xml)
{
    return xml.replace("&amp;", "&");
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
    xml = unescapeAmpersands(QByteArray(text, qsizetype(length)));
    plist_to_xml_free(text);
    return true;
}

bool BinaryPlist::fromXml(const QByteArray &ourXml, QByteArray &binary)
{
    // libplist keeps texts as C strings: one holding a NUL would reach the file cut
    // short or filled with NULs, so such a tree is not converted at all.
    if (ourXml.contains('\0'))
        return false;
    const QByteArray xml = escapeAmpersands(ourXml);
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

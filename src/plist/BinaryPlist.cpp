#include "plist/BinaryPlist.h"

#include <plist/plist.h>

#include <cctype>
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

// Whether text[i..] is an entity reference libplist's parser takes: a named one of
// XML's five, or a character reference to a character other than NUL and surrogates.
bool isEntityReference(const QByteArray &text, qsizetype i)
{
    for (const char *named : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
        if (text.mid(i, qsizetype(qstrlen(named))) == named)
            return true;
    }
    if (text.mid(i, 2) != "&#")
        return false;
    qsizetype j = i + 2;
    const bool hex = j < text.size() && (text.at(j) == 'x' || text.at(j) == 'X');
    if (hex)
        ++j;
    const qsizetype digitsFrom = j;
    while (j < text.size() && j - digitsFrom <= 8 && (hex ? isxdigit(uchar(text.at(j))) : isdigit(uchar(text.at(j)))))
        ++j;
    if (j == digitsFrom || j >= text.size() || text.at(j) != ';')
        return false;
    bool ok = false;
    const uint code = text.mid(digitsFrom, j - digitsFrom).toUInt(&ok, hex ? 16 : 10);
    return ok && code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

// Our writer writes "&" as it stands, meaning an entity where it begins one (texts hold
// what the file held, "&amp;" included) and itself where it does not ("Q&A", typed by
// the user). libplist's parser refuses the latter, so those become "&amp;".
QByteArray escapeBareAmpersands(const QByteArray &xml)
{
    if (!xml.contains('&'))
        return xml;
    QByteArray out;
    out.reserve(xml.size() + xml.size() / 8);
    for (qsizetype i = 0; i < xml.size(); ++i) {
        const char c = xml.at(i);
        if (c == '&' && !isEntityReference(xml, i))
            out += "&amp;";
        else
            out += c;
    }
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
    xml = QByteArray(text, qsizetype(length));
    plist_to_xml_free(text);
    return true;
}

bool BinaryPlist::fromXml(const QByteArray &ourXml, QByteArray &binary)
{
    // libplist keeps texts as C strings: one holding a NUL would reach the file cut
    // short or filled with NULs, so such a tree is not converted at all.
    if (ourXml.contains('\0'))
        return false;
    const QByteArray xml = escapeBareAmpersands(ourXml);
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

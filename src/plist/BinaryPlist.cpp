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

bool BinaryPlist::fromXml(const QByteArray &xml, QByteArray &binary)
{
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

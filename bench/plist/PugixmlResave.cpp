// The yardstick for `plisttool resave`: loads a property list with pugixml and
// saves it the way our file object does. The output lands beside OUT and is
// renamed over it after fdatasync, as QSaveFile's commit does, and keeps our
// layout (the root dictionary's entries one tab in), so both programs write
// the same bytes for a file our writer made.
//
//   plist_pugixml_resave IN OUT
#include <pugixml.hpp>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

bool fail(const char *what, const char *path)
{
    std::fprintf(stderr, "plist_pugixml_resave: %s %s\n", what, path);
    return false;
}

bool save(const pugi::xml_document &doc, const std::string &path)
{
    const std::string temporary = path + ".tmp";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return fail("cannot create", temporary.c_str());
    // stdio's default 4 KiB buffer would cost pugixml a system call per page;
    // our writer hands the system 256 Ki characters at a time.
    static char buffer[1 << 18];
    std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
    pugi::xml_writer_file writer(file);
    const unsigned flags = pugi::format_indent;
    for (pugi::xml_node node : doc.children()) {
        if (node.type() != pugi::node_element) {
            node.print(writer, "\t", flags, pugi::encoding_utf8, 0);
            continue;
        }
        // <plist ...> on its own, its children at depth 0: our layout.
        std::string open = std::string("<") + node.name();
        for (pugi::xml_attribute a : node.attributes())
            open += std::string(" ") + a.name() + "=\"" + a.value() + "\"";
        open += ">\n";
        writer.write(open.data(), open.size());
        for (pugi::xml_node c : node.children())
            c.print(writer, "\t", flags, pugi::encoding_utf8, 0);
        const std::string close = std::string("</") + node.name() + ">\n";
        writer.write(close.data(), close.size());
    }
    const bool written = std::fflush(file) == 0 && !std::ferror(file) && fdatasync(fileno(file)) == 0;
    if (std::fclose(file) != 0 || !written)
        return fail("cannot write", temporary.c_str());
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        return fail("cannot replace", path.c_str());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: plist_pugixml_resave IN OUT\n", stderr);
        return 2;
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result result
        = doc.load_file(argv[1], pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype);
    if (!result) {
        std::fprintf(stderr, "plist_pugixml_resave: %s: %s at offset %lld\n", argv[1], result.description(),
                     static_cast<long long>(result.offset));
        return 1;
    }
    return save(doc, argv[2]) ? 0 : 1;
}

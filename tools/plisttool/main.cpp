// plisttool: resave a property-list file through the library, print one value,
// its text image, or the values that contain a text.
#include "plist/PlistFile.h"
#include "plist/PlistText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

enum ExitCode { Ok = 0, Failed = 1, Usage = 2 };

const char kUsage[] = "Usage: plisttool resave FILE\n"
                      "       plisttool get FILE KEY [KEY...]\n"
                      "       plisttool dump FILE\n"
                      "       plisttool find FILE TEXT\n"
                      "       plisttool --help\n"
                      "\n"
                      "resave  Load FILE and save it back in the same form (a binary file stays\n"
                      "        binary). A missing FILE is created as an empty property list.\n"
                      "get     Print the value of the entry reached by following the KEYs from\n"
                      "        the top dictionary; array elements are named by their position\n"
                      "        (0, 1, ...).\n"
                      "dump    Print the file's text image: its lines as saved, with a line\n"
                      "        <search/> or <nosearch/> after each key telling whether the entry\n"
                      "        carries a search mark.\n"
                      "find    Print every value that contains TEXT (ignoring case), in file order,\n"
                      "        one per line: the path of its dictionary or array, its key, its\n"
                      "        type and its value, separated by tabs. Tabs, line breaks and\n"
                      "        backslashes in them are written as \\t, \\n, \\r and \\\\.\n"
                      "\n"
                      "A file that cannot be read exactly (a line that breaks the layout of a\n"
                      "property list, a binary value that XML cannot hold) is refused with the\n"
                      "reason, and left as it is.\n"
                      "\n"
                      "Exit status: 0 on success, 1 when the file or the entry cannot be used\n"
                      "or find finds nothing, 2 for wrong usage.\n";

void printErr(const QString &text)
{
    std::fprintf(stderr, "plisttool: %s\n", qUtf8Printable(text));
}

int usageError(const QString &text)
{
    printErr(text);
    std::fputs("Try 'plisttool --help'.\n", stderr);
    return Usage;
}

int resave(const QString &file)
{
    plist p(file);
    if (p.unreadable()) {
        printErr(file + QStringLiteral(": ") + p.errorText());
        return Failed;
    }
    // A missing file is reported by the load but is not a failure here: saving creates
    // it. Nor is a binary file's XML copy that could not be written: the save needs none.
    p.error = false;
    p.errorMessage.clear();
    p.Save(true);
    if (p.error) {
        QString text = file + QStringLiteral(": ") + p.errorMessage;
        if (!p.saveErrorReason.isEmpty())
            text += QStringLiteral(" (") + p.saveErrorReason + u')';
        printErr(text);
        return Failed;
    }
    return Ok;
}

// Loads an existing file for reading only; nullptr (and the reason said) when
// it cannot be used.
std::unique_ptr<plist> openForReading(const QString &file)
{
    if (!QFileInfo::exists(file)) {
        printErr(file + QStringLiteral(": no such file"));
        return nullptr;
    }
    auto p = std::make_unique<plist>(file);
    // The binary case leaves an XML copy beside the file; a read must not. One that
    // could not be written is no matter here.
    p->Cleanup();
    if (p->unreadable()) {
        printErr(file + QStringLiteral(": ") + p->errorText());
        return nullptr;
    }
    return p;
}

// Writes text to standard output as text: line ends become the platform's, and bytes of
// the file that are not UTF-8 come out as they stand in it.
void printText(QString text)
{
    text.replace(u'\r', u'\n');
    const QByteArray bytes = PlistText::encode(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// One field of a find line: whatever would break the line or the columns, escaped.
QString escaped(const QString &field)
{
    QString out;
    out.reserve(field.size());
    for (QChar c : field) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

int dump(const QString &file)
{
    const auto p = openForReading(file);
    if (!p)
        return Failed;
    printText(p->Dump());
    return Ok;
}

int find(const QString &file, const QString &text)
{
    const auto p = openForReading(file);
    if (!p)
        return Failed;
    bool found = p->Find(text);
    const bool any = found;
    QString out;
    while (found) {
        out += escaped(p->foundDict ? p->foundDict->AbsolutePath() : QString()) + u'\t' + escaped(p->foundKey) + u'\t'
            + escaped(p->foundType) + u'\t' + escaped(p->foundValue) + u'\n';
        if (out.size() > (1 << 16)) {
            printText(out);
            out.clear();
        }
        found = p->FindNext(text);
    }
    printText(out);
    return any ? Ok : Failed;
}

int get(const QString &file, const QStringList &keys)
{
    const auto p = openForReading(file);
    if (!p)
        return Failed;
    plistDict *node = p->root.get();
    QString walked;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString &key = keys.at(i);
        walked += (i ? QStringLiteral(" > ") : QString()) + key;
        if (!node->Exists(key)) {
            printErr(file + QStringLiteral(": no entry ") + walked);
            return Failed;
        }
        const QString type = node->GetType(key);
        const bool container
            = type.compare(u"dict", Qt::CaseInsensitive) == 0 || type.compare(u"array", Qt::CaseInsensitive) == 0;
        if (i + 1 < keys.size()) {
            if (!container) {
                printErr(file + QStringLiteral(": ") + walked + QStringLiteral(" is a ") + type
                         + QStringLiteral(", it holds no entries"));
                return Failed;
            }
            node = node->child(key);
            if (!node) {
                printErr(file + QStringLiteral(": no entry ") + walked);
                return Failed;
            }
            continue;
        }
        if (container || !node->values.contains(key)) {
            printErr(file + QStringLiteral(": ") + walked + QStringLiteral(" is a ") + type
                     + QStringLiteral(", not a value"));
            return Failed;
        }
        const QByteArray bytes = PlistText::encode(node->values.value(key)) + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    }
    return Ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
#ifdef Q_OS_UNIX
    // Keys and texts are bytes as in the file: one that is not UTF-8 names the same
    // entry as the file's own bytes do.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(PlistText::decode(QByteArrayView(argv[i])));
#else
    const QStringList args = app.arguments().mid(1);
#endif
    if (args.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString &command = args.first();
    if (command == u"--help" || command == u"-h" || command == u"help") {
        std::fputs(kUsage, stdout);
        return Ok;
    }
    if (command == u"resave") {
        if (args.size() != 2)
            return usageError(QStringLiteral("resave takes exactly one FILE"));
        return resave(args.at(1));
    }
    if (command == u"get") {
        if (args.size() < 3)
            return usageError(QStringLiteral("get needs a FILE and at least one KEY"));
        return get(args.at(1), args.mid(2));
    }
    if (command == u"dump") {
        if (args.size() != 2)
            return usageError(QStringLiteral("dump takes exactly one FILE"));
        return dump(args.at(1));
    }
    if (command == u"find") {
        if (args.size() != 3)
            return usageError(QStringLiteral("find needs a FILE and one TEXT"));
        return find(args.at(1), args.at(2));
    }
    return usageError(QStringLiteral("unknown command '") + command + u'\'');
}

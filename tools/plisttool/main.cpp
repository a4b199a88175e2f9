// plisttool: resave a property-list file through the library, or print one value.
#include "plist/PlistFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

enum ExitCode { Ok = 0, Failed = 1, Usage = 2 };

const char kUsage[] =
    "Usage: plisttool resave FILE\n"
    "       plisttool get FILE KEY [KEY...]\n"
    "       plisttool --help\n"
    "\n"
    "resave  Load FILE and save it back in the same form (a binary file stays\n"
    "        binary). A missing FILE is created as an empty property list.\n"
    "get     Print the value of the entry reached by following the KEYs from\n"
    "        the top dictionary; array elements are named by their position\n"
    "        (0, 1, ...).\n"
    "\n"
    "Exit status: 0 on success, 1 when the file or the entry cannot be used,\n"
    "2 for wrong usage.\n";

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
    const bool existed = QFileInfo::exists(file);
    plist p(file);
    if (p.error && existed) {
        printErr(file + QStringLiteral(": ") + p.errorMessage);
        return Failed;
    }
    // A missing file is reported by the load but is not a failure here: saving creates it.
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

int get(const QString &file, const QStringList &keys)
{
    if (!QFileInfo::exists(file)) {
        printErr(file + QStringLiteral(": no such file"));
        return Failed;
    }
    plist p(file);
    if (p.error) {
        printErr(file + QStringLiteral(": ") + p.errorMessage);
        // The binary case leaves an XML copy beside the file; a read must not.
        p.Cleanup();
        return Failed;
    }
    p.Cleanup();
    plistDict *node = p.root.get();
    QString walked;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString &key = keys.at(i);
        walked += (i ? QStringLiteral(" > ") : QString()) + key;
        if (!node->Exists(key)) {
            printErr(file + QStringLiteral(": no entry ") + walked);
            return Failed;
        }
        const QString type = node->GetType(key);
        const bool container = type.compare(u"dict", Qt::CaseInsensitive) == 0
            || type.compare(u"array", Qt::CaseInsensitive) == 0;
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
        std::printf("%s\n", qUtf8Printable(node->values.value(key)));
    }
    return Ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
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
    return usageError(QStringLiteral("unknown command '") + command + u'\'');
}

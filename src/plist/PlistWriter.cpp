// Writing a node's entries, its text image (dump) and paths.
#include "plist/PlistDict.h"

#include "plist/PlistFile.h"
#include "plist/PlistNames.h"
#include "plist/PlistTextSink.h"

using namespace PlistNames;

QString plistDict::BracketsToCode(const QString &text)
{
    if (!text.contains(u'<') && !text.contains(u'>') && !text.contains(u'&'))
        return text;
    QString result = text;
    result.replace(u'&', QStringLiteral("&amp;"));
    result.replace(u'<', QStringLiteral("&lt;"));
    result.replace(u'>', QStringLiteral("&gt;"));
    return result;
}

// ---------------------------------------------------------------------------
// Writing

bool plistDict::Write(QIODevice &out, int level)
{
    PlistTextSink sink(out);
    writeEntries(sink, level);
    return sink.flush();
}

namespace {

enum class Kind { Dict, Array, Boolean, Data, Other };

// What the writer does with an entry of type. Type names read from a file or
// set by the accessors share the library's own strings, which are told apart
// without comparing text.
Kind kindOf(const QString &type)
{
    const QChar *d = type.constData();
    if (d == kString.constData() || d == kInteger.constData() || d == kReal.constData() || d == kDate.constData())
        return Kind::Other;
    if (d == kDict.constData() || sameText(type, kDict))
        return Kind::Dict;
    if (d == kArray.constData() || sameText(type, kArray))
        return Kind::Array;
    if (d == kBoolean.constData() || sameText(type, kBoolean))
        return Kind::Boolean;
    if (d == kData.constData() || sameText(type, kData))
        return Kind::Data;
    return Kind::Other;
}

struct Tags
{
    QLatin1StringView open, close;
};

// The tags of the usual scalar types, ready to copy; empty for any other.
Tags tagsOf(const QString &type)
{
    const QChar *d = type.constData();
    if (d == kString.constData())
        return {QLatin1StringView("<string>"), QLatin1StringView("</string>")};
    if (d == kInteger.constData())
        return {QLatin1StringView("<integer>"), QLatin1StringView("</integer>")};
    if (d == kReal.constData())
        return {QLatin1StringView("<real>"), QLatin1StringView("</real>")};
    if (d == kDate.constData())
        return {QLatin1StringView("<date>"), QLatin1StringView("</date>")};
    return {};
}

} // namespace

void plistDict::writeEntries(PlistTextSink &sink, int level, bool marks, PlistText::Form form) const
{
    // Files of ours keep line breaks as they are; standard XML (for libplist) writes
    // them as references.
    const bool xml = form == PlistText::Form::Xml;
    const auto appendValue = [&sink, xml](const QString &text) {
        if (xml)
            sink.append(PlistText::toXml(text));
        else
            sink.appendEscaped(text);
    };
    struct WriteFrame
    {
        const plistDict *node;
        qsizetype pos;
        int level;
        QLatin1StringView closeTag;
        qsizetype valuePos; // where the next value text is expected in values
    };
    std::vector<WriteFrame> stack;
    stack.push_back({this, 0, level, {}, 0});
    while (!stack.empty()) {
        WriteFrame &f = stack.back();
        const plistDict *node = f.node;
        if (f.pos >= node->types.size()) {
            const QLatin1StringView close = f.closeTag;
            const int closeLevel = f.level - 1;
            stack.pop_back();
            if (!close.isEmpty())
                sink.appendLine(closeLevel, close);
            continue;
        }
        const qsizetype i = f.pos++;
        const int lvl = f.level;
        const QString &key = node->types.keyAt(i);
        const QString &type = node->types.valueAt(i);
        if (!node->isArray) {
            sink.appendTabs(lvl);
            sink.appendMarkup(QLatin1StringView("<key>"));
            if (xml)
                sink.append(PlistText::toXml(key));
            else
                sink.appendEscaped(key);
            sink.appendMarkup(QLatin1StringView("</key>"));
            sink.endLine();
            if (marks)
                sink.appendLine(lvl,
                                node->searched.contains(key) ? QLatin1StringView("<search/>")
                                                             : QLatin1StringView("<nosearch/>"));
        }
        const Kind kind = kindOf(type);
        if (kind == Kind::Dict || kind == Kind::Array) {
            const bool array = kind == Kind::Array;
            const plistDict *c = node->findChild(key);
            if (!c || c->count() == 0) {
                sink.appendLine(lvl, array ? QLatin1StringView("<array/>") : QLatin1StringView("<dict/>"));
            } else {
                sink.appendLine(lvl, array ? QLatin1StringView("<array>") : QLatin1StringView("<dict>"));
                stack.push_back(
                    {c, 0, lvl + 1, array ? QLatin1StringView("</array>") : QLatin1StringView("</dict>"), 0});
            }
            continue;
        }
        // Values are usually stored in the order of their entries, under the very
        // same key text: then the next one is the one wanted.
        qsizetype v = f.valuePos;
        if (v >= node->values.size() || node->values.keyAt(v).constData() != key.constData())
            v = node->values.indexOf(key);
        static const QString none;
        const QString &value = v >= 0 ? node->values.valueAt(v) : none;
        if (v >= 0)
            f.valuePos = v + 1;
        if (kind == Kind::Boolean) {
            sink.appendLine(lvl, sameText(value, kTrue) ? QLatin1StringView("<true/>") : QLatin1StringView("<false/>"));
        } else if (kind == Kind::Data) {
            sink.appendLine(lvl, QLatin1StringView("<data>"));
            sink.appendTabs(lvl);
            appendValue(value);
            sink.endLine();
            sink.appendLine(lvl, QLatin1StringView("</data>"));
        } else if (const Tags tags = tagsOf(type); !tags.open.isEmpty()) {
            sink.appendTabs(lvl);
            sink.appendMarkup(tags.open);
            appendValue(value);
            sink.appendMarkup(tags.close);
            sink.endLine();
        } else {
            sink.appendTabs(lvl);
            sink.appendMarkup(QLatin1StringView("<"));
            sink.append(type);
            sink.appendMarkup(QLatin1StringView(">"));
            appendValue(value);
            sink.appendMarkup(QLatin1StringView("</"));
            sink.append(type);
            sink.appendMarkup(QLatin1StringView(">"));
            sink.endLine();
        }
    }
}

// ---------------------------------------------------------------------------
// Paths

QString plistDict::AbsolutePath()
{
    if (!parent) {
        path = QStringLiteral(":root");
        return path;
    }
    BuildPath(parent, u':' + name);
    return path;
}

void plistDict::BuildPath(plistDict *node, const QString &text)
{
    // Follows the parent links, not the names: a dictionary called "root" further
    // down must not cut the path short. The top node always reads ":root".
    std::vector<const QString *> names;
    for (const plistDict *n = node; n && n->parent; n = n->parent)
        names.push_back(&n->name);
    QString result = QStringLiteral(":root");
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        result += u':' + **it;
    path = result + text;
}

// ---------------------------------------------------------------------------
// Dump

QString plistDict::Dump(int level)
{
    PlistTextSink sink(u"\r");
    writeEntries(sink, level, true);
    return sink.text();
}

// Reading property-list text into nodes.
#include "plist/PlistReader.h"

#include "plist/PlistDict.h"
#include "plist/PlistFile.h"
#include "plist/PlistLineReader.h"
#include "plist/PlistNames.h"
#include "plist/PlistText.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace PlistNames;

namespace {

// text starts with lower (lower-case ASCII), ignoring case. Characters outside
// ASCII may fold to ASCII letters (KELVIN SIGN to "k"): those are left to Qt.
bool startsWithTag(QStringView text, QStringView lower)
{
    if (text.size() < lower.size())
        return false;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == lower[i].unicode())
            continue;
        if (c >= 0x80)
            return text.startsWith(lower, Qt::CaseInsensitive);
        if (c + 32 != lower[i].unicode() || c < u'A' || c > u'Z')
            return false;
    }
    return true;
}

// text is lower (lower-case ASCII), ignoring case.
bool isTag(QStringView text, QStringView lower)
{
    return text.size() == lower.size() && startsWithTag(text, lower);
}

// The first c in text at or after from, or -1.
qsizetype indexOfChar(QStringView text, qsizetype from, char16_t c)
{
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    const char16_t *s = begin + from;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi16(short(c));
    for (; end - s >= 8; s += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        const int hits = _mm_movemask_epi8(_mm_cmpeq_epi16(v, wanted));
        if (hits)
            return (s - begin) + __builtin_ctz(unsigned(hits)) / 2;
    }
#endif
    for (; s < end; ++s) {
        if (*s == c)
            return s - begin;
    }
    return -1;
}

// The first "<" in text at or after from, or -1; amp tells whether an "&" comes
// before it (or before the end, when there is none).
qsizetype indexOfMarkup(QStringView text, qsizetype from, bool &amp)
{
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    const char16_t *s = begin + from;
    amp = false;
#ifdef __SSE2__
    const __m128i lt = _mm_set1_epi16(u'<');
    const __m128i ampersand = _mm_set1_epi16(u'&');
    for (; end - s >= 8; s += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        const int lts = _mm_movemask_epi8(_mm_cmpeq_epi16(v, lt));
        const int amps = _mm_movemask_epi8(_mm_cmpeq_epi16(v, ampersand));
        if (lts) {
            const int at = __builtin_ctz(unsigned(lts));
            amp = amp || (amps & ((1 << at) - 1)) != 0;
            return (s - begin) + at / 2;
        }
        amp = amp || amps != 0;
    }
#endif
    for (; s < end; ++s) {
        if (*s == u'<')
            return s - begin;
        amp = amp || *s == u'&';
    }
    return -1;
}

// text starts with the ASCII markup at i.
bool markupAt(QStringView text, qsizetype i, QLatin1StringView markup)
{
    if (text.size() - i < markup.size())
        return false;
    for (qsizetype k = 0; k < markup.size(); ++k) {
        if (text[i + k].unicode() != char16_t(markup[k].unicode()))
            return false;
    }
    return true;
}

// Spaces and every character below 32 separate and indent elements.
bool isSpace(QChar c)
{
    return c.unicode() <= u' ';
}

qsizetype skipSpaces(QStringView text, qsizetype i)
{
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return i;
}

// Characters of element names: those of XML's names, loosely.
inline bool isNameChar(char16_t c)
{
    if (char16_t((c | 0x20) - u'a') < 26)
        return true;
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.' || c == u':' || c >= 0x80;
}

// A piece of the file for a message: quoted, cut short when long, every character
// shown as text.
QString quoted(QStringView text)
{
    constexpr qsizetype Most = 48;
    QString shown = PlistText::withReplacements(text.size() > Most ? text.first(Most) : text);
    for (QChar &c : shown) {
        if (c.unicode() < u' ')
            c = u' ';
    }
    return u'"' + shown + (text.size() > Most ? QStringLiteral("...\"") : QStringLiteral("\""));
}

// The tag starting at from, up to its ">" when that is on the line, for a message.
QStringView tagAt(QStringView line, qsizetype from)
{
    const qsizetype gt = indexOfChar(line, from, u'>');
    return gt < 0 ? line.sliced(from) : line.sliced(from, gt + 1 - from);
}

enum class Tag { Dict, Array, Key, Scalar, Boolean, Other };

// The element names of plain lines; they are told apart by length and a letter.
Tag tagOf(const char *name, qsizetype size)
{
    const auto is = [name, size](const char *word, qsizetype length) {
        return size == length && std::memcmp(name, word, size_t(length)) == 0;
    };
    switch (size) {
    case 3: return is("key", 3) ? Tag::Key : Tag::Other;
    case 4:
        if (is("real", 4) || is("date", 4) || is("data", 4))
            return Tag::Scalar;
        if (is("dict", 4))
            return Tag::Dict;
        return is("true", 4) ? Tag::Boolean : Tag::Other;
    case 5:
        if (is("array", 5))
            return Tag::Array;
        return is("false", 5) ? Tag::Boolean : Tag::Other;
    case 6: return is("string", 6) ? Tag::Scalar : Tag::Other;
    case 7: return is("integer", 7) ? Tag::Scalar : Tag::Other;
    default: return Tag::Other;
    }
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// The start of the line after the line end at p (CR, LF or CR LF), or n.
qsizetype afterLineEnd(const char *d, qsizetype n, qsizetype p)
{
    if (p >= n)
        return n;
    if (d[p] == '\r' && p + 1 < n && d[p + 1] == '\n')
        return p + 2;
    return p + 1;
}

// The first "<", ">", CR or LF at or after p, or n.
qsizetype textEnd(const char *d, qsizetype n, qsizetype p)
{
#ifdef __SSE2__
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; n - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (const int bits = _mm_movemask_epi8(hit))
            return p + __builtin_ctz(unsigned(bits));
    }
#endif
    while (p < n && d[p] != '<' && d[p] != '>' && !isLineEnd(d[p]))
        ++p;
    return p;
}

// One line of the plainest kind (see PlistReader::plainEnd).
struct PlainLine
{
    enum Kind {
        None,  // anything else
        Blank, // nothing but spaces and characters below 32
        Text,  // <name>text</name>: a key or a one-line scalar
        Empty, // <name/>: a boolean, an empty scalar or container
        Open,  // <dict>, <array>
        Close, // </dict>, </array>
    };
    Kind kind = None;
    Tag tag = Tag::Other;
    qsizetype next = 0; // where the next line starts
};

// The line of d (n bytes) starting at p.
PlainLine plainLine(const char *d, qsizetype n, qsizetype p)
{
    PlainLine line;
    // Indentation: tabs or spaces (and any other character below 32).
    while (p < n && uchar(d[p]) <= 0x20 && !isLineEnd(d[p]))
        ++p;
    if (p >= n || isLineEnd(d[p])) {
        line.kind = PlainLine::Blank;
        line.next = afterLineEnd(d, n, p);
        return line;
    }
    if (d[p] != '<')
        return line;
    // Most lines of a settings file are keys.
    if (n - p >= 11 && std::memcmp(d + p, "<key>", 5) == 0) {
        const qsizetype q = textEnd(d, n, p + 5);
        if (n - q < 6 || std::memcmp(d + q, "</key>", 6) != 0 || (q + 6 < n && !isLineEnd(d[q + 6])))
            return line;
        line = {PlainLine::Text, Tag::Key, afterLineEnd(d, n, q + 6)};
        return line;
    }
    qsizetype q = p + 1;
    const bool closing = q < n && d[q] == '/';
    if (closing)
        ++q;
    const qsizetype name = q;
    while (q < n && d[q] >= 'a' && d[q] <= 'z')
        ++q;
    const qsizetype nameSize = q - name;
    const bool selfClosing = q < n && d[q] == '/';
    if (selfClosing)
        ++q;
    if (q >= n || d[q] != '>')
        return line;
    ++q;
    const Tag tag = tagOf(d + name, nameSize);
    if ((tag == Tag::Key || tag == Tag::Scalar) && !selfClosing) {
        if (closing)
            return line;
        // A text without markup, then the element's own closing tag ending the line.
        q = textEnd(d, n, q);
        const qsizetype closeEnd = q + nameSize + 3;
        if (closeEnd > n || d[q] != '<' || d[q + 1] != '/' || std::memcmp(d + q + 2, d + name, size_t(nameSize)) != 0
            || d[closeEnd - 1] != '>' || (closeEnd < n && !isLineEnd(d[closeEnd])))
            return line;
        line = {PlainLine::Text, tag, afterLineEnd(d, n, closeEnd)};
        return line;
    }
    // Otherwise the whole line is this one tag.
    if (q < n && !isLineEnd(d[q]))
        return line;
    PlainLine::Kind kind = PlainLine::None;
    if (tag == Tag::Dict || tag == Tag::Array)
        kind = closing ? (selfClosing ? PlainLine::None : PlainLine::Close)
                       : (selfClosing ? PlainLine::Empty : PlainLine::Open);
    else if (tag != Tag::Other && !closing && selfClosing)
        kind = PlainLine::Empty; // "<true/>", "<false/>", "<string/>" and the like
    if (kind != PlainLine::None)
        line = {kind, tag, afterLineEnd(d, n, q)};
    return line;
}

} // namespace

// ---------------------------------------------------------------------------
// The node's side

void plistDict::Load(PlistLineReader *stream, const QString &nodeName, bool array, plistDict *parentNode, plist *file,
                     bool read)
{
    resetEntries();
    name = nodeName;
    parent = parentNode;
    rootClass = file;
    isArray = array;
    indexOf = -1;
    if (!read || !stream)
        return;
    PlistReader reader(*stream);
    reader.read(this);
    if (!reader.refusal().isEmpty())
        SetError(true, QStringLiteral("Not a plist file. ") + reader.refusal());
}

QStringView plistDict::StripAll(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].unicode() < 32)
        ++i;
    return text.mid(i);
}

QString plistDict::StripAll(const QString &text)
{
    const QStringView stripped = StripAll(QStringView(text));
    return stripped.size() == text.size() ? text : stripped.toString();
}

QString plistDict::CodeToBrackets(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    return PlistText::fromXml(text);
}

void plistDict::readUnread()
{
    const std::unique_ptr<UnreadLines> unread = std::move(m_unread);
    PlistLineReader stream(unread->bytes, unread->form);
    stream.skipTo(unread->begin, 0);
    stream.setLineNumber(unread->line);
    // Reading what was set aside is no change to the tree: a search resumes where it stopped.
    const quint64 generation = rootClass ? rootClass->m_treeGeneration : 0;
    // Only lines the reader is sure to take were set aside (plainEnd).
    PlistReader(stream, unread->levels).read(this);
    if (rootClass)
        rootClass->m_treeGeneration = generation;
}

// ---------------------------------------------------------------------------
// The lines before the root

bool PlistReader::Header::opensRoot(QStringView line) const
{
    return !m_inComment && (isTag(line, u"<dict>") || isTag(line, u"<dict/>"));
}

void PlistReader::Header::scan(QStringView line, qsizetype number)
{
    if (!m_refusal.isEmpty())
        return;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        if (m_inComment) {
            const qsizetype end = line.indexOf(u"-->", i);
            if (end < 0)
                return;
            m_inComment = false;
            i = end + 3;
            continue;
        }
        const qsizetype lt = indexOfChar(line, i, u'<');
        if (lt < 0)
            return;
        const QStringView rest = line.sliced(lt);
        if (rest.startsWith(u"<!--")) {
            m_inComment = true;
            i = lt + 4;
            continue;
        }
        qsizetype nameEnd = lt + 1;
        while (nameEnd < n && isNameChar(line[nameEnd].unicode()))
            ++nameEnd;
        const QStringView name = line.sliced(lt + 1, nameEnd - lt - 1);
        // The XML declaration, the document type and "<plist ...>" belong here.
        if (rest.startsWith(u"<?") || rest.startsWith(u"<!") || isTag(name, u"plist")) {
            const qsizetype gt = indexOfChar(line, lt, u'>');
            if (gt < 0)
                return;
            i = gt + 1;
            continue;
        }
        if (isTag(name, u"dict"))
            m_refusal = QStringLiteral("Line %1: the top-level \"<dict>\" must stand alone at the start of its line, "
                                       "but the line is %2.")
                            .arg(number)
                            .arg(quoted(line));
        else
            m_refusal = QStringLiteral("Line %1: %2 stands before the top-level dictionary; the top-level value "
                                       "must be a dictionary opened by a line \"<dict>\".")
                            .arg(number)
                            .arg(quoted(tagAt(line, lt)));
        return;
    }
}

// ---------------------------------------------------------------------------
// The reader

PlistReader::PlistReader(PlistLineReader &stream, int deferLevels)
    : m_stream(stream), m_deferLevels(stream.holdsAll() ? deferLevels : 0)
{
}

void PlistReader::read(plistDict *node)
{
    m_stack.emplace_back(node, m_stream.lineNumber());
    while (!m_stack.empty()) {
        if (m_stream.atEnd()) {
            m_endedEarly = true;
            while (!m_stack.empty())
                pop();
            break;
        }
        m_line = m_stream.readLine();
        m_pos = 0;
        startLine();
        while (m_pos < m_line.size() && !m_stack.empty() && m_refusal.isEmpty())
            step();
        if (!m_refusal.isEmpty()) {
            m_stack.clear();
            break;
        }
        // A text over several lines keeps its line breaks as the file has them; the
        // lines of "data" join without them.
        if ((m_mode == Mode::Text && !m_textIsData) || m_mode == Mode::CData) {
            m_gathered += m_stream.lineEnd();
            m_gatheredAny = true;
        }
    }
}

void PlistReader::startLine()
{
    m_last = Last::Nothing;
    m_lastTag = {};
    m_containersOnLine = 0;
    if (m_mode == Mode::Text && m_textIsData) {
        m_pos = skipSpaces(m_line, 0); // indentation, not data
        return;
    }
    if (m_mode != Mode::Elements)
        return; // the text or comment goes on, indentation and all
    m_pos = skipSpaces(m_line, 0);
    if (indexOfChar(m_line, m_pos, u'<') < 0) {
        // A blank line, or text outside elements: nothing to read, but in an array
        // it takes up a position, as every line there does.
        plistDict *node = m_stack.back().node;
        if (node->isArray)
            ++node->indexOf;
        m_pos = m_line.size();
    }
}

void PlistReader::step()
{
    switch (m_mode) {
    case Mode::Elements: elementStep(); return;
    case Mode::Text: textStep(); return;
    case Mode::Comment:
    case Mode::TextComment: {
        const qsizetype end = m_line.indexOf(u"-->", m_pos);
        if (end < 0) {
            m_pos = m_line.size();
            return;
        }
        m_pos = end + 3;
        m_mode = m_mode == Mode::Comment ? Mode::Elements : Mode::Text;
        return;
    }
    case Mode::CData: {
        const qsizetype end = m_line.indexOf(u"]]>", m_pos);
        if (end < 0) {
            m_gathered += m_line.sliced(m_pos);
            m_pos = m_line.size();
            return;
        }
        m_gathered += m_line.sliced(m_pos, end - m_pos);
        m_pos = end + 3;
        m_mode = Mode::Text;
        return;
    }
    }
}

void PlistReader::elementStep()
{
    m_pos = skipSpaces(m_line, m_pos);
    if (m_pos >= m_line.size())
        return;
    if (m_line[m_pos] != u'<') {
        // Text outside elements is ignored.
        const qsizetype lt = indexOfChar(m_line, m_pos, u'<');
        m_pos = lt < 0 ? m_line.size() : lt;
        return;
    }
    if (markupAt(m_line, m_pos, QLatin1StringView("<!--"))) {
        m_mode = Mode::Comment;
        m_pos += 4;
        return;
    }
    tag();
}

void PlistReader::tag()
{
    const QStringView line = m_line;
    const qsizetype n = line.size();
    const qsizetype start = m_pos;
    qsizetype p = start + 1;
    const bool closing = p < n && line[p] == u'/';
    if (closing)
        ++p;
    const qsizetype nameStart = p;
    while (p < n && isNameChar(line[p].unicode()))
        ++p;
    const QStringView name = line.sliced(nameStart, p - nameStart);
    qsizetype q = skipSpaces(line, p);
    const bool selfClosing = !closing && q < n && line[q] == u'/';
    if (selfClosing)
        ++q;
    if (name.isEmpty() || q >= n || line[q] != u'>') {
        const QString shown = quoted(tagAt(line, start));
        if (!name.isEmpty() && q >= n && indexOfChar(line, start, u'>') < 0)
            refuse(QStringLiteral("%1 does not end on its line.").arg(shown));
        else if (!name.isEmpty() && q > p && !selfClosing)
            refuse(QStringLiteral("%1 has attributes; the elements of a property list have none.").arg(shown));
        else
            refuse(QStringLiteral("%1 is not an element of a property list.").arg(shown));
        return;
    }
    const QStringView tagText = line.sliced(start, q + 1 - start);
    m_pos = q + 1;
    if (closing) {
        closingTag(name, tagText);
        return;
    }
    const bool dict = isTag(name, u"dict");
    const bool array = !dict && isTag(name, u"array");
    if (m_last == Last::Opened) {
        refuse(QStringLiteral("%1 follows the opening %2 on its line; an opening \"<dict>\" or \"<array>\" must be "
                              "the last element on its line.")
                   .arg(quoted(tagText), quoted(m_lastTag)));
        return;
    }
    if ((dict || array) && m_containersOnLine > 0) {
        refuse(QStringLiteral("%1 is a second dictionary or array on the line, after %2; each must have a line "
                              "of its own.")
                   .arg(quoted(tagText), quoted(m_containerTag)));
        return;
    }
    if (dict || array) {
        container(name, tagText, array, selfClosing);
    } else if (isTag(name, u"key")) {
        keyTag(name, tagText, selfClosing);
    } else if (selfClosing && (isTag(name, u"true") || isTag(name, u"false"))) {
        if (!placeEntry(tagText))
            return;
        Frame &f = m_stack.back();
        setEntryType(f.node, f.key, kBoolean, false);
        f.node->values.insert(f.key, isTag(name, u"true") ? kTrue : kFalse);
        m_last = Last::Element;
        m_lastTag = tagText;
    } else {
        scalar(name, tagText, selfClosing);
    }
}

void PlistReader::closingTag(QStringView name, QStringView tagText)
{
    Frame &f = m_stack.back();
    const bool dict = isTag(name, u"dict");
    const bool array = !dict && isTag(name, u"array");
    if ((!dict && !array) || array != f.node->isArray) {
        const QString open = f.node->isArray ? QStringLiteral("array") : QStringLiteral("dictionary");
        const QString close = f.node->isArray ? QStringLiteral("\"</array>\"") : QStringLiteral("\"</dict>\"");
        if (!dict && !array)
            refuse(QStringLiteral("%1 closes nothing that is open; the %2 opened on line %3 closes with %4.")
                       .arg(quoted(tagText), open)
                       .arg(f.openedOn)
                       .arg(close));
        else
            refuse(QStringLiteral("%1 where the %2 opened on line %3 must close with %4.")
                       .arg(quoted(tagText), open)
                       .arg(f.openedOn)
                       .arg(close));
        return;
    }
    if (m_last == Last::Opened) {
        // "<dict></dict>": an empty one.
    } else if (m_last != Last::Nothing) {
        refuse(QStringLiteral("%1 follows %2 on its line; a closing \"</dict>\" or \"</array>\" must start its line.")
                   .arg(quoted(tagText), quoted(m_lastTag)));
        return;
    } else {
        ++m_containersOnLine;
        m_containerTag = tagText;
        if (f.node->isArray)
            ++f.node->indexOf; // its line, as every line of an array
    }
    if (refusedForPendingKey(f, tagText))
        return;
    m_last = Last::Closed;
    m_lastTag = tagText;
    pop();
}

bool PlistReader::placeEntry(QStringView tagText)
{
    Frame &f = m_stack.back();
    if (f.node->isArray) {
        ++f.node->indexOf;
        f.key = position(f.node->indexOf);
        return true;
    }
    if (!f.keyPending) {
        refuse(QStringLiteral("%1 stands in a dictionary without a \"<key>\" before it.").arg(quoted(tagText)));
        return false;
    }
    f.keyPending = false;
    return true;
}

void PlistReader::container(QStringView name, QStringView tagText, bool array, bool selfClosing)
{
    if (!placeEntry(tagText))
        return;
    Frame &f = m_stack.back();
    setEntryType(f.node, f.key, typeName(name), true);
    plistDict *node = f.node->attachChild(f.key, array);
    ++m_containersOnLine;
    m_containerTag = tagText;
    m_lastTag = tagText;
    if (selfClosing) {
        m_last = Last::Element;
        return;
    }
    m_last = Last::Opened;
    // Set aside: the node's lines start on the next line.
    const int depth = int(m_stack.size());
    if (depth <= m_deferLevels && skipSpaces(m_line, m_pos) >= m_line.size()) {
        const qsizetype from = m_stream.position();
        qsizetype lines = 0;
        const qsizetype end = plainEnd(m_stream.bytes(), from, array, lines);
        if (end >= 0 && end - from >= deferMinimum) {
            node->m_unread = std::make_unique<plistDict::UnreadLines>(plistDict::UnreadLines{
                m_stream.bytes(), from, m_stream.form(), m_deferLevels - depth, m_stream.lineNumber()});
            m_stream.skipTo(end, lines);
            m_pos = m_line.size();
            return;
        }
    }
    const Sizes &like = f.lastChild[array];
    node->types.reserve(like.types);
    node->values.reserve(like.values);
    if (like.children > 0) {
        node->children.reserve(size_t(like.children));
        node->childrenNames.reserve(like.children);
    }
    m_stack.emplace_back(node, m_stream.lineNumber()); // f is not used past this point
}

void PlistReader::keyTag(QStringView name, QStringView tagText, bool selfClosing)
{
    Frame &f = m_stack.back();
    if (f.node->isArray) {
        refuse(QStringLiteral("%1 stands in the array opened on line %2, whose elements have no keys.")
                   .arg(quoted(tagText))
                   .arg(f.openedOn));
        return;
    }
    if (refusedForPendingKey(f, tagText))
        return;
    m_last = Last::Element;
    m_lastTag = tagText;
    if (selfClosing) {
        f.key = keyText(QStringView());
        f.keyPending = true;
        f.keyLine = m_stream.lineNumber();
        return;
    }
    static const QString keyName = QStringLiteral("key");
    startText(name == u"key" ? keyName : name.toString(), true);
}

void PlistReader::scalar(QStringView name, QStringView tagText, bool selfClosing)
{
    if (!placeEntry(tagText))
        return;
    Frame &f = m_stack.back();
    const QString type = typeName(name);
    setEntryType(f.node, f.key, type, false);
    m_last = Last::Element;
    m_lastTag = tagText;
    if (selfClosing) {
        // "<string/>" and the like: an empty value.
        f.node->values.insert(f.key, QString());
        return;
    }
    startText(type, false);
}

void PlistReader::startText(const QString &name, bool key)
{
    m_mode = Mode::Text;
    m_textName = name; // the usual names share the library's strings
    m_textIsKey = key;
    m_textIsData = !key && sameText(name, kData);
    m_textLine = m_stream.lineNumber();
    m_gathered.clear();
    m_gatheredAny = false;
}

void PlistReader::appendText(QStringView text, bool amp)
{
    m_gatheredAny = true;
    if (amp)
        m_gathered += PlistText::fromXml(text);
    else
        m_gathered += text;
}

bool PlistReader::closesText(QStringView name) const
{
    // Written as opened, mostly; names compare without regard to case.
    return std::memcmp(name.data(), m_textName.constData(), size_t(name.size()) * sizeof(QChar)) == 0
        || sameText(name, m_textName);
}

void PlistReader::textStep()
{
    const QStringView line = m_line;
    const qsizetype n = line.size();
    qsizetype i = m_pos;
    for (;;) {
        bool amp = false;
        const qsizetype lt = indexOfMarkup(line, i, amp);
        if (lt < 0) {
            appendText(line.sliced(i), amp);
            m_pos = n;
            return;
        }
        const QStringView piece = line.sliced(i, lt - i);
        if (lt + 1 < n && line[lt + 1] == u'/') {
            const qsizetype nameEnd = lt + 2 + m_textName.size();
            const qsizetype gt = nameEnd <= n ? skipSpaces(line, nameEnd) : n;
            if (gt < n && line[gt] == u'>' && closesText(line.sliced(lt + 2, m_textName.size()))) {
                m_pos = gt + 1;
                m_mode = Mode::Elements;
                m_last = Last::Closed;
                m_lastTag = line.sliced(lt, gt + 1 - lt);
                // The usual value: one piece on the line of its tags, nothing to decode.
                const bool plain = !m_gatheredAny && !amp;
                Frame &f = m_stack.back();
                if (m_textIsKey) {
                    if (plain) {
                        f.key = keyText(piece);
                    } else {
                        appendText(piece, amp);
                        f.key = std::move(m_gathered);
                    }
                    f.keyPending = true;
                    f.keyLine = m_textLine;
                } else if (plain) {
                    f.node->values.insert(f.key, piece.toString());
                } else {
                    appendText(piece, amp);
                    f.node->values.insert(f.key, std::move(m_gathered));
                }
                m_gathered.clear();
                m_gatheredAny = false;
                return;
            }
        } else if (markupAt(line, lt, QLatin1StringView("<![CDATA["))) {
            // Its text as it stands, without decoding.
            appendText(piece, amp);
            const qsizetype from = lt + 9;
            const qsizetype end = line.indexOf(u"]]>", from);
            if (end < 0) {
                m_gathered += line.sliced(from);
                m_mode = Mode::CData;
                m_pos = n;
                return;
            }
            m_gathered += line.sliced(from, end - from);
            i = end + 3;
            continue;
        } else if (markupAt(line, lt, QLatin1StringView("<!--"))) {
            appendText(piece, amp);
            const qsizetype end = line.indexOf(u"-->", lt + 4);
            if (end < 0) {
                m_mode = Mode::TextComment;
                m_pos = n;
                return;
            }
            i = end + 3;
            continue;
        }
        refuse(QStringLiteral("%1 where the closing tag \"</%2>\" of the %3 from line %4 was due.")
                   .arg(quoted(tagAt(line, lt)), PlistText::withReplacements(m_textName),
                        m_textIsKey ? QStringLiteral("key") : quoted(u'<' + m_textName + u'>'))
                   .arg(m_textLine));
        return;
    }
}

void PlistReader::pop()
{
    const plistDict *done = m_stack.back().node;
    m_stack.pop_back();
    finished(done);
}

bool PlistReader::refusedForPendingKey(const Frame &f, QStringView tagText)
{
    if (!f.keyPending)
        return false;
    refuse(QStringLiteral("the key %1 from line %2 has no value before %3.")
               .arg(quoted(f.key))
               .arg(f.keyLine)
               .arg(quoted(tagText)));
    return true;
}

void PlistReader::refuse(const QString &reason)
{
    if (m_refusal.isEmpty())
        m_refusal = QStringLiteral("Line %1: ").arg(m_stream.lineNumber()) + reason;
}

void PlistReader::setEntryType(plistDict *node, const QString &key, const QString &type, bool container)
{
    const bool added = node->types.insert(key, type);
    if (container)
        node->values.remove(key);
    // Only a key read again can have a node already.
    if (!added && node->children.size() > 1) {
        const qsizetype pos = node->childPosition(key);
        if (pos > 0)
            node->detachChild(pos);
    }
}

void PlistReader::finished(const plistDict *node)
{
    if (m_stack.empty())
        return;
    Sizes &sizes = m_stack.back().lastChild[node->isArray];
    sizes.types = node->types.size();
    sizes.values = node->values.size();
    sizes.children = qsizetype(node->children.size());
}

const QString &PlistReader::keyText(QStringView key)
{
    // A small table indexed by a cheap hash: a settings file has few distinct keys.
    size_t h = size_t(key.size()) * 0x9E3779B97F4A7C15ull;
    for (QChar c : key)
        h = (h ^ c.unicode()) * 0x100000001B3ull;
    QString &slot = m_keys[(h >> 40) & (KeySlots - 1)];
    if (slot.size() != key.size() || QStringView(slot) != key)
        slot = key.toString();
    return slot;
}

QString PlistReader::position(qint32 n)
{
    if (n < 0 || n >= PositionLimit)
        return QString::number(n);
    while (qint32(m_positions.size()) <= n)
        m_positions.push_back(QString::number(m_positions.size()));
    return m_positions[size_t(n)];
}

qsizetype PlistReader::plainEnd(QByteArrayView bytes, qsizetype from, bool array, qsizetype &lines)
{
    const char *const d = bytes.data();
    const qsizetype n = bytes.size();
    // The open containers, innermost last: 1 for an array; and whether a dictionary's
    // key waits for its value.
    std::vector<char> open{char(array)};
    bool keyPending = false;
    lines = 0;
    for (qsizetype p = from; p < n;) {
        const PlainLine line = plainLine(d, n, p);
        ++lines;
        const bool inArray = open.back() != 0;
        const bool key = line.tag == Tag::Key && (line.kind == PlainLine::Text || line.kind == PlainLine::Empty);
        switch (line.kind) {
        case PlainLine::None: return -1;
        case PlainLine::Blank: break;
        case PlainLine::Text:
        case PlainLine::Empty:
        case PlainLine::Open:
            if (key) {
                if (inArray || keyPending)
                    return -1;
                keyPending = true;
                break;
            }
            if (!inArray && !keyPending)
                return -1;
            keyPending = false;
            if (line.kind == PlainLine::Open)
                open.push_back(char(line.tag == Tag::Array));
            break;
        case PlainLine::Close:
            if (open.back() != char(line.tag == Tag::Array) || keyPending)
                return -1;
            open.pop_back();
            if (open.empty())
                return line.next;
            break;
        }
        p = line.next;
    }
    return -1;
}

// Reading property-list text into nodes.
#include "plist/PlistReader.h"

#include "plist/PlistDict.h"
#include "plist/PlistFile.h"
#include "plist/PlistLineReader.h"
#include "plist/PlistNames.h"
#include "plist/PlistText.h"

#include <cstring>
#include <optional>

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

// text ends with lower (lower-case ASCII), ignoring case.
bool endsWithTag(QStringView text, QStringView lower)
{
    return text.size() >= lower.size() && startsWithTag(text.last(lower.size()), lower);
}

// The first ">" in text at or after from, or -1.
qsizetype indexOfGreater(QStringView text, qsizetype from)
{
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    const char16_t *s = begin + from;
#ifdef __SSE2__
    const __m128i gt = _mm_set1_epi16(u'>');
    for (; end - s >= 8; s += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        const int hits = _mm_movemask_epi8(_mm_cmpeq_epi16(v, gt));
        if (hits)
            return (s - begin) + __builtin_ctz(unsigned(hits)) / 2;
    }
#endif
    for (; s < end; ++s) {
        if (*s == u'>')
            return s - begin;
    }
    return -1;
}

// Position of "</" + type in text, ignoring case; -1 when absent.
qsizetype closingTagIndex(QStringView text, QStringView type)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype i = text.indexOf(u"</", from);
        if (i < 0)
            return -1;
        if (text.mid(i + 2).startsWith(type, Qt::CaseInsensitive))
            return i;
        from = i + 1;
    }
}

// The first "<" or "&" in text, or -1: where a value needs more than a copy.
qsizetype markupIndex(QStringView text)
{
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    const char16_t *s = begin;
#ifdef __SSE2__
    const __m128i lt = _mm_set1_epi16(u'<');
    const __m128i amp = _mm_set1_epi16(u'&');
    for (; end - s >= 8; s += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, lt), _mm_cmpeq_epi16(v, amp)));
        if (hits)
            return (s - begin) + __builtin_ctz(unsigned(hits)) / 2;
    }
#endif
    for (; s < end; ++s) {
        if (*s == u'<' || *s == u'&')
            return s - begin;
    }
    return -1;
}

// Where a one-line value ends: the position of "</" + type in rest, or -1. The
// usual line ends with the closing tag and holds no other "<", which is found
// without searching for the tag.
qsizetype valueEnd(QStringView rest, QStringView type)
{
    const qsizetype end = rest.size() - (type.size() + 3);
    if (end >= 0 && rest[end] == u'<' && rest[end + 1] == u'/' && rest.back() == u'>'
        && sameText(rest.mid(end + 2, type.size()), type) && markupIndex(rest.left(end)) < 0)
        return end;
    return closingTagIndex(rest, type);
}

// The value of a one-line element, when rest (what follows its opening tag)
// holds it: the text before "</" + type, unescaped; nothing when the value goes
// on over the next lines. The usual line ends with the closing tag and holds no
// other "<" and no "&": its value is a plain copy.
std::optional<QString> oneLineValue(QStringView rest, QStringView type)
{
    const qsizetype end = rest.size() - (type.size() + 3);
    if (end >= 0 && rest[end] == u'<' && rest[end + 1] == u'/' && rest.back() == u'>'
        && sameText(rest.mid(end + 2, type.size()), type)) {
        const QStringView value = rest.left(end);
        const qsizetype special = markupIndex(value);
        if (special < 0)
            return value.toString();
        if (value.indexOf(u'<', special) < 0)
            return plistDict::CodeToBrackets(value.toString());
    }
    const qsizetype close = closingTagIndex(rest, type);
    if (close < 0)
        return std::nullopt;
    return plistDict::CodeToBrackets(rest.left(close).toString());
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
        Blank, // nothing but characters below 32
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
    // Characters below 32 before the text are not part of it (tabs, mostly).
    while (p < n && uchar(d[p]) < 0x20 && !isLineEnd(d[p]))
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
    if (read && stream)
        PlistReader(*stream).read(this);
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
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text;
    // One pass for both entities: neither can overlap the other, and the
    // characters put in never form one, so this is "&lt;" then "&gt;" replaced.
    // Letters compare ignoring case (no other character folds to l, t or g).
    const auto isEntity = [&text](qsizetype i, char16_t letter) {
        return i + 3 < text.size() && (text[i + 1].unicode() | 0x20) == letter && (text[i + 2].unicode() | 0x20) == u't'
            && text[i + 3] == u';';
    };
    QString result;
    qsizetype done = 0;
    for (; amp >= 0; amp = text.indexOf(u'&', amp + 1)) {
        const bool lt = isEntity(amp, u'l');
        if (!lt && !isEntity(amp, u'g'))
            continue;
        if (result.isNull())
            result.reserve(text.size());
        result.append(QStringView(text).sliced(done, amp - done));
        result.append(lt ? u'<' : u'>');
        done = amp + 4;
        amp += 3;
    }
    if (result.isNull())
        return text;
    result.append(QStringView(text).sliced(done));
    return result;
}

void plistDict::readUnread()
{
    const std::unique_ptr<UnreadLines> unread = std::move(m_unread);
    PlistLineReader stream(unread->bytes, unread->form);
    stream.skipTo(unread->begin);
    // Reading what was set aside is no change to the tree: a search resumes where it stopped.
    const quint64 generation = rootClass ? rootClass->m_treeGeneration : 0;
    PlistReader(stream, unread->levels).read(this);
    if (rootClass)
        rootClass->m_treeGeneration = generation;
}

// ---------------------------------------------------------------------------
// The reader

PlistReader::PlistReader(PlistLineReader &stream, int deferLevels)
    : m_stream(stream), m_deferLevels(stream.holdsAll() ? deferLevels : 0), m_xml(stream.form() == PlistText::Form::Xml)
{
}

PlistReader::Frame::Frame(plistDict *n) : node(n), closingTag(n->isArray ? u"</array>" : u"</dict>") {}

void PlistReader::read(plistDict *node)
{
    m_stack.emplace_back(node);
    while (!m_stack.empty()) {
        Frame &f = m_stack.back();
        if (f.pos < f.line.size()) {
            const QStringView text = takePiece(f);
            if (plistDict *opened = piece(f, text)) {
                // The stream's next line replaces this one: keep what is left of it.
                if (f.pos < f.line.size()) {
                    f.rest = f.line.mid(f.pos).toString();
                    f.line = f.rest;
                    f.pos = 0;
                }
                m_stack.emplace_back(opened); // f is not used past this point
            }
            continue;
        }
        if (f.stop || m_stream.atEnd()) {
            m_endedEarly = m_endedEarly || !f.stop;
            const plistDict *done = f.node;
            m_stack.pop_back();
            finished(done);
            continue;
        }
        if (f.node->isArray && !f.inValue) {
            ++f.node->indexOf;
            f.currentKey = position(f.node->indexOf);
        }
        f.line = plistDict::StripAll(m_stream.readLine());
        f.pos = 0;
        // A blank line inside a value spanning lines is a line of that value: its break stays.
        if (f.line.isEmpty() && f.inValue)
            piece(f, QStringView());
    }
}

// Pieces are split between "><" unless the second tag is a closing one, so
// "<string></string>" and "</a></b>" stay whole.
QStringView PlistReader::takePiece(Frame &f)
{
    const QStringView line = f.line;
    const qsizetype n = line.size();
    const qsizetype start = f.pos;
    qsizetype i = start;
    for (;;) {
        i = indexOfGreater(line, i);
        if (i < 0 || i + 1 >= n) {
            i = n;
            break;
        }
        ++i;
        if (line[i] == u'<' && !(i + 1 < n && line[i + 1] == u'/'))
            break;
    }
    f.pos = i;
    return line.mid(start, i - start);
}

plistDict *PlistReader::piece(Frame &f, QStringView piece)
{
    f.stop = false;
    if (startsWithTag(piece, u"<key>")) {
        key(f, piece);
        return nullptr;
    }
    if (isTag(piece, f.closingTag)) {
        f.stop = true;
        return nullptr;
    }
    if (f.inValue && !sameText(piece, f.endTag)) {
        continuation(f, piece);
        return nullptr;
    }
    const qsizetype gt = indexOfGreater(piece, 0);
    if (gt < 0)
        return nullptr;
    QStringView element = piece.left(gt);
    if (element.startsWith(u'<'))
        element = element.mid(1);

    if (isTag(element, u"false/") || isTag(element, u"true/")) {
        boolean(f, isTag(element, u"true/"));
        return nullptr;
    }
    if (element.startsWith(u'/') && (sameText(element.mid(1), f.currentType) || isTag(element, u"/key"))) {
        valueClosed(f);
        return nullptr;
    }

    const bool selfClosing = element.endsWith(u'/');
    const QStringView type = selfClosing ? element.chopped(1) : element;
    f.currentType = typeName(type);
    const bool dict = isTag(type, kDict);
    if (dict || isTag(type, kArray))
        return container(f, !dict, selfClosing);
    scalar(f, element, type, selfClosing, piece.mid(gt + 1));
    return nullptr;
}

void PlistReader::key(Frame &f, QStringView piece)
{
    QStringView key = piece.mid(5);
    if (endsWithTag(key, u"</key>"))
        key.chop(6);
    f.currentKey = m_xml && key.contains(u'&') ? PlistText::fromXml(key) : keyText(key);
}

void PlistReader::continuation(Frame &f, QStringView piece)
{
    f.stop = piece == u"<dict/>";
    const qsizetype cut = piece.indexOf(f.endTag, 0, Qt::CaseInsensitive);
    if (cut >= 0) {
        piece = piece.left(cut);
        f.inValue = false;
    }
    f.gathered += pieceText(piece);
    if (!f.endIsData)
        f.gathered += u'\r';
    if (!f.inValue)
        f.node->values.insert(f.currentKey, valueText(f.gathered));
}

void PlistReader::boolean(Frame &f, bool value)
{
    setEntryType(f.node, f.currentKey, kBoolean, false);
    f.node->values.insert(f.currentKey, value ? kTrue : kFalse);
    f.currentType = kBoolean;
}

void PlistReader::valueClosed(Frame &f)
{
    f.node->values.insert(f.currentKey, valueText(f.gathered));
    f.gathered.clear();
    f.inValue = false;
}

plistDict *PlistReader::container(Frame &f, bool array, bool selfClosing)
{
    setEntryType(f.node, f.currentKey, f.currentType, true);
    plistDict *node = f.node->attachChild(f.currentKey, array);
    if (selfClosing)
        return nullptr;
    // Set aside: the node's lines start on the next line (the rest of this one
    // would go to this node anyway).
    const int depth = int(m_stack.size());
    if (depth <= m_deferLevels && f.pos >= f.line.size()) {
        const qsizetype from = m_stream.position();
        const qsizetype end = plainEnd(m_stream.bytes(), from, array);
        if (end >= 0 && end - from >= deferMinimum) {
            node->m_unread = std::make_unique<plistDict::UnreadLines>(
                plistDict::UnreadLines{m_stream.bytes(), from, m_stream.form(), m_deferLevels - depth});
            m_stream.skipTo(end);
            return nullptr;
        }
    }
    const Sizes &like = f.lastChild[array];
    node->types.reserve(like.types);
    node->values.reserve(like.values);
    if (like.children > 0) {
        node->children.reserve(size_t(like.children));
        node->childrenNames.reserve(like.children);
    }
    return node;
}

void PlistReader::scalar(Frame &f, QStringView element, QStringView type, bool selfClosing, QStringView rest)
{
    setEntryType(f.node, f.currentKey, f.currentType, false);
    if (selfClosing) {
        // "<string/>" and the like: an empty value, not one that spans lines.
        f.node->values.insert(f.currentKey, QString());
        return;
    }
    if (m_xml) {
        const qsizetype close = valueEnd(rest, type);
        if (close >= 0) {
            f.node->values.insert(f.currentKey, PlistText::fromXml(rest.left(close)));
            return;
        }
    } else if (std::optional<QString> value = oneLineValue(rest, type)) {
        f.node->values.insert(f.currentKey, std::move(*value));
        return;
    }
    f.inValue = true;
    f.endTag = QStringLiteral("</") + element.toString() + u'>';
    f.endIsData = sameText(type, kData);
    if (rest.contains(u'>')) {
        f.gathered.clear();
    } else {
        f.gathered = pieceText(rest);
        if (!f.endIsData)
            f.gathered += u'\r';
    }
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

QString PlistReader::pieceText(QStringView piece) const
{
    return m_xml ? piece.toString() : plistDict::CodeToBrackets(piece.toString());
}

QString PlistReader::valueText(const QString &text) const
{
    return m_xml ? PlistText::fromXml(text) : plistDict::CodeToBrackets(text);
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

qsizetype PlistReader::plainEnd(QByteArrayView bytes, qsizetype from, bool array)
{
    const char *const d = bytes.data();
    const qsizetype n = bytes.size();
    std::vector<char> open{char(array)}; // the open containers, innermost last: 1 for an array
    for (qsizetype p = from; p < n;) {
        const PlainLine line = plainLine(d, n, p);
        switch (line.kind) {
        case PlainLine::None: return -1;
        case PlainLine::Open: open.push_back(char(line.tag == Tag::Array)); break;
        case PlainLine::Close:
            if (open.back() != char(line.tag == Tag::Array))
                return -1;
            open.pop_back();
            if (open.empty())
                return line.next;
            break;
        default: break;
        }
        p = line.next;
    }
    return -1;
}

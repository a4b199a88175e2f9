// The quick look over a container's lines that sets plain ones aside unread.
#include "plist/PlistReader.h"

#include <QByteArrayView>

#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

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

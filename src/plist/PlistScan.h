#pragma once

#include <QString>
#include <QStringView>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The reader's look at the text of a line: tags, markup and spaces. Inline, for the reader
// runs them on every character of a file.
namespace PlistScan {

// text starts with lower (lower-case ASCII), ignoring case. Characters outside
// ASCII may fold to ASCII letters (KELVIN SIGN to "k"): those are left to Qt.
inline bool startsWithTag(QStringView text, QStringView lower)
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
inline bool isTag(QStringView text, QStringView lower)
{
    return text.size() == lower.size() && startsWithTag(text, lower);
}

// The first c in text at or after from, or -1.
inline qsizetype indexOfChar(QStringView text, qsizetype from, char16_t c)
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
inline qsizetype indexOfMarkup(QStringView text, qsizetype from, bool &amp)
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
inline bool markupAt(QStringView text, qsizetype i, QLatin1StringView markup)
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
inline bool isSpace(QChar c)
{
    return c.unicode() <= u' ';
}

inline qsizetype skipSpaces(QStringView text, qsizetype i)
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
inline QString quoted(QStringView text)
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
inline QStringView tagAt(QStringView line, qsizetype from)
{
    const qsizetype gt = indexOfChar(line, from, u'>');
    return gt < 0 ? line.sliced(from) : line.sliced(from, gt + 1 - from);
}

} // namespace PlistScan

#include "plist/PlistTextSink.h"

#include "plist/PlistText.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr bool isSurrogate(char16_t c)
{
    return (c & 0xF800) == 0xD800;
}

} // namespace

PlistTextSink::PlistTextSink(QIODevice &out, PlistText::Form form)
    : m_out(&out), m_form(form), m_bytes(FlushSize, Qt::Uninitialized)
{
}

void PlistTextSink::appendEscaped(QStringView text)
{
    if (m_out) {
        encode(text, true);
        return;
    }
    for (QChar c : text) {
        if (c == u'<')
            m_text.append(u"&lt;");
        else if (c == u'>')
            m_text.append(u"&gt;");
        else if (c == u'&')
            m_text.append(u"&amp;");
        else
            m_text.append(c);
    }
}

void PlistTextSink::appendTabs(int count)
{
    if (count <= 0)
        return;
    count = std::min(count, MaxTabs);
    if (!m_out) {
        m_text.append(QString(count, u'\t'));
        return;
    }
    std::memset(room(count), '\t', size_t(count));
    m_used += count;
}

void PlistTextSink::makeRoom(qsizetype n)
{
    flush();
    if (n > m_bytes.size())
        m_bytes.resize(n);
}

bool PlistTextSink::flush()
{
    if (m_out && m_used > 0) {
        if (m_ok && m_out->write(m_bytes.constData(), m_used) != m_used)
            m_ok = false;
        m_used = 0;
    }
    return m_ok;
}

// UTF-8, in one pass. A character takes at most three bytes and a surrogate
// pair four, escaped brackets four and "&amp;" five: five bytes a character are
// always enough.
void PlistTextSink::encode(QStringView text, bool escape)
{
    constexpr qsizetype Slice = FlushSize / 5;
    const char16_t *s = text.utf16();
    const char16_t *const end = s + text.size();
    while (s < end) {
        // A slice at a time, so a long text needs no larger buffer; a pair is
        // never split (the slice ends one early to keep room for its low half).
        const char16_t *sliceEnd = end - s > Slice ? s + Slice - 1 : end;
        char *const start = room(5 * (sliceEnd - s + 1));
        char *p = start;
        while (s < sliceEnd) {
            // Eight ASCII characters and no bracket among them: the usual case.
#ifdef __SSE2__
            if (sliceEnd - s >= 8) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
                const __m128i wide = _mm_and_si128(v, _mm_set1_epi16(short(0xFF80)));
                const bool ascii = _mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) == 0xFFFF;
                // '<' (0x3C) and '>' (0x3E) differ in one bit only.
                const __m128i bracket = _mm_or_si128(
                    _mm_cmpeq_epi16(_mm_or_si128(v, _mm_set1_epi16(2)), _mm_set1_epi16(0x3E)),
                    _mm_cmpeq_epi16(v, _mm_set1_epi16(u'&')));
                if (ascii && (!escape || _mm_movemask_epi8(bracket) == 0)) {
                    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(v, v));
                    p += 8;
                    s += 8;
                    continue;
                }
            }
#endif
            const char16_t c = *s++;
            if (c < 0x80) {
                if (escape && (c == u'<' || c == u'>')) {
                    std::memcpy(p, c == u'<' ? "&lt;" : "&gt;", 4);
                    p += 4;
                } else if (escape && c == u'&') {
                    std::memcpy(p, "&amp;", 5);
                    p += 5;
                } else {
                    *p++ = char(c);
                }
            } else if (c < 0x800) {
                *p++ = char(0xC0 | (c >> 6));
                *p++ = char(0x80 | (c & 0x3F));
            } else if (!isSurrogate(c)) {
                *p++ = char(0xE0 | (c >> 12));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            } else if (QChar::isHighSurrogate(c) && s < end && QChar::isLowSurrogate(*s)) {
                const char32_t u = QChar::surrogateToUcs4(c, *s++);
                *p++ = char(0xF0 | (u >> 18));
                *p++ = char(0x80 | ((u >> 12) & 0x3F));
                *p++ = char(0x80 | ((u >> 6) & 0x3F));
                *p++ = char(0x80 | (u & 0x3F));
            } else if (PlistText::isStrayByte(c) && m_form == PlistText::Form::Own) {
                *p++ = char(c - 0xDC00); // a stray byte of the file, given back
            } else if (PlistText::isStrayByte(c)) {
                std::memcpy(p, "\xEF\xBF\xBD", 3); // U+FFFD
                p += 3;
            } else {
                *p++ = '?';
            }
        }
        m_used += p - start;
    }
}

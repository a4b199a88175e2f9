/*
 * Moves property-list text between bytes and strings so that bytes that are not UTF-8 survive a
 * load and a save. decode hands the bytes to Qt's strict decoder and, only when Qt reports an
 * error, decodes them again byte by byte so that each stray byte becomes a code point from U+DC80
 * to U+DCFF. encode reverses this: it scans for unpaired surrogates and lets Qt encode the runs
 * between them. toXml and fromXml escape and unescape the text between tags, and withReplacements
 * makes stray bytes displayable.
 */
#include "plist/PlistText.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

bool isSurrogate(char16_t c)
{
    // The mask keeps the top five bits, which all of U+D800 to U+DFFF share, so both halves of a
    // pair match; for example 0xDC85 & 0xF800 gives 0xD800.
    return (c & 0xF800) == 0xD800;
}

// Byte by byte, for text Qt's decoder found fault with: each valid sequence as its
// character, each other byte as its stray-byte code point.
QChar *decodeSlowly(QByteArrayView bytes, QChar *out)
{
    const auto *s = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *const end = s + bytes.size();
    while (s < end) {
        const uchar b = *s;
        if (b < 0x80) {
            *out++ = QChar(b);
            ++s;
            continue;
        }
        // Well-formed UTF-8 only: no overlong forms, no surrogates, nothing past U+10FFFF.
        int more = 0;
        char32_t code = 0;
        // E0 requires A0 or more to exclude overlong forms, ED allows at most 9F to exclude
        // surrogates, F0 requires 90 or more, and F4 allows at most 8F to stop at U+10FFFF. Lead
        // bytes C0, C1, F5 and above, and bare continuation bytes, leave more at 0 and so are
        // invalid.
        uchar low = 0x80, high = 0xBF; // the range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
            code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            code = b & 0x0F;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            code = b & 0x07;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        }
        // All continuation bytes must lie inside the input; a trailing C3 as the last byte gives
        // end - s == 1, which is not more than 1, so it becomes a stray byte.
        bool valid = more > 0 && end - s > more;
        for (int i = 1; valid && i <= more; ++i) {
            const uchar c = s[i];
            valid = i == 1 ? c >= low && c <= high : c >= 0x80 && c <= 0xBF;
            code = (code << 6) | (c & 0x3F);
        }
        if (!valid) {
            *out++ = QChar(char16_t(0xDC00 + b));
            ++s;
            continue;
        }
        if (QChar::requiresSurrogates(code)) {
            *out++ = QChar(QChar::highSurrogate(code));
            *out++ = QChar(QChar::lowSurrogate(code));
        } else {
            *out++ = QChar(char16_t(code));
        }
        s += more + 1;
    }
    return out;
}

} // namespace

namespace PlistText {

QChar *decode(QByteArrayView bytes, QChar *out)
{
    // Qt's decoder is fast and strict; most text never needs the slow way.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QChar *end = decoder.appendToBuffer(out, bytes);
    // The slow pass starts again at out and overwrites whatever Qt had written there. Both passes
    // keep a leading byte-order mark as U+FEFF.
    return decoder.hasError() ? decodeSlowly(bytes, out) : end;
}

QString decode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *end = decode(bytes, text.data());
    // Multi-byte sequences yield fewer characters than bytes, so the buffer sized by the byte
    // count is usually too long.
    text.truncate(end - text.constData());
    return text;
}

QByteArray encode(QStringView text)
{
    // Only an unpaired surrogate needs more than Qt's encoder; text between them is
    // encoded by it in pieces.
    QByteArray out;
    qsizetype done = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!isSurrogate(c))
            continue;
        // A valid pair is skipped whole, which leaves its low half out of the surrogate check.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (done == 0 && out.isEmpty())
            out.reserve(n + 16);
        out += text.sliced(done, i - done).toUtf8();
        // A stray byte goes back as its single original byte, for example 0xDCE9 as 0xE9.
        out += isStrayByte(c) ? char(c - 0xDC00) : '?';
        done = i + 1;
    }
    if (done == 0)
        return text.toUtf8();
    out += text.sliced(done).toUtf8();
    return out;
}

QString toXml(QStringView text)
{
    QString out;
    qsizetype done = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QLatin1StringView reference;
        switch (text[i].unicode()) {
        case u'&': reference = QLatin1StringView("&amp;"); break;
        case u'<': reference = QLatin1StringView("&lt;"); break;
        case u'>': reference = QLatin1StringView("&gt;"); break;
        // Written as references so that an XML parser's line-end normalisation cannot turn CR LF
        // into LF.
        case u'\r': reference = QLatin1StringView("&#13;"); break;
        case u'\n': reference = QLatin1StringView("&#10;"); break;
        default: continue;
        }
        out += text.sliced(done, i - done);
        out += reference;
        done = i + 1;
    }
    if (done == 0)
        return text.toString();
    out += text.sliced(done);
    return out;
}

namespace {

// The character an entity or character reference between "&" and ";" stands for;
// 0 when it is neither. "lt" and "gt" are taken in any letter case, as files of
// ours have always been read.
char32_t referencedCharacter(QStringView name)
{
    // Or-ing with 0x20 folds ASCII capitals, so "LT" and "lT" both match, as does "gT".
    const auto isLetters = [name](char16_t a, char16_t b) {
        return name.size() == 2 && (name[0].unicode() | 0x20) == a && (name[1].unicode() | 0x20) == b;
    };
    if (isLetters(u'l', u't'))
        return u'<';
    if (isLetters(u'g', u't'))
        return u'>';
    if (name == u"amp")
        return u'&';
    if (name == u"quot")
        return u'"';
    if (name == u"apos")
        return u'\'';
    if (name.size() < 2 || name[0] != u'#')
        return 0;
    // Only a lower-case x marks a hexadecimal reference; "#X41" reads as not a reference.
    const bool hex = name[1] == u'x';
    const QStringView digits = name.sliced(hex ? 2 : 1);
    if (digits.isEmpty())
        return 0;
    char32_t code = 0;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (hex && (u | 0x20) >= u'a' && (u | 0x20) <= u'f')
            digit = (u | 0x20) - u'a' + 10;
        if (digit < 0)
            return 0;
        code = code * (hex ? 16 : 10) + char32_t(digit);
        // Checked after each digit so that long digit strings cannot overflow; "#1114112" reaches
        // 0x110000 and is rejected.
        if (code > 0x10FFFF)
            return 0;
    }
    // Zero and surrogate values are returned as 0, so the caller leaves such a reference as
    // literal text.
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return code;
}

} // namespace

QString fromXml(QStringView text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    for (; amp >= 0; amp = text.indexOf(u'&', amp + 1)) {
        // References are short; leading zeros aside, the longest is "&#1114111;".
        const QStringView name = text.sliced(amp + 1, std::min<qsizetype>(32, text.size() - amp - 1));
        const qsizetype length = name.indexOf(u';');
        // A length of 0 means "&;", which is left unchanged.
        const char32_t c = length > 0 ? referencedCharacter(name.first(length)) : 0;
        if (c == 0)
            continue;
        const qsizetype semicolon = amp + 1 + length;
        out += text.sliced(done, amp - done);
        if (QChar::requiresSurrogates(c)) {
            out += QChar(QChar::highSurrogate(c));
            out += QChar(QChar::lowSurrogate(c));
        } else {
            out += QChar(char16_t(c));
        }
        done = semicolon + 1;
        // The search resumes after the semicolon, so output is never decoded again: "&amp;lt;"
        // gives "&" and then the literal "lt;", which is "&lt;".
        amp = semicolon;
    }
    out += text.sliced(done);
    return out;
}

QString withReplacements(QStringView text)
{
    QString out = text.toString();
    // Each stray byte is replaced by one character, so the text keeps its length.
    for (QChar &c : out) {
        if (isStrayByte(c.unicode()))
            c = QChar::ReplacementCharacter;
    }
    return out;
}

} // namespace PlistText

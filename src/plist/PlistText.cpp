#include "plist/PlistText.h"

#include <QStringDecoder>

namespace {

bool isSurrogate(char16_t c)
{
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
    return decoder.hasError() ? decodeSlowly(bytes, out) : end;
}

QString decode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *end = decode(bytes, text.data());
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
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (done == 0 && out.isEmpty())
            out.reserve(n + 16);
        out += text.sliced(done, i - done).toUtf8();
        out += isStrayByte(c) ? char(c - 0xDC00) : '?';
        done = i + 1;
    }
    if (done == 0)
        return text.toUtf8();
    out += text.sliced(done).toUtf8();
    return out;
}

QString withReplacements(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out) {
        if (isStrayByte(c.unicode()))
            c = QChar::ReplacementCharacter;
    }
    return out;
}

} // namespace PlistText

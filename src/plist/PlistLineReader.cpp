#include "plist/PlistLineReader.h"

#include "plist/PlistText.h"

#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

PlistLineReader::PlistLineReader(QIODevice &device, QByteArray start) : m_device(&device), m_bytes(std::move(start)) {}

bool PlistLineReader::fill() const
{
    if (!m_device)
        return false;
    // The bytes not read yet move to the front of the same buffer: a buffer made
    // anew for each piece would cost fresh memory pages every time.
    if (m_pos > 0) {
        const qsizetype left = m_bytes.size() - m_pos;
        char *data = m_bytes.data();
        std::memmove(data, data + m_pos, size_t(left));
        m_bytes.truncate(left);
        if (m_nextLf >= 0)
            m_nextLf -= m_pos;
        m_pos = 0;
    }
    const qsizetype kept = m_bytes.size();
    if (m_bytes.capacity() < kept + PieceSize)
        m_bytes.reserve(std::max(2 * kept, kept + PieceSize));
    m_bytes.resize(kept + PieceSize);
    const qint64 n = m_device->read(m_bytes.data() + kept, PieceSize);
    m_bytes.resize(kept + std::max<qint64>(n, 0));
    if (n <= 0) {
        m_device = nullptr;
        return false;
    }
    if (m_nextLf == kept)
        m_nextLf = -1; // "none" meant none in what was there
    return true;
}

QStringView PlistLineReader::readLine()
{
    if (atEnd()) {
        m_endLength = 0;
        return {};
    }
    qsizetype end;
    bool more = true;
    for (;;) {
        const qsizetype size = m_bytes.size();
        const char *data = m_bytes.constData();
        // The next LF is remembered, so files with CR line ends stay linear.
        if (m_nextLf < m_pos) {
            const void *lf = std::memchr(data + m_pos, '\n', size_t(size - m_pos));
            m_nextLf = lf ? static_cast<const char *>(lf) - data : size;
        }
        const void *cr = std::memchr(data + m_pos, '\r', size_t(m_nextLf - m_pos));
        end = cr ? static_cast<const char *>(cr) - data : m_nextLf;
        // A line that reaches the end of what is here, or a CR that may be followed
        // by an LF still unread, waits for the next piece (which moves the bytes:
        // the line end is looked for again).
        if (end + 1 < size || (end + 1 == size && data[end] == '\n') || !more)
            break;
        more = fill();
    }

    const qsizetype size = m_bytes.size();
    const char *data = m_bytes.constData();
    const qsizetype start = m_pos;
    // A line break never falls inside a UTF-8 sequence, so lines decode on their own.
    const qsizetype length = end - start;
    // Room for a block of 16 past the line: the widening below may write that far.
    if (m_line.size() < length + 16)
        m_line.resize(length + 16);
    QChar *out = m_line.data();
    // Most lines are ASCII throughout: widened here; the decoder takes the rest
    // from the first other byte on (an ASCII byte never ends inside a sequence).
    qsizetype ascii = 0;
    char16_t *wide = reinterpret_cast<char16_t *>(out);
    const auto *bytes = reinterpret_cast<const uchar *>(data + start);
#ifdef __SSE2__
    // Blocks of 16 bytes, the last one reaching past the line while the buffer
    // holds them; only the line's own bytes are looked at.
    const qsizetype readable = size - start;
    while (ascii < length && readable - ascii >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + ascii));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(wide + ascii), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(wide + ascii + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
        const qsizetype left = length - ascii;
        unsigned other = unsigned(_mm_movemask_epi8(v));
        if (left < 16)
            other &= (1u << left) - 1;
        if (other) {
            ascii += __builtin_ctz(other);
            break;
        }
        ascii += std::min<qsizetype>(left, 16);
    }
#endif
    for (; ascii < length && bytes[ascii] < 0x80; ++ascii)
        wide[ascii] = bytes[ascii];
    QChar *decodedEnd = out + ascii;
    const QByteArrayView rest(data + start + ascii, length - ascii);
    if (!rest.isEmpty() && m_form == PlistText::Form::Own) {
        decodedEnd = PlistText::decode(rest, decodedEnd);
    } else if (!rest.isEmpty()) {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        decodedEnd = decoder.appendToBuffer(decodedEnd, rest);
    }

    ++m_lineNumber;
    m_endStart = 0;
    m_endLength = 0;
    if (end < size) {
        if (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') {
            m_endLength = 2;
            ++end;
        } else {
            m_endStart = data[end] == '\r' ? 0 : 1;
            m_endLength = 1;
        }
        ++end;
    }
    m_pos = end;
    return QStringView(out, decodedEnd - out);
}

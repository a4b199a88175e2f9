#include "plist/PlistLineReader.h"

#include "plist/PlistText.h"

#include <QStringDecoder>

#include <cstring>

QStringView PlistLineReader::readLine()
{
    const qsizetype size = m_bytes.size();
    const char *data = m_bytes.constData();
    const qsizetype start = m_pos;
    if (start >= size)
        return {};
    // The next LF is remembered, so files with CR line ends stay linear.
    if (m_nextLf < start) {
        const void *lf = std::memchr(data + start, '\n', size_t(size - start));
        m_nextLf = lf ? static_cast<const char *>(lf) - data : size;
    }
    const void *cr = std::memchr(data + start, '\r', size_t(m_nextLf - start));
    qsizetype end = cr ? static_cast<const char *>(cr) - data : m_nextLf;

    // A line break never falls inside a UTF-8 sequence, so lines decode on their own.
    const qsizetype length = end - start;
    if (m_line.size() < length)
        m_line.resize(length);
    QChar *out = m_line.data();
    const QByteArrayView bytes(data + start, length);
    const QChar *decodedEnd;
    if (m_form == PlistText::Form::Own) {
        decodedEnd = PlistText::decode(bytes, out);
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        decodedEnd = decoder.appendToBuffer(out, bytes);
    }

    if (end < size) {
        if (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
            ++end;
        ++end;
    }
    m_pos = end;
    return QStringView(out, decodedEnd - out);
}

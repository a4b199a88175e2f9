#include "plist/PlistLineReader.h"

QStringView PlistLineReader::readLine()
{
    const qsizetype size = m_text.size();
    const char16_t *data = reinterpret_cast<const char16_t *>(m_text.constData());
    const qsizetype start = m_pos;
    qsizetype i = start;
    while (i < size && data[i] != u'\n' && data[i] != u'\r')
        ++i;
    const QStringView line(data + start, i - start);
    if (i < size) {
        if (data[i] == u'\r' && i + 1 < size && data[i + 1] == u'\n')
            ++i;
        ++i;
    }
    m_pos = i;
    return line;
}

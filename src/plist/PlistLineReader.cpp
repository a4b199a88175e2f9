#include "plist/PlistLineReader.h"

QStringView PlistLineReader::readLine()
{
    const qsizetype size = m_text.size();
    const QStringView text(m_text);
    const qsizetype start = m_pos;
    if (start >= size)
        return {};
    // The next LF is remembered, so files with CR line ends stay linear.
    if (m_nextLf < start) {
        m_nextLf = text.indexOf(u'\n', start);
        if (m_nextLf < 0)
            m_nextLf = size;
    }
    const qsizetype lf = m_nextLf;
    const qsizetype cr = text.mid(start, lf - start).indexOf(u'\r');
    qsizetype end = cr < 0 ? lf : start + cr;
    const QStringView line = text.mid(start, end - start);
    if (end < size) {
        if (text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n')
            ++end;
        ++end;
    }
    m_pos = end;
    return line;
}

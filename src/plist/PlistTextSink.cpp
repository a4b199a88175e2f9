#include "plist/PlistTextSink.h"

#include <QIODevice>

bool PlistTextSink::flush()
{
    if (m_out && !m_buffer.isEmpty()) {
        const QByteArray bytes = m_buffer.toUtf8();
        m_buffer.truncate(0); // keeps the capacity for the next piece
        if (m_ok && m_out->write(bytes) != bytes.size())
            m_ok = false;
    }
    return m_ok;
}

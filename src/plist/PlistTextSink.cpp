#include "plist/PlistTextSink.h"

#include "plist/PlistText.h"

#include <QIODevice>

bool PlistTextSink::flush()
{
    if (m_out && !m_buffer.isEmpty()) {
        const QByteArray bytes
            = PlistText::encode(m_form == PlistText::Form::Own ? m_buffer : PlistText::withReplacements(m_buffer));
        m_buffer.truncate(0); // keeps the capacity for the next piece
        if (m_ok && m_out->write(bytes) != bytes.size())
            m_ok = false;
    }
    return m_ok;
}

#pragma once

#include "plist/PlistText.h"

#include <QString>
#include <QStringView>

#include <iterator>

class QIODevice;

// Buffered UTF-8 text output for the writer: text is gathered in memory and
// handed to the device in large pieces, stray bytes as they were read (PlistText).
// Without a device the text stays in memory (for the clipboard image) and is taken
// with text().
class PlistTextSink
{
public:
    // The platform's text line terminator.
#ifdef Q_OS_WIN
    static constexpr QStringView lineEnd = u"\r\n";
#else
    static constexpr QStringView lineEnd = u"\n";
#endif

    // In Form::Xml, which takes valid UTF-8 only, stray bytes are written as U+FFFD.
    explicit PlistTextSink(QIODevice &out, PlistText::Form form = PlistText::Form::Own) : m_out(&out), m_form(form) {}
    // Keeps everything in memory; lines end with lineTerminator.
    explicit PlistTextSink(QStringView lineTerminator) : m_lineEnd(lineTerminator) {}

    void append(QStringView text)
    {
        m_buffer.append(text);
        if (m_out && m_buffer.size() >= FlushSize)
            flush();
    }
    void appendTabs(int count)
    {
        static constexpr char16_t tabs[] = u"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
        constexpr int chunk = int(std::size(tabs)) - 1;
        for (; count > chunk; count -= chunk)
            m_buffer.append(QStringView(tabs, chunk));
        if (count > 0)
            m_buffer.append(QStringView(tabs, count));
    }
    void endLine()
    {
        append(m_lineEnd);
    }
    // Hands the buffered text to the device; false once any write failed.
    // Nothing to do in memory.
    bool flush();
    bool ok() const
    {
        return m_ok;
    }
    // The text gathered in memory.
    const QString &text() const
    {
        return m_buffer;
    }

private:
    static constexpr qsizetype FlushSize = 1 << 18;
    QIODevice *m_out = nullptr;
    PlistText::Form m_form = PlistText::Form::Own;
    QStringView m_lineEnd = lineEnd;
    QString m_buffer;
    bool m_ok = true;
};

#pragma once

#include "plist/PlistText.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstring>

class QIODevice;

// Text output for the writer. Written to a device, the text is encoded as it
// comes into one buffer of bytes that is handed to the device in large pieces,
// stray bytes as they were read (PlistText). Without a device the text stays in
// memory as it is (for the clipboard image) and is taken with text().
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
    explicit PlistTextSink(QIODevice &out, PlistText::Form form = PlistText::Form::Own);
    // Keeps everything in memory; lines end with lineTerminator.
    explicit PlistTextSink(QStringView lineTerminator) : m_lineEnd(lineTerminator) {}

    void append(QStringView text)
    {
        if (m_out)
            encode(text, false);
        else
            m_text.append(text);
    }
    // Text with every "&", "<" and ">" written as "&amp;", "&lt;" and "&gt;".
    void appendEscaped(QStringView text);
    // Markup: ASCII only.
    void appendMarkup(QLatin1StringView markup)
    {
        if (!m_out) {
            m_text.append(markup);
            return;
        }
        std::memcpy(room(markup.size()), markup.data(), size_t(markup.size()));
        m_used += markup.size();
    }
    // A whole line of markup: count tabs, markup and the line terminator.
    void appendLine(int tabs, QLatin1StringView markup)
    {
        appendTabs(tabs);
        appendMarkup(markup);
        endLine();
    }
    // At most MaxTabs: a reader ignores the indentation, and a tab a level would make a
    // deeply nested file grow with the square of its depth at every save.
    void appendTabs(int count);
    static constexpr int MaxTabs = 32;
    void endLine()
    {
        if (m_out)
            appendMarkup(m_lineEndBytes);
        else
            m_text.append(m_lineEnd);
    }
    // Hands the buffered bytes to the device; false once any write failed.
    // Nothing to do in memory.
    bool flush();
    bool ok() const
    {
        return m_ok;
    }
    // The text gathered in memory.
    const QString &text() const
    {
        return m_text;
    }

private:
    static constexpr qsizetype FlushSize = 1 << 18;

    // Room for n more bytes at the end of the buffer (flushing first when needed).
    char *room(qsizetype n)
    {
        if (m_used + n > m_bytes.size())
            makeRoom(n);
        return m_bytes.data() + m_used;
    }
    void makeRoom(qsizetype n);
    void encode(QStringView text, bool escape);

    QIODevice *m_out = nullptr;
    PlistText::Form m_form = PlistText::Form::Own;
    QStringView m_lineEnd = lineEnd;
#ifdef Q_OS_WIN
    static constexpr QLatin1StringView m_lineEndBytes{"\r\n"};
#else
    static constexpr QLatin1StringView m_lineEndBytes{"\n"};
#endif
    QByteArray m_bytes; // the device's buffer; m_used bytes of it hold output
    qsizetype m_used = 0;
    QString m_text;
    bool m_ok = true;
};

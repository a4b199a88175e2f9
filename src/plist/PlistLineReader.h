#pragma once

#include "plist/PlistText.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

// The text of a property-list file, handed out line by line.
// A line ends at CR, LF or CR LF; the terminator is not part of the line.
// The text is kept as UTF-8 and each line is decoded as it is read (bytes that
// are not UTF-8 read as stray bytes, see PlistText; in Form::Xml as U+FFFD), so a
// large file is never held twice in memory. The form tells the node reader how the
// texts between the tags are escaped.
class PlistLineReader
{
public:
    PlistLineReader() = default;
    explicit PlistLineReader(QByteArray utf8, PlistText::Form form = PlistText::Form::Own)
        : m_bytes(std::move(utf8)), m_form(form)
    {
    }
    explicit PlistLineReader(const QString &text) : m_bytes(PlistText::encode(text)) {}
    static PlistLineReader fromUtf8(const QByteArray &bytes, PlistText::Form form = PlistText::Form::Own)
    {
        return PlistLineReader(bytes, form);
    }

    PlistText::Form form() const { return m_form; }
    bool atEnd() const { return m_pos >= m_bytes.size(); }
    // The next line; an empty view at the end of the text. The view is valid
    // until the next call.
    QStringView readLine();
    // Starts again at the first line.
    void rewind()
    {
        m_pos = 0;
        m_nextLf = -1;
    }

private:
    QByteArray m_bytes;
    PlistText::Form m_form = PlistText::Form::Own;
    qsizetype m_pos = 0;
    qsizetype m_nextLf = -1; // the next LF at or after m_pos (the text's size when none); -1 when not known
    QString m_line;
};

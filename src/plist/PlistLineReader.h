#pragma once

#include "plist/PlistText.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

class QIODevice;

// The text of a property-list file, handed out line by line.
// A line ends at CR, LF or CR LF; the terminator is not part of the line.
// The text is kept as UTF-8 and each line is decoded as it is read (bytes that
// are not UTF-8 read as stray bytes, see PlistText; in Form::Xml as U+FFFD).
// Read from a device, only a piece of the file is held at a time, so a large
// file is never in memory beside the tree made from it. The form tells the node
// reader how the texts between the tags are escaped.
class PlistLineReader
{
public:
    PlistLineReader() = default;
    explicit PlistLineReader(QByteArray utf8, PlistText::Form form = PlistText::Form::Own)
        : m_bytes(std::move(utf8)), m_form(form)
    {
    }
    explicit PlistLineReader(const QString &text) : m_bytes(PlistText::encode(text)) {}
    // Reads device (open for reading) as lines are asked for; start holds bytes
    // already taken from it.
    explicit PlistLineReader(QIODevice &device, QByteArray start = {});
    static PlistLineReader fromUtf8(const QByteArray &bytes, PlistText::Form form = PlistText::Form::Own)
    {
        return PlistLineReader(bytes, form);
    }

    PlistText::Form form() const { return m_form; }
    // The whole text is here (not read from a device): its bytes stay at their
    // positions, so a part of it can be read again later from position().
    bool holdsAll() const { return m_device == nullptr; }
    const QByteArray &bytes() const { return m_bytes; }
    // Where the next line starts in bytes().
    qsizetype position() const { return m_pos; }
    // Goes on from a line start at or after position(), lines further on; only when
    // holdsAll().
    void skipTo(qsizetype pos, qsizetype lines)
    {
        m_pos = pos;
        m_nextLf = -1;
        m_lineNumber += lines;
    }
    bool atEnd() const { return m_pos >= m_bytes.size() && !fill(); }
    // The next line; an empty view at the end of the text. The view is valid
    // until the next call.
    QStringView readLine();
    // What ended the line read last: "\n", "\r", "\r\n", or nothing at the end of the text.
    QStringView lineEnd() const { return QStringView(u"\r\n").sliced(m_endStart, m_endLength); }
    // The number of the line read last, counting from 1; 0 before the first.
    qsizetype lineNumber() const { return m_lineNumber; }
    void setLineNumber(qsizetype n) { m_lineNumber = n; }

private:
    // Brings in the next piece of the device, keeping the bytes not read yet;
    // false when there is no more.
    bool fill() const;

    static constexpr qsizetype PieceSize = 1 << 17;
    mutable QIODevice *m_device = nullptr; // cleared at its end
    mutable QByteArray m_bytes;
    PlistText::Form m_form = PlistText::Form::Own;
    mutable qsizetype m_pos = 0;
    // The next LF at or after m_pos (m_bytes' size when none); -1 when not known.
    mutable qsizetype m_nextLf = -1;
    QString m_line;
    qsizetype m_lineNumber = 0;
    qsizetype m_endStart = 0; // of "\r\n": the terminator of the last line
    qsizetype m_endLength = 0;
};

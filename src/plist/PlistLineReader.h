#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The text of a property-list file, handed out line by line.
// A line ends at CR, LF or CR LF; the terminator is not part of the line.
// Lines are views into the reader's own text and stay valid while it lives.
class PlistLineReader
{
public:
    PlistLineReader() = default;
    explicit PlistLineReader(QString text) : m_text(std::move(text)) {}
    // Decodes UTF-8; bytes that are not UTF-8 become replacement characters.
    static PlistLineReader fromUtf8(const QByteArray &bytes) { return PlistLineReader(QString::fromUtf8(bytes)); }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // The next line; an empty view at the end of the text.
    QStringView readLine();
    // Starts again at the first line.
    void rewind()
    {
        m_pos = 0;
        m_nextLf = -1;
    }

private:
    QString m_text;
    qsizetype m_pos = 0;
    qsizetype m_nextLf = -1; // the next LF at or after m_pos (the text's size when none); -1 when not known
};

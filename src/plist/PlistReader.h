#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <vector>

class PlistLineReader;
class plistDict;

// Reads a node's entries, and those of every node below it, from the lines of a
// property-list file. Made for the layout our writer produces (one element a
// line, tab indentation) and for what the system's converter writes; not a
// general XML parser. Each kind of piece a line splits into has its method.
//
// Nested nodes get a frame of their own on a stack rather than a call, so that
// deep files cannot exhaust the call stack.
class PlistReader
{
public:
    // deferLevels: on a stream that holds the whole text, containers on the
    // first deferLevels levels below the node read are set aside unread when
    // their lines are plain (see plainEnd) and long; the node reads them when
    // first reached. 0 reads everything now.
    explicit PlistReader(PlistLineReader &stream, int deferLevels = 0);
    // Fills node, fresh from plistDict::Load, up to its closing tag. A stream
    // that ends early leaves what was read so far.
    void read(plistDict *node);
    // The text ended before a node read had its closing tag.
    bool endedEarly() const { return m_endedEarly; }

    // Containers shorter than this (in bytes) are read at once: setting them aside
    // would cost more. Checks set it to 0 to have small files set aside too.
    static inline qsizetype deferMinimum = 4096;

private:
    // Where the lines of a container opened at the end of the line before from
    // end: the position after its closing line. Only for lines of the plainest
    // kind, for which that is certain without reading them: each one element
    // (key, one-line scalar, boolean, container tag) in lower case, no "<" or ">"
    // inside a text, every closing tag closing the innermost open container.
    // -1 for anything else, or when the text ends first.
    static qsizetype plainEnd(QByteArrayView bytes, qsizetype from, bool array);

    // What a node's last child looked like, so that its next sibling of the same
    // kind starts with room for as many entries (settings files repeat records).
    struct Sizes
    {
        qsizetype types = 0;
        qsizetype values = 0;
        qsizetype children = 0;
    };

    // Reading state of one node.
    struct Frame
    {
        explicit Frame(plistDict *n);
        plistDict *node;
        QStringView closingTag;
        QString currentKey;
        QString currentType;
        QString endTag; // "</name>" of the element whose value spans lines
        bool endIsData = false;
        QString gathered;
        bool inValue = false;
        QStringView line; // the current line, stripped; pieces from pos on are pending
        qsizetype pos = 0;
        QString rest;       // pending pieces kept while a nested node reads further lines
        bool stop = false;  // the last piece handled ends this node
        Sizes lastChild[2]; // of the last dictionary and array child read
    };

    // The next piece of the frame's line.
    static QStringView takePiece(Frame &f);
    // Handles one piece; returns the node to read next when the piece opens one.
    plistDict *piece(Frame &f, QStringView piece);
    // "<key>name</key>": the next entry's key.
    void key(Frame &f, QStringView piece);
    // A further line of a value that spans lines.
    void continuation(Frame &f, QStringView piece);
    // "<true/>", "<false/>".
    void boolean(Frame &f, bool value);
    // A closing tag standing alone: the gathered value is complete.
    void valueClosed(Frame &f);
    // "<dict>", "<array>" and their self-closing forms.
    plistDict *container(Frame &f, bool array, bool selfClosing);
    // Any other element: its value on this line, or the start of one that spans lines.
    void scalar(Frame &f, QStringView element, QStringView type, bool selfClosing, QStringView rest);
    // Gives key an entry of type; a key read again replaces what it held.
    static void setEntryType(plistDict *node, const QString &key, const QString &type, bool container);
    void finished(const plistDict *node);
    // Files of ours unescape only brackets, piece by piece and once more as a
    // whole; standard XML is decoded once, when the value is complete.
    QString pieceText(QStringView piece) const;
    QString valueText(const QString &text) const;

    // Key texts for one read: settings files repeat the same keys in every
    // record and number every array from 0, so equal keys share one string.
    const QString &keyText(QStringView key);
    QString position(qint32 n);

    PlistLineReader &m_stream;
    int m_deferLevels;
    bool m_xml; // the stream is standard XML (PlistText::Form::Xml)
    bool m_endedEarly = false;
    std::vector<Frame> m_stack;
    static constexpr size_t KeySlots = 1024;
    std::vector<QString> m_keys = std::vector<QString>(KeySlots);
    static constexpr qint32 PositionLimit = 1 << 16;
    std::vector<QString> m_positions;
};

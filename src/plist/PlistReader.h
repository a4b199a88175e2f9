#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <vector>

class PlistLineReader;
class plistDict;

// Reads a node's entries, and those of every node below it, from the lines of a
// property-list file. Made for line-structured files: our writer's layout, what
// libplist and other tools write (tab or space indentation, comments, CDATA,
// texts over several lines); not a general XML parser. A file that breaks the
// line rules (an opening "<dict>" or "<array>" with more elements after it on its
// line, a closing one after another element, several of them on one line,
// attributes, an element whose closing tag never comes, a key without a value
// ...) is refused with a reason naming the line, rather than read as something
// else.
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
    // that ends early leaves what was read so far; so does a refusal, which the
    // caller must not take for a tree.
    void read(plistDict *node);
    // The text ended before a node read had its closing tag.
    bool endedEarly() const { return m_endedEarly; }
    // Why the text cannot be read as the layout it claims ("Line 7: ..."); empty
    // when it was read.
    const QString &refusal() const { return m_refusal; }

    // The lines before the root dictionary's own line. Only the XML declaration,
    // the document type, comments and "<plist>" may stand there; anything else
    // means the top-level value is not a dictionary this reader can take.
    class Header
    {
    public:
        // Looks at one more header line (numbered from 1).
        void scan(QStringView line, qsizetype number);
        // Whether line, the next one, opens the root dictionary: "<dict>" (or an
        // empty "<dict/>") standing alone, outside a comment.
        bool opensRoot(QStringView line) const;
        // The first thing found that cannot stand before the root dictionary.
        const QString &refusal() const { return m_refusal; }

    private:
        bool m_inComment = false;
        QString m_refusal;
    };

    // Containers shorter than this (in bytes) are read at once: setting them aside
    // would cost more. Checks set it to 0 to have small files set aside too.
    static inline qsizetype deferMinimum = 4096;

private:
    // Where the lines of a container opened at the end of the line before from
    // end: the position after its closing line, and lines, how many lines that is.
    // Only for lines of the plainest kind, for which that is certain without
    // reading them and which the reader is sure to take: each one element (key,
    // one-line scalar, boolean, container tag) in lower case, no "<" or ">" inside
    // a text, every closing tag closing the innermost open container, every key
    // in a dictionary followed by its value. -1 for anything else, or when the
    // text ends first.
    static qsizetype plainEnd(QByteArrayView bytes, qsizetype from, bool array, qsizetype &lines);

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
        Frame(plistDict *n, qsizetype line) : node(n), openedOn(line) {}
        plistDict *node;
        qsizetype openedOn;      // the line of its opening tag
        QString key;             // of the entry being read: a dictionary key, an array position
        bool keyPending = false; // a dictionary key read, its value not yet
        qsizetype keyLine = 0;
        Sizes lastChild[2]; // of the last dictionary and array child read
    };

    // Where the reader stands in the text.
    enum class Mode {
        Elements,    // between elements
        Comment,     // inside a comment between elements
        Text,        // inside the text of a key or scalar element
        CData,       // inside a CDATA section of such a text
        TextComment, // inside a comment within such a text
    };
    // The last thing met on the current line, for the line rules.
    enum class Last { Nothing, Opened, Closed, Element };

    // The start of a new line: indentation, blank lines.
    void startLine();
    // One step along the current line.
    void step();
    void elementStep();
    void textStep();
    // A tag between elements, from "<" at m_pos.
    void tag();
    void closingTag(QStringView name, QStringView tagText);
    void container(QStringView name, QStringView tagText, bool array, bool selfClosing);
    void keyTag(QStringView name, QStringView tagText, bool selfClosing);
    void scalar(QStringView name, QStringView tagText, bool selfClosing);
    // Gives the next entry of the innermost node its key; false (refused) when a
    // dictionary has none for it.
    bool placeEntry(QStringView tagText);
    void startText(const QString &name, bool key);
    // name (as long as the text's element name) is that name.
    bool closesText(QStringView name) const;
    // A piece of text between tags, decoded when it holds an "&" (amp).
    void appendText(QStringView text, bool amp);
    void pop();
    void refuse(const QString &reason);
    // Refuses a tag that ends f's container, or comes as an entry, while f's key still waits
    // for its value; false when no key waits.
    bool refusedForPendingKey(const Frame &f, QStringView tagText);
    // Gives key an entry of type; a key read again replaces what it held.
    static void setEntryType(plistDict *node, const QString &key, const QString &type, bool container);
    void finished(const plistDict *node);

    // Key texts for one read: settings files repeat the same keys in every
    // record and number every array from 0, so equal keys share one string.
    const QString &keyText(QStringView key);
    QString position(qint32 n);

    PlistLineReader &m_stream;
    int m_deferLevels;
    bool m_endedEarly = false;
    QString m_refusal;
    std::vector<Frame> m_stack;

    Mode m_mode = Mode::Elements;
    QStringView m_line; // the current line; valid until the next line is read
    qsizetype m_pos = 0;
    Last m_last = Last::Nothing;
    QStringView m_lastTag; // the tag that set m_last, for messages
    int m_containersOnLine = 0;
    QStringView m_containerTag; // the last container tag on the line, for messages

    // The text element being read.
    QString m_textName; // its element name as written
    bool m_textIsKey = false;
    bool m_textIsData = false;
    qsizetype m_textLine = 0;
    QString m_gathered;
    bool m_gatheredAny = false; // more than one piece, or a piece of an earlier line

    static constexpr size_t KeySlots = 1024;
    std::vector<QString> m_keys = std::vector<QString>(KeySlots);
    static constexpr qint32 PositionLimit = 1 << 16;
    std::vector<QString> m_positions;
};

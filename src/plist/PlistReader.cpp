// Reading property-list text into nodes.
#include "plist/PlistReader.h"

#include "plist/PlistDict.h"
#include "plist/PlistFile.h"
#include "plist/PlistLineReader.h"
#include "plist/PlistNames.h"
#include "plist/PlistScan.h"
#include "plist/PlistText.h"

#include <cstring>


using namespace PlistNames;
using namespace PlistScan;

// ---------------------------------------------------------------------------
// The lines before the root

bool PlistReader::Header::opensRoot(QStringView line) const
{
    // The check holds only if scan has seen every earlier header line, because m_inComment carries
    // an open comment across lines, and a "<dict>" inside that comment must not open the root.
    return !m_inComment && (isTag(line, u"<dict>") || isTag(line, u"<dict/>"));
}

// Walks the line from one "<" to the next, passing over text between markup, and records only the
// first thing that may not stand before the root; comment state carries over to the following
// lines.
void PlistReader::Header::scan(QStringView line, qsizetype number)
{
    // After one refusal, later lines are not looked at, so the message names the first offending
    // line.
    if (!m_refusal.isEmpty())
        return;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        if (m_inComment) {
            // With no "-->" on this line, the rest of the line is comment and m_inComment stays
            // set for the next line.
            const qsizetype end = line.indexOf(u"-->", i);
            if (end < 0)
                return;
            m_inComment = false;
            i = end + 3;
            continue;
        }
        const qsizetype lt = indexOfChar(line, i, u'<');
        if (lt < 0)
            return;
        const QStringView rest = line.sliced(lt);
        // Tested before the "<!" branch below, since a comment also starts with "<!"; there it
        // would be skipped only up to its first ">" instead of setting m_inComment and searching
        // for "-->".
        if (rest.startsWith(u"<!--")) {
            m_inComment = true;
            i = lt + 4;
            continue;
        }
        qsizetype nameEnd = lt + 1;
        while (nameEnd < n && isNameChar(line[nameEnd].unicode()))
            ++nameEnd;
        const QStringView name = line.sliced(lt + 1, nameEnd - lt - 1);
        // The XML declaration, the document type and "<plist ...>" belong here.
        if (rest.startsWith(u"<?") || rest.startsWith(u"<!") || isTag(name, u"plist")) {
            // A declaration, doctype or "<plist" tag is passed over up to its ">"; without one,
            // the rest of the line is dropped and the next line is scanned from its start.
            const qsizetype gt = indexOfChar(line, lt, u'>');
            if (gt < 0)
                return;
            i = gt + 1;
            continue;
        }
        // Any dict tag found by scan is refused here; a root "<dict>" standing alone on its line
        // is recognized by opensRoot.
        if (isTag(name, u"dict"))
            m_refusal = QStringLiteral("Line %1: the top-level \"<dict>\" must stand alone at the start of its line, "
                                       "but the line is %2.")
                            .arg(number)
                            .arg(quoted(line));
        else
            m_refusal = QStringLiteral("Line %1: %2 stands before the top-level dictionary; the top-level value "
                                       "must be a dictionary opened by a line \"<dict>\".")
                            .arg(number)
                            .arg(quoted(tagAt(line, lt)));
        return;
    }
}

// ---------------------------------------------------------------------------
// The reader

PlistReader::PlistReader(PlistLineReader &stream, int deferLevels)
    : m_stream(stream), m_deferLevels(stream.holdsAll() ? deferLevels : 0)
{
}

void PlistReader::read(plistDict *node)
{
    // The node being filled is the first frame; the loop runs line by line until its closing tag
    // pops that frame.
    m_stack.emplace_back(node, m_stream.lineNumber());
    while (!m_stack.empty()) {
        // Frames still open when the text runs out are popped one by one, so finished() still
        // records sizes; nodes keep what was read.
        if (m_stream.atEnd()) {
            m_endedEarly = true;
            while (!m_stack.empty())
                pop();
            break;
        }
        m_line = m_stream.readLine();
        m_pos = 0;
        startLine();
        // When the root closes partway through a line, the rest of that line is not read.
        while (m_pos < m_line.size() && !m_stack.empty() && m_refusal.isEmpty())
            step();
        if (!m_refusal.isEmpty()) {
            // Clearing the stack ends the outer loop; nodes keep what they got before the refusal.
            m_stack.clear();
            break;
        }
        // A text over several lines keeps its line breaks as the file has them; the
        // lines of "data" join without them.
        if ((m_mode == Mode::Text && !m_textIsData) || m_mode == Mode::CData) {
            // Added only when a text continues past this line, so "<string>a" followed by
            // "b</string>" gives "a", the line end, then "b". Setting m_gatheredAny keeps the
            // closing tag off the one-piece path.
            m_gathered += m_stream.lineEnd();
            m_gatheredAny = true;
        }
    }
}

void PlistReader::startLine()
{
    // The line rules (Last, containers on the line) apply within one line, so each new line starts
    // from Nothing.
    m_last = Last::Nothing;
    m_lastTag = {};
    m_containersOnLine = 0;
    if (m_mode == Mode::Text && m_textIsData) {
        m_pos = skipSpaces(m_line, 0); // indentation, not data
        return;
    }
    // Plain text, CDATA and comments resume at column 0, so a multi-line string keeps its next
    // line's leading spaces.
    if (m_mode != Mode::Elements)
        return; // the text or comment goes on, indentation and all
    m_pos = skipSpaces(m_line, 0);
    if (indexOfChar(m_line, m_pos, u'<') < 0) {
        // A blank line, or text outside elements: nothing to read, but in an array
        // it takes up a position, as every line there does.
        plistDict *node = m_stack.back().node;
        // Example: in an array, one blank line between two strings raises indexOf once more, so
        // the second string's position is one higher than if the line were absent.
        if (node->isArray)
            ++node->indexOf;
        m_pos = m_line.size();
    }
}

void PlistReader::step()
{
    // Each step either moves m_pos forward or changes m_mode, so read's inner loop always gets to
    // the end of the line.
    switch (m_mode) {
    case Mode::Elements: elementStep(); return;
    case Mode::Text: textStep(); return;
    case Mode::Comment:
    case Mode::TextComment: {
        const qsizetype end = m_line.indexOf(u"-->", m_pos);
        if (end < 0) {
            m_pos = m_line.size();
            return;
        }
        m_pos = end + 3;
        // The comment ends where it began: between elements, or inside a text that then goes on.
        m_mode = m_mode == Mode::Comment ? Mode::Elements : Mode::Text;
        return;
    }
    case Mode::CData: {
        // CDATA content goes into m_gathered verbatim, bypassing appendText, so "&amp;" inside it
        // stays as written.
        const qsizetype end = m_line.indexOf(u"]]>", m_pos);
        if (end < 0) {
            m_gathered += m_line.sliced(m_pos);
            m_pos = m_line.size();
            return;
        }
        m_gathered += m_line.sliced(m_pos, end - m_pos);
        m_pos = end + 3;
        m_mode = Mode::Text;
        return;
    }
    }
}

void PlistReader::elementStep()
{
    m_pos = skipSpaces(m_line, m_pos);
    if (m_pos >= m_line.size())
        return;
    if (m_line[m_pos] != u'<') {
        // Text outside elements is ignored.
        const qsizetype lt = indexOfChar(m_line, m_pos, u'<');
        m_pos = lt < 0 ? m_line.size() : lt;
        return;
    }
    // A comment is handled before tag() parses it, so its "!" is never taken for a bad element
    // name.
    if (markupAt(m_line, m_pos, QLatin1StringView("<!--"))) {
        m_mode = Mode::Comment;
        m_pos += 4;
        return;
    }
    tag();
}

// Parses "<", an optional "/", name characters, optional spaces, an optional "/" (only on
// non-closing tags) and ">".
void PlistReader::tag()
{
    const QStringView line = m_line;
    const qsizetype n = line.size();
    const qsizetype start = m_pos;
    qsizetype p = start + 1;
    const bool closing = p < n && line[p] == u'/';
    if (closing)
        ++p;
    const qsizetype nameStart = p;
    while (p < n && isNameChar(line[p].unicode()))
        ++p;
    const QStringView name = line.sliced(nameStart, p - nameStart);
    qsizetype q = skipSpaces(line, p);
    const bool selfClosing = !closing && q < n && line[q] == u'/';
    if (selfClosing)
        ++q;
    // Example: "<string id=\"x\">" has a name and q stopped past p at "i", so it is refused for
    // attributes; "<string" with no ">" left on the line is refused for not ending on its line.
    if (name.isEmpty() || q >= n || line[q] != u'>') {
        const QString shown = quoted(tagAt(line, start));
        if (!name.isEmpty() && q >= n && indexOfChar(line, start, u'>') < 0)
            refuse(QStringLiteral("%1 does not end on its line.").arg(shown));
        else if (!name.isEmpty() && q > p && !selfClosing)
            refuse(QStringLiteral("%1 has attributes; the elements of a property list have none.").arg(shown));
        else
            refuse(QStringLiteral("%1 is not an element of a property list.").arg(shown));
        return;
    }
    const QStringView tagText = line.sliced(start, q + 1 - start);
    m_pos = q + 1;
    if (closing) {
        closingTag(name, tagText);
        return;
    }
    const bool dict = isTag(name, u"dict");
    const bool array = !dict && isTag(name, u"array");
    // A closing tag was dispatched above, so "<dict></dict>" is still allowed; any opening or
    // entry tag after an opener on its line is refused.
    if (m_last == Last::Opened) {
        refuse(QStringLiteral("%1 follows the opening %2 on its line; an opening \"<dict>\" or \"<array>\" must be "
                              "the last element on its line.")
                   .arg(quoted(tagText), quoted(m_lastTag)));
        return;
    }
    // Closing tags count too (closingTag raises the count), so "</dict><dict>" on one line is
    // refused here.
    if ((dict || array) && m_containersOnLine > 0) {
        refuse(QStringLiteral("%1 is a second dictionary or array on the line, after %2; each must have a line "
                              "of its own.")
                   .arg(quoted(tagText), quoted(m_containerTag)));
        return;
    }
    if (dict || array) {
        container(name, tagText, array, selfClosing);
    } else if (isTag(name, u"key")) {
        keyTag(name, tagText, selfClosing);
    } else if (selfClosing && (isTag(name, u"true") || isTag(name, u"false"))) {
        if (!placeEntry(tagText))
            return;
        Frame &f = m_stack.back();
        setEntryType(f.node, f.key, kBoolean, false);
        // The value is the shared kTrue or kFalse string, not the name as written.
        f.node->values.insert(f.key, isTag(name, u"true") ? kTrue : kFalse);
        m_last = Last::Element;
        m_lastTag = tagText;
    } else {
        scalar(name, tagText, selfClosing);
    }
}

void PlistReader::closingTag(QStringView name, QStringView tagText)
{
    Frame &f = m_stack.back();
    const bool dict = isTag(name, u"dict");
    const bool array = !dict && isTag(name, u"array");
    // A closing tag must be dict or array and must match the innermost frame; any other name, or
    // the other container kind, is refused with the line where that frame opened.
    if ((!dict && !array) || array != f.node->isArray) {
        const QString open = f.node->isArray ? QStringLiteral("array") : QStringLiteral("dictionary");
        const QString close = f.node->isArray ? QStringLiteral("\"</array>\"") : QStringLiteral("\"</dict>\"");
        if (!dict && !array)
            refuse(QStringLiteral("%1 closes nothing that is open; the %2 opened on line %3 closes with %4.")
                       .arg(quoted(tagText), open)
                       .arg(f.openedOn)
                       .arg(close));
        else
            refuse(QStringLiteral("%1 where the %2 opened on line %3 must close with %4.")
                       .arg(quoted(tagText), open)
                       .arg(f.openedOn)
                       .arg(close));
        return;
    }
    // Closing right after the opener on the same line is an empty container, and the line was
    // counted with its opener.
    if (m_last == Last::Opened) {
        // "<dict></dict>": an empty one.
    } else if (m_last != Last::Nothing) {
        refuse(QStringLiteral("%1 follows %2 on its line; a closing \"</dict>\" or \"</array>\" must start its line.")
                   .arg(quoted(tagText), quoted(m_lastTag)));
        return;
    } else {
        ++m_containersOnLine;
        m_containerTag = tagText;
        // f is the container being closed, so an array counts its own closing line as a position.
        if (f.node->isArray)
            ++f.node->indexOf; // its line, as every line of an array
    }
    // A dictionary may not close between a key and its value.
    if (refusedForPendingKey(f, tagText))
        return;
    m_last = Last::Closed;
    m_lastTag = tagText;
    pop();
}

bool PlistReader::placeEntry(QStringView tagText)
{
    // An array entry's key is its indexOf after raising it; because blank lines and the array's
    // own closing line also raise indexOf, keys follow lines rather than counting entries.
    Frame &f = m_stack.back();
    if (f.node->isArray) {
        ++f.node->indexOf;
        f.key = position(f.node->indexOf);
        return true;
    }
    if (!f.keyPending) {
        refuse(QStringLiteral("%1 stands in a dictionary without a \"<key>\" before it.").arg(quoted(tagText)));
        return false;
    }
    f.keyPending = false;
    return true;
}

void PlistReader::container(QStringView name, QStringView tagText, bool array, bool selfClosing)
{
    if (!placeEntry(tagText))
        return;
    Frame &f = m_stack.back();
    // typeName gives the usual names one shared string and keeps any other spelling as written.
    setEntryType(f.node, f.key, typeName(name), true);
    plistDict *node = f.node->attachChild(f.key, array);
    ++m_containersOnLine;
    m_containerTag = tagText;
    m_lastTag = tagText;
    // "<dict/>" or "<array/>" is a complete empty container: no frame is pushed.
    if (selfClosing) {
        m_last = Last::Element;
        return;
    }
    m_last = Last::Opened;
    // Set aside: the node's lines start on the next line.
    const int depth = int(m_stack.size());
    // Deferring needs room left in m_deferLevels (0 when the stream does not hold all the text)
    // and nothing after the opener on its line, since plainEnd starts at the next line. Example:
    // with deferLevels 2, a container in the root (depth 1) gets 1 level left to defer inside it,
    // and one in that child (depth 2) gets 0.
    if (depth <= m_deferLevels && skipSpaces(m_line, m_pos) >= m_line.size()) {
        const qsizetype from = m_stream.position();
        qsizetype lines = 0;
        const qsizetype end = plainEnd(m_stream.bytes(), from, array, lines);
        // Declined when plainEnd returns -1 or the span from the next line through the closing
        // line is under deferMinimum bytes; the container is then read now.
        if (end >= 0 && end - from >= deferMinimum) {
            node->m_unread = std::make_unique<plistDict::UnreadLines>(plistDict::UnreadLines{
                m_stream.bytes(), from, m_stream.form(), m_deferLevels - depth, m_stream.lineNumber()});
            // The stream jumps past the closing line and counts the skipped lines, so later
            // messages keep true line numbers; no frame is pushed and finished is not called for
            // this node.
            m_stream.skipTo(end, lines);
            m_pos = m_line.size();
            return;
        }
    }
    // Room taken from the last sibling of the same kind, which helps when records repeat.
    const Sizes &like = f.lastChild[array];
    node->types.reserve(like.types);
    node->values.reserve(like.values);
    if (like.children > 0) {
        node->children.reserve(size_t(like.children));
        node->childrenNames.reserve(like.children);
    }
    // emplace_back may reallocate m_stack and leave f dangling.
    m_stack.emplace_back(node, m_stream.lineNumber()); // f is not used past this point
}

void PlistReader::keyTag(QStringView name, QStringView tagText, bool selfClosing)
{
    Frame &f = m_stack.back();
    if (f.node->isArray) {
        refuse(QStringLiteral("%1 stands in the array opened on line %2, whose elements have no keys.")
                   .arg(quoted(tagText))
                   .arg(f.openedOn));
        return;
    }
    // Two keys in a row are refused: the first would have no value.
    if (refusedForPendingKey(f, tagText))
        return;
    m_last = Last::Element;
    m_lastTag = tagText;
    // "<key/>" gives an empty key at once; no text follows.
    if (selfClosing) {
        f.key = keyText(QStringView());
        f.keyPending = true;
        f.keyLine = m_stream.lineNumber();
        return;
    }
    static const QString keyName = QStringLiteral("key");
    // Lowercase "key" shares one static string; any other spelling is kept as written for
    // closesText.
    startText(name == u"key" ? keyName : name.toString(), true);
}

void PlistReader::scalar(QStringView name, QStringView tagText, bool selfClosing)
{
    if (!placeEntry(tagText))
        return;
    Frame &f = m_stack.back();
    // Reached for any name that is not dict, array, key or a self-closing boolean, including
    // unknown ones, which become text entries of that type.
    const QString type = typeName(name);
    setEntryType(f.node, f.key, type, false);
    m_last = Last::Element;
    m_lastTag = tagText;
    if (selfClosing) {
        // "<string/>" and the like: an empty value.
        f.node->values.insert(f.key, QString());
        return;
    }
    startText(type, false);
}

void PlistReader::startText(const QString &name, bool key)
{
    m_mode = Mode::Text;
    m_textName = name; // the usual names share the library's strings
    m_textIsKey = key;
    // Only data texts drop indentation on their later lines (see startLine) and join lines without
    // line ends.
    m_textIsData = !key && sameText(name, kData);
    // Kept for messages naming the line where the text began.
    m_textLine = m_stream.lineNumber();
    m_gathered.clear();
    m_gatheredAny = false;
}

void PlistReader::appendText(QStringView text, bool amp)
{
    m_gatheredAny = true;
    // The flag comes from indexOfMarkup; only then is the piece decoded.
    if (amp)
        m_gathered += PlistText::fromXml(text);
    else
        m_gathered += text;
}

bool PlistReader::closesText(QStringView name) const
{
    // Written as opened, mostly; names compare without regard to case.
    return std::memcmp(name.data(), m_textName.constData(), size_t(name.size()) * sizeof(QChar)) == 0
        || sameText(name, m_textName);
}

void PlistReader::textStep()
{
    const QStringView line = m_line;
    const qsizetype n = line.size();
    qsizetype i = m_pos;
    for (;;) {
        bool amp = false;
        // amp reports whether the piece before the markup holds an "&".
        const qsizetype lt = indexOfMarkup(line, i, amp);
        if (lt < 0) {
            // No markup left: the text goes on onto the next line.
            appendText(line.sliced(i), amp);
            m_pos = n;
            return;
        }
        const QStringView piece = line.sliced(i, lt - i);
        if (lt + 1 < n && line[lt + 1] == u'/') {
            const qsizetype nameEnd = lt + 2 + m_textName.size();
            // Spaces may come before ">", so "</string >" closes a string; a closing tag of
            // another length fails here and falls through to the refusal below.
            const qsizetype gt = nameEnd <= n ? skipSpaces(line, nameEnd) : n;
            if (gt < n && line[gt] == u'>' && closesText(line.sliced(lt + 2, m_textName.size()))) {
                m_pos = gt + 1;
                m_mode = Mode::Elements;
                m_last = Last::Closed;
                m_lastTag = line.sliced(lt, gt + 1 - lt);
                // The usual value: one piece on the line of its tags, nothing to decode.
                const bool plain = !m_gatheredAny && !amp;
                Frame &f = m_stack.back();
                if (m_textIsKey) {
                    if (plain) {
                        f.key = keyText(piece);
                    } else {
                        appendText(piece, amp);
                        // m_gathered is cleared below, leaving a usable empty string after the
                        // move.
                        f.key = std::move(m_gathered);
                    }
                    f.keyPending = true;
                    f.keyLine = m_textLine;
                } else if (plain) {
                    f.node->values.insert(f.key, piece.toString());
                } else {
                    appendText(piece, amp);
                    f.node->values.insert(f.key, std::move(m_gathered));
                }
                m_gathered.clear();
                m_gatheredAny = false;
                return;
            }
        } else if (markupAt(line, lt, QLatin1StringView("<![CDATA["))) {
            // Its text as it stands, without decoding.
            appendText(piece, amp);
            const qsizetype from = lt + 9;
            const qsizetype end = line.indexOf(u"]]>", from);
            if (end < 0) {
                m_gathered += line.sliced(from);
                m_mode = Mode::CData;
                m_pos = n;
                return;
            }
            m_gathered += line.sliced(from, end - from);
            i = end + 3;
            continue;
        } else if (markupAt(line, lt, QLatin1StringView("<!--"))) {
            // The piece before the comment is kept, the comment itself is dropped, and the text
            // goes on after "-->".
            appendText(piece, amp);
            const qsizetype end = line.indexOf(u"-->", lt + 4);
            if (end < 0) {
                m_mode = Mode::TextComment;
                m_pos = n;
                return;
            }
            i = end + 3;
            continue;
        }
        // Any other markup inside a text, including a wrong closing tag, is refused.
        refuse(QStringLiteral("%1 where the closing tag \"</%2>\" of the %3 from line %4 was due.")
                   .arg(quoted(tagAt(line, lt)), PlistText::withReplacements(m_textName),
                        m_textIsKey ? QStringLiteral("key") : quoted(u'<' + m_textName + u'>'))
                   .arg(m_textLine));
        return;
    }
}

void PlistReader::pop()
{
    // After pop_back, back() is the parent, where finished records the closed node's sizes.
    const plistDict *done = m_stack.back().node;
    m_stack.pop_back();
    finished(done);
}

bool PlistReader::refusedForPendingKey(const Frame &f, QStringView tagText)
{
    // A key waits only in a dictionary between its key text and the value's tag.
    if (!f.keyPending)
        return false;
    refuse(QStringLiteral("the key %1 from line %2 has no value before %3.")
               .arg(quoted(f.key))
               .arg(f.keyLine)
               .arg(quoted(tagText)));
    return true;
}

void PlistReader::refuse(const QString &reason)
{
    // Only the first reason is kept, prefixed with the current line number.
    if (m_refusal.isEmpty())
        m_refusal = QStringLiteral("Line %1: ").arg(m_stream.lineNumber()) + reason;
}

void PlistReader::setEntryType(plistDict *node, const QString &key, const QString &type, bool container)
{
    // types.insert returns whether the key was new; a container entry drops any text value held
    // under that key.
    const bool added = node->types.insert(key, type);
    if (container)
        node->values.remove(key);
    // Only a key read again can have a node already.
    if (!added && node->children.size() > 1) {
        // For a key read again, childPosition looks up an earlier child under that key and
        // detachChild removes it.
        const qsizetype pos = node->childPosition(key);
        if (pos > 0)
            node->detachChild(pos);
    }
}

void PlistReader::finished(const plistDict *node)
{
    // The root has no parent frame to record its sizes in.
    if (m_stack.empty())
        return;
    // Indexed by isArray, so dictionary and array children keep separate sizes.
    Sizes &sizes = m_stack.back().lastChild[node->isArray];
    sizes.types = node->types.size();
    sizes.values = node->values.size();
    sizes.children = qsizetype(node->children.size());
}

const QString &PlistReader::keyText(QStringView key)
{
    // A small table indexed by a cheap hash: a settings file has few distinct keys.
    size_t h = size_t(key.size()) * 0x9E3779B97F4A7C15ull;
    for (QChar c : key)
        h = (h ^ c.unicode()) * 0x100000001B3ull;
    // Bits 40 to 49 of the hash pick one of 1024 slots. When two keys collide, the slot is simply
    // overwritten, so the returned text always equals key and only the sharing is lost.
    QString &slot = m_keys[(h >> 40) & (KeySlots - 1)];
    if (slot.size() != key.size() || QStringView(slot) != key)
        slot = key.toString();
    return slot;
}

QString PlistReader::position(qint32 n)
{
    // Negative positions and those from 65536 up get a fresh string each time.
    if (n < 0 || n >= PositionLimit)
        return QString::number(n);
    // The cache grows to cover n; position(3) on an empty cache fills "0" through "3".
    while (qint32(m_positions.size()) <= n)
        m_positions.push_back(QString::number(m_positions.size()));
    return m_positions[size_t(n)];
}

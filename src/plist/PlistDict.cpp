// The node itself: structure (children, entries, removal), the cursor and errors.
#include "plist/PlistDict.h"

#include "plist/PlistFile.h"
#include "plist/PlistLineReader.h"
#include "plist/PlistNames.h"
#include "plist/PlistReader.h"
#include "plist/PlistText.h"

#include <algorithm>
#include <limits>

using namespace PlistNames;

namespace {

// All digits, with an optional leading minus: a position in an array.
bool isPositionText(QStringView key)
{
    // A lone "-" or an empty key holds no digit and is no position.
    qsizetype i = key.startsWith(u'-') ? 1 : 0;
    if (i >= key.size())
        return false;
    for (; i < key.size(); ++i) {
        if (key[i] < u'0' || key[i] > u'9')
            return false;
    }
    return true;
}

} // namespace

plistDict::plistDict() = default;

plistDict::~plistDict()
{
    // Tear deep trees down without recursing once per level.
    std::vector<std::unique_ptr<plistDict>> pending;
    for (auto &c : children) {
        if (c)
            pending.push_back(std::move(c));
    }
    // Each popped node's children are moved out before it is destroyed, so its own destructor
    // finds only empty slots and the stack stays one level deep.
    while (!pending.empty()) {
        std::unique_ptr<plistDict> node = std::move(pending.back());
        pending.pop_back();
        for (auto &c : node->children) {
            if (c)
                pending.push_back(std::move(c));
        }
    }
}

// ---------------------------------------------------------------------------
// Structure

void plistDict::treeChanged()
{
    // A node not yet under a file has no generation to bump.
    if (rootClass)
        ++rootClass->m_treeGeneration;
}

// Drops the file's remembered found node when it lies under node; with includingNode false the
// walk starts at the found node's parent, so node itself does not match, only what lies below it.
void plistDict::forgetFoundIn(const plistDict *node, bool includingNode)
{
    if (!rootClass || !rootClass->foundDict)
        return;
    const plistDict *n = rootClass->foundDict;
    if (!includingNode)
        n = n->parent;
    for (; n; n = n->parent) {
        if (n == node) {
            rootClass->foundDict = nullptr;
            return;
        }
    }
}

// Clears the node for a fresh load; the found node can only be a descendant when there are
// children, and an empty child index counts as valid since there is nothing to index.
void plistDict::resetEntries()
{
    treeChanged();
    if (!children.empty())
        forgetFoundIn(this, false);
    values.clear();
    types.clear();
    searched.clear();
    children.clear();
    childrenNames.clear();
    m_childIndex.clear();
    m_childIndexValid = true;
    currentIndex = 0;
    eof = false;
}

// Children and childrenNames run in step, with slot 0 a null placeholder, so real children sit at
// positions 1 and up.
plistDict *plistDict::attachChild(const QString &key, bool array)
{
    auto node = std::make_unique<plistDict>();
    node->name = key;
    node->isArray = array;
    node->parent = this;
    node->rootClass = rootClass;
    plistDict *raw = node.get();
    treeChanged();
    if (children.empty()) {
        // Position 0 is a placeholder, made with the first child.
        children.emplace_back();
        childrenNames.append(QString());
    }
    children.push_back(std::move(node));
    childrenNames.append(key);
    // An index not yet built stays empty and is built on the next lookup; a built one keeps the
    // first position of each folded name, as childPosition builds it.
    if (m_childIndexValid && !m_childIndex.isEmpty()) {
        const QString folded = PlistMap<bool>::fold(key);
        if (!m_childIndex.contains(folded))
            m_childIndex.insert(folded, qsizetype(children.size()) - 1);
    }
    return raw;
}

void plistDict::detachChild(qsizetype position)
{
    // Position 0, the placeholder, is never removed; erasing shifts every later position down, so
    // the child index is marked stale rather than patched.
    if (position < 1 || position >= qsizetype(children.size()))
        return;
    treeChanged();
    forgetFoundIn(children[size_t(position)].get(), true);
    children.erase(children.begin() + position);
    childrenNames.removeAt(position);
    m_childIndexValid = false;
}

qsizetype plistDict::childPosition(const QString &key) const
{
    const qsizetype n = childrenNames.size();
    // Few children: look in place; many: keep a hash of the folded names.
    if (n <= ChildLinearLimit) {
        for (qsizetype i = 1; i < n; ++i) {
            if (PlistMap<bool>::sameKey(childrenNames.at(i), key))
                return i;
        }
        return -1;
    }
    // Arrays of containers: element k is usually child k + 1.
    const qsizetype guess = PlistMap<bool>::canonicalPosition(key) + 1;
    // The guess is compared exactly, not folded, and is taken only when the slot just before it
    // holds a different name; on a miss the hash decides.
    if (guess > 0 && guess < n && childrenNames.at(guess) == key && (guess == 1 || childrenNames.at(guess - 1) != key))
        return guess;
    // The hash keeps the first position of each folded name, so with duplicates the earliest child
    // wins, as in the linear search.
    if (!m_childIndexValid || m_childIndex.isEmpty()) {
        m_childIndex.clear();
        m_childIndex.reserve(n);
        for (qsizetype i = 1; i < n; ++i) {
            const QString folded = PlistMap<bool>::fold(childrenNames.at(i));
            if (!m_childIndex.contains(folded))
                m_childIndex.insert(folded, i);
        }
        m_childIndexValid = true;
    }
    const auto it = m_childIndex.constFind(PlistMap<bool>::fold(key));
    return it == m_childIndex.cend() ? -1 : *it;
}

plistDict *plistDict::findChild(const QString &key) const
{
    const qsizetype i = childPosition(key);
    if (i < 0)
        return nullptr;
    // A child whose lines were set aside is read at its first lookup, so the caller gets a node
    // with its entries in place.
    plistDict *c = children[size_t(i)].get();
    if (c->m_unread)
        c->readUnread();
    return c;
}

qsizetype plistDict::unreadChildren() const
{
    qsizetype n = 0;
    // Slot 0 is null, hence the check.
    for (const auto &c : children)
        n += c && c->m_unread ? 1 : 0;
    return n;
}

plistDict *plistDict::child(const QString &childName)
{
    if (plistDict *found = findChild(childName))
        return found;
    // When AddChild refuses the name (it already holds a value), the second lookup can come back
    // null with the error set.
    AddChild(childName);
    return findChild(childName);
}

plistDict *plistDict::index(int n)
{
    // Array elements are children named by their decimal number.
    return findChild(QString::number(n));
}

void plistDict::AddChild(const QString &childName)
{
    // The error is cleared first, so a later check sees only this call's outcome; a container gets
    // a type and a node, but no value.
    SetError(false, QString());
    if (types.contains(childName)) {
        SetError(true, QStringLiteral("Child exists: ") + childName + QStringLiteral(" already exists"));
        return;
    }
    types.insert(childName, kDict);
    attachChild(childName, false);
    searched.insert(childName, false);
}

bool plistDict::AddArray(const QString &childName)
{
    SetError(false, QString());
    if (types.contains(childName)) {
        SetError(true, QStringLiteral("Array exists: ") + childName + QStringLiteral(" already exists"));
        return false;
    }
    types.insert(childName, kArray);
    attachChild(childName, true);
    searched.insert(childName, false);
    return true;
}

void plistDict::Remove(const QString &key)
{
    // In an array an all-digit key is an element number and goes through the renumbering
    // Remove(int); a number too big for int is out of range.
    if (isArray && isPositionText(key)) {
        bool ok = false;
        const int position = key.toInt(&ok);
        if (!ok) {
            SetError(true, QStringLiteral("Subscript out of range"));
            return;
        }
        Remove(position);
        return;
    }
    // A dictionary key drops its value, its type and its node when one exists; nothing is
    // renumbered.
    treeChanged();
    values.remove(key);
    types.remove(key);
    const qsizetype pos = childPosition(key);
    if (pos > 0)
        detachChild(pos);
}

void plistDict::Remove(int position)
{
    if (!CheckArray())
        return;
    // An array read from a file can skip element numbers (a blank line takes one), so
    // the last element is the one with the highest number, not count() - 1.
    const qint32 end = nextElementNumber();
    if (position < 0 || position >= end) {
        SetError(true, QStringLiteral("Subscript out of range"));
        return;
    }
    treeChanged();
    // The removed element's node goes with it; later nodes follow their elements.
    const qsizetype removedChild = childPosition(QString::number(position));
    if (removedChild > 0)
        detachChild(removedChild);
    // Only element numbers move, read the same way as for the type table below: a node under
    // a stray key such as "01" keeps its name, as its entry keeps its key.
    for (qsizetype i = 1; i < childrenNames.size(); ++i) {
        const qsizetype k = PlistMap<QString>::canonicalPosition(childrenNames.at(i));
        if (k > position) {
            childrenNames[i] = QString::number(k - 1);
            children[size_t(i)]->name = childrenNames.at(i);
        }
    }
    childNamesChanged();

    // Every later element moves to the number one lower, in the order of the type table;
    // a missing number (a gap) is closed, never filled with an entry without type.
    PlistMap<QString> keptTypes;
    PlistMap<QString> keptValues;
    keptTypes.reserve(types.size());
    keptValues.reserve(values.size());
    // Rebuilt rather than edited in place, so that renaming "2" to "1" cannot collide with the "1"
    // still present. Example: removing 1 from elements 0, 1, 2 keeps 0, drops 1 and puts 2's type
    // and value under "1".
    for (qsizetype i = 0; i < types.size(); ++i) {
        const QString &key = types.keyAt(i);
        const qsizetype k = PlistMap<QString>::canonicalPosition(key);
        if (k == position)
            continue;
        const QString to = k > position ? QString::number(k - 1) : key;
        keptTypes.insert(to, types.valueAt(i));
        // Containers have a type but no value, so only a value that is there moves.
        const qsizetype v = values.indexOf(key);
        if (v >= 0)
            keptValues.insert(to, values.valueAt(v));
    }
    types = std::move(keptTypes);
    values = std::move(keptValues);
}

// One past the highest element number of this array: count() unless the element
// numbers skip (see Remove).
qint32 plistDict::nextElementNumber() const
{
    // The quick answer when the type table reports its keys sequential; otherwise every key is
    // scanned, so keys 0, 1, 3 give 4, not 3.
    if (types.sequential())
        return count();
    qsizetype next = types.size();
    for (qsizetype i = 0; i < types.size(); ++i)
        next = std::max(next, PlistMap<QString>::canonicalPosition(types.keyAt(i)) + 1);
    // Clamped so a huge element number cannot overflow the qint32 result.
    return qint32(std::min<qsizetype>(next, std::numeric_limits<qint32>::max()));
}

qint32 plistDict::count() const
{
    return qint32(types.size());
}

bool plistDict::Exists(const QString &key) const
{
    return types.contains(key);
}

QString plistDict::GetType(const QString &key) const
{
    return types.value(key);
}

bool plistDict::TypeOK(const QString &key)
{
    const QString type = types.value(key);
    // A key holding a dictionary or array cannot be read or set as a plain value.
    if (isContainerType(type)) {
        SetError(true, QStringLiteral("Illegal Type: ") + key + QStringLiteral(" is a ") + type);
        return false;
    }
    return true;
}

qint32 plistDict::CheckType(const QString &key, const QString &typeName)
{
    SetError(false, QString());
    // Returns 2 for an absent key, 1 when the stored type matches by sameText, and 0 with a
    // type-mismatch error.
    const qsizetype i = types.indexOf(key);
    if (i < 0)
        return 2;
    const QString &present = types.valueAt(i);
    if (sameText(present, typeName))
        return 1;
    SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + present);
    return 0;
}

bool plistDict::CheckArray()
{
    SetError(false, QString());
    if (isArray)
        return true;
    SetError(true, name + QStringLiteral(" is not an array"));
    return false;
}

// ---------------------------------------------------------------------------
// Cursor

void plistDict::MoveFirst()
{
    currentIndex = 0;
    eof = false;
}

void plistDict::MoveNext()
{
    ++currentIndex;
    // Past the last entry the cursor wraps to 0 and sets eof, so a walk runs MoveFirst, then
    // CurrentKey and MoveNext until eof.
    if (currentIndex > count() - 1) {
        currentIndex = 0;
        eof = true;
    }
}

void plistDict::MoveLast()
{
    // On an empty node this leaves -1, which CurrentKey turns into eof and an empty key.
    currentIndex = count() - 1;
}

QString plistDict::CurrentKey()
{
    if (currentIndex < 0 || currentIndex > count() - 1) {
        eof = true;
        currentIndex = 0;
        return QString();
    }
    return types.keyAt(currentIndex);
}

// ---------------------------------------------------------------------------
// Errors

void plistDict::SetError(bool isError, const QString &message)
{
    // Errors are kept on the root file, one at a time; a node not under a file drops them. With
    // debug on they also go to errorDisplay when set, else to the Qt warning log.
    if (!rootClass)
        return;
    rootClass->error = isError;
    rootClass->errorMessage = message;
    if (isError && rootClass->debug) {
        if (rootClass->errorDisplay)
            rootClass->errorDisplay(message);
        else
            qWarning("%s", qUtf8Printable(message));
    }
}

// ---------------------------------------------------------------------------
// The node's side

void plistDict::Load(PlistLineReader *stream, const QString &nodeName, bool array, plistDict *parentNode, plist *file,
                     bool read)
{
    // Everything from an earlier load is cleared before the node takes its new name, parent and
    // file; with read false or no stream it stays an empty container.
    resetEntries();
    name = nodeName;
    parent = parentNode;
    rootClass = file;
    isArray = array;
    indexOf = -1;
    if (!read || !stream)
        return;
    PlistReader reader(*stream);
    reader.read(this);
    // A refusal from the reader is reported through the file's error as not a plist.
    if (!reader.refusal().isEmpty())
        SetError(true, QStringLiteral("Not a plist file. ") + reader.refusal());
}

QStringView plistDict::StripAll(QStringView text)
{
    qsizetype i = 0;
    // Only leading characters below 32 (tabs, line breaks, other control codes) are taken off; a
    // space is 32 and stays, and the end is never touched.
    while (i < text.size() && text[i].unicode() < 32)
        ++i;
    return text.mid(i);
}

QString plistDict::StripAll(const QString &text)
{
    const QStringView stripped = StripAll(QStringView(text));
    // When nothing was stripped the original string is returned as it is.
    return stripped.size() == text.size() ? text : stripped.toString();
}

QString plistDict::CodeToBrackets(const QString &text)
{
    // Text without "&" holds no reference to turn back.
    if (!text.contains(u'&'))
        return text;
    return PlistText::fromXml(text);
}

void plistDict::readUnread()
{
    // The set-aside lines are moved out first, so m_unread is null during the read and a lookup
    // inside it cannot start the same read again.
    const std::unique_ptr<UnreadLines> unread = std::move(m_unread);
    PlistLineReader stream(unread->bytes, unread->form);
    stream.skipTo(unread->begin, 0);
    // The stream starts at the saved offset with the saved line number, so its line count matches
    // the whole file.
    stream.setLineNumber(unread->line);
    // Reading what was set aside is no change to the tree: a search resumes where it stopped.
    const quint64 generation = rootClass ? rootClass->m_treeGeneration : 0;
    // Only lines the reader is sure to take were set aside (plainEnd).
    PlistReader(stream, unread->levels).read(this);
    if (rootClass)
        rootClass->m_treeGeneration = generation;
}

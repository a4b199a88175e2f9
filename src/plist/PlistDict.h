#pragma once

#include "plist/PlistMap.h"
#include "plist/PlistText.h"
#include "plist/Rgb.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

class QIODevice;
class PlistLineReader;
class PlistTextSink;
class plist;

// One node of a property-list tree: a dictionary (entries under text keys) or an
// array (entries under "0", "1", ...). Scalar entries are value texts with a type
// name; "dict" and "array" entries own a child node.
//
// Keys and type names ignore letter case. `types` is the list of entries: its
// order is the order the writer, the cursor and the search follow.
//
// Failures never throw: they go to the owning file object's `error` and
// `errorMessage` (see SetError). A node without a file object reports nothing.
class plistDict
{
public:
    // A new, detached, empty dictionary node.
    plistDict();
    virtual ~plistDict();
    plistDict(const plistDict &) = delete;
    plistDict &operator=(const plistDict &) = delete;

    // --- data ---
    PlistMap<QString> values; // value text of each scalar entry
    PlistMap<QString> types;  // type name of every entry, in entry order
    QString name;             // this node's key in its parent; "root" for the root
    qint32 indexOf = -1;      // arrays: running element counter (reader, Append family)
    bool isArray = false;
    plistDict *parent = nullptr;
    qint32 currentIndex = 0; // cursor over the entries, 0-based
    bool eof = false;        // the cursor ran past the last entry
    PlistMap<bool> searched; // per-entry marks of a running search; setters reset them

    // --- reading ---
    // Re-initialises this node (fresh values and types, name, parent, file object,
    // kind, indexOf -1) and, when read is true, fills it from stream up to its
    // closing tag, including every nested node. A stream that ends early keeps
    // what was read so far; so does one that breaks the line rules, which also
    // sets the error ("Not a plist file. Line ..."). stream may be null when read
    // is false.
    virtual void Load(PlistLineReader *stream, const QString &name, bool isArray, plistDict *parent, plist *rootClass,
                      bool read);

    // The child node registered under name; created as an empty dictionary when
    // missing. nullptr when the key holds a scalar entry (the error says so).
    virtual plistDict *child(const QString &name);
    // Key's value text; when missing, first added as a "string" entry holding def.
    // Empty text and "Key <key> does not exist" for an entry without value text.
    virtual QString GetValue(const QString &key, const QString &def);
    // Type name of key; empty text when key has no entry.
    virtual QString GetType(const QString &key) const;
    // The child node under the decimal text of n; nullptr when there is none.
    virtual plistDict *index(int n);
    // Writes this node's entries at the given indentation level (tabs). Returns
    // false when the device refused the data.
    virtual bool Write(QIODevice &out, int level);
    virtual QString GetString(const QString &key, const QString &def);
    // Missing key: added with def. Returns 0 for a container entry, -1 for a date.
    virtual qint32 GetInteger(const QString &key, double def);
    // Missing key: added with def. False with a type mismatch for non-booleans.
    virtual bool GetBoolean(const QString &key, bool def);
    // Missing key: added with def. The text's own fields as a local date and time (no
    // time-zone conversion), so SetDate stores the same text back. A null date for a
    // container entry or unreadable text.
    virtual QDateTime GetDate(const QString &key, const QDateTime &def);
    virtual QString GetData(const QString &key, const QString &def);
    // Setters write only when the key is missing or already of their type.
    virtual void SetBoolean(const QString &key, bool value);
    virtual void SetString(const QString &key, const QString &value);
    // Stores value rounded to a whole number.
    virtual void SetInteger(const QString &key, double value);
    virtual double GetDouble(const QString &key, double def);
    virtual void SetDouble(const QString &key, double value);
    // Turns key into a "data" entry whatever it held before.
    virtual void SetData(const QString &key, const QString &value);
    // Stores the date's own fields, no time-zone conversion, with a "Z" suffix.
    virtual void SetDate(const QString &key, const QDateTime &value);
    // Adds an empty dictionary child; refused with "Child exists: ..." when key has an entry.
    virtual void AddChild(const QString &name);
    // Adds an empty array child; false with "Array exists: ..." when key has an entry.
    virtual bool AddArray(const QString &name);
    // Append family: arrays only ("<name> is not an array" otherwise). The new
    // element's key is the entry count before the append.
    virtual void AppendInteger(qint32 value);
    // Returns the new element's node, or nullptr on a dictionary node.
    virtual plistDict *AppendDict();
    virtual plistDict *AppendArray();
    virtual void AppendBoolean(bool value);
    virtual void AppendDouble(double value);
    virtual void AppendString(const QString &value);
    virtual void AppendData(const QString &value);
    virtual void AppendDate(const QDateTime &value);
    // True for an array node; otherwise false with "<name> is not an array".
    virtual bool CheckArray();
    // Removes one entry and its child node. Text that is all digits names a
    // position on an array node; elsewhere text is a key.
    virtual void Remove(const QString &key);
    // Removes the element at position: arrays only; later elements move down one.
    virtual void Remove(int position);
    virtual qint32 count() const;
    virtual void MoveNext();
    virtual void MoveFirst();
    virtual void MoveLast();
    // Key at the cursor; empty text (and eof set, cursor at 0) past the end.
    virtual QString CurrentKey();
    virtual void SetReal(const QString &key, double value);
    virtual double GetReal(const QString &key, double def);
    virtual bool GetBoolean(const QString &key);
    virtual bool Exists(const QString &key) const;
    virtual QString GetData(const QString &key);
    virtual QDateTime GetDate(const QString &key);
    virtual double GetDouble(const QString &key);
    virtual qint32 GetInteger(const QString &key);
    virtual double GetReal(const QString &key);
    virtual QString GetString(const QString &key);
    virtual QString GetValue(const QString &key);
    // "&" to "&amp;", "<" to "&lt;", ">" to "&gt;"; nothing else (line breaks stay).
    static QString BracketsToCode(const QString &text);
    // The predefined entities and character references decoded, each once (see
    // PlistText::fromXml); an "&" that begins none stays.
    static QString CodeToBrackets(const QString &text);
    // Sets the file object's error state; with its debug flag set, an error is also shown.
    virtual void SetError(bool isError, const QString &message);
    // Stored as "string": six upper-case hex digits, red first.
    virtual void SetColor(const QString &key, const Rgb &value);
    virtual Rgb GetColor(const QString &key);
    virtual Rgb GetColor(const QString &key, const Rgb &def);
    // Arrays only: appends a colour as SetColor stores it.
    virtual void AppendColor(const Rgb &value);
    // Replaces key by an array of the "string" items list[first..last] (clamped to the list).
    virtual void SetList(const QString &key, const QStringList &list, int first, int last);
    // list becomes the array's string elements in order; with oneBased != 0 an
    // empty text comes first. A missing key leaves an empty dictionary entry behind.
    virtual void GetList(const QString &key, QStringList &list, int oneBased);
    // Arrays only: appends one array element holding list[first..last].
    virtual void AppendList(const QStringList &list, int first, int last);

    // --- search, tree editing, dump ---
    // The image of this node's entries at the given level: the writer's lines
    // ended by CR, with a line "<search/>" (the key carries a search mark) or
    // "<nosearch/>" after each dictionary key. Putting it on the clipboard is the
    // widgets side's (PlistClipboard).
    virtual QString Dump(int level);
    // ":root", then ":" and the name of each node on the way down to this one.
    // The top of the tree always stands as ":root".
    virtual QString AbsolutePath();
    // Copies the entry key into destination (under newName, or key when newName
    // is empty; appended when destination is an array), whole subtrees included,
    // then removes it here when removeSource is set. All or nothing: when any part
    // cannot be copied (a type the library does not know, an entry of another
    // type in the way) nothing changes and the error says why, on this node's
    // file. A container onto a container of the same kind is merged into it.
    // An entry moved onto itself under its own key stays as it is.
    virtual void Move(const QString &key, plistDict *destination, bool removeSource, const QString &newName);
    virtual void Move(const QString &key, plistDict *destination);
    virtual void Copy(const QString &key, plistDict *destination);
    // Gives an entry a new key; refused when newKey already has an entry. The
    // entry then comes last in this node.
    virtual void Rename(const QString &oldKey, const QString &newKey);

    // The file object this node reports to; nullptr for a detached node.
    plist *file() const { return rootClass; }
    // How many of this node's children are still unread: a file read on demand
    // (plist::Reading::OnDemand) leaves large containers as their lines until
    // they are first reached; every way to a child node reads it first.
    qsizetype unreadChildren() const;

protected:
    // The text without its leading characters of code below 32.
    static QStringView StripAll(QStringView text);
    static QString StripAll(const QString &text);
    // True when key is neither a "dict" nor an "array"; else "Illegal Type: ...".
    virtual bool TypeOK(const QString &key);
    // 2: key missing, 1: same type, 0: another type ("Type Mismatch: ..."). Clears the error.
    virtual qint32 CheckType(const QString &key, const QString &typeName);
    // Two-digit decimal text for n below 10.
    static QString MakeTwo(int n);

    // Child nodes and their keys at the same positions; position 0 is unused (both
    // are empty until the first child arrives).
    // Change them only through attachChild/detachChild so the key index stays right.
    std::vector<std::unique_ptr<plistDict>> children;
    QStringList childrenNames;
    plist *rootClass = nullptr;

    // Appends a new empty child node under key (no entry in types is made).
    plistDict *attachChild(const QString &key, bool array);
    // Removes the child node at position (>= 1).
    void detachChild(qsizetype position);
    // Position in children of the first child named key, or -1.
    qsizetype childPosition(const QString &key) const;
    // The first child named key, or nullptr; never creates one.
    plistDict *findChild(const QString &key) const;
    // Rebuilds the key index after childrenNames was changed in place.
    void childNamesChanged() const { m_childIndexValid = false; }

private:
    friend class plist;
    friend class PlistReader;

    void resetEntries();
    // marks: the clipboard image's search-mark line after each dictionary key.
    // form: how keys and value texts are escaped.
    void writeEntries(PlistTextSink &sink, int level, bool marks = false,
                      PlistText::Form form = PlistText::Form::Own) const;
    // Tells the file object that the tree changed (a resumed search must start over).
    void treeChanged();
    // Drops the file's search result when it lies in the subtree of node, which is going away.
    void forgetFoundIn(const plistDict *node, bool includingNode);
    // Why key cannot be copied into destination under target; empty when it can.
    QString copyProblem(const QString &key, plistDict *destination, const QString &target) const;
    // Copies key into destination; the container entries still to be filled are
    // queued as (from, into) pairs.
    void copyEntry(const QString &key, plistDict *destination, const QString &target,
                   std::vector<std::pair<plistDict *, plistDict *>> &pending);
    void copyTree(const QString &key, plistDict *destination, const QString &target);
    // path = the path of node and its ancestors, then text.
    void BuildPath(plistDict *node, const QString &text);
    void setScalar(const QString &key, const QString &type, const QString &value);
    qint32 nextElementNumber() const;
    void appendScalar(const QString &type, const QString &value);
    plistDict *appendContainer(bool array);
    static QString dateText(const QDateTime &value);

    QString path; // working text of the path operations

    // The lines of a container not read yet: bytes holds them from begin on (the
    // whole file, shared); levels is how many levels below may be set aside too;
    // line is the number of the line before begin, its opening tag's.
    struct UnreadLines
    {
        QByteArray bytes;
        qsizetype begin = 0;
        PlistText::Form form = PlistText::Form::Own;
        int levels = 0;
        qsizetype line = 0;
    };
    std::unique_ptr<UnreadLines> m_unread;
    // Reads the lines set aside into this node, as the load would have.
    void readUnread();

    static constexpr qsizetype ChildLinearLimit = 9;
    mutable QHash<QString, qsizetype> m_childIndex; // folded key -> first position, for many children
    mutable bool m_childIndexValid = true;
};

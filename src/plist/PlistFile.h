#pragma once

#include "plist/PlistDict.h"

#include <QString>
#include <QStringList>

class PlistLineReader;
class QIODevice;

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// One property-list file and its tree. Constructing it reads the file (XML, or a
// binary property list converted to an XML copy named "<file> temp" beside it);
// Save writes the tree back, as binary again when the file was binary.
//
// error/errorMessage carry the outcome of the last checked operation on the file
// or any of its nodes; nothing here throws.
class plist
{
public:
    // How a file is read. Whole: every node at once, the file read a piece at a
    // time. OnDemand: the file is held in memory and large containers near the
    // top are read when first reached (see plistDict::unreadChildren); for a
    // program that uses a few entries of a file that may have grown large. The
    // tree, its texts and what Save writes are the same either way.
    enum class Reading { Whole, OnDemand };

    // Reads file, or alternative when file does not exist (saving still goes to file).
    // A missing file gives an empty root, the default header and the error
    // "<full path> does not exist"; the first Save creates it. A file that cannot be
    // read exactly is refused: "Not a plist file" (a binary one: "Could not convert
    // <full path> to XML"), the reason in readErrorReason, an empty root (unreadable()).
    explicit plist(const QString &file, const QString &alternative = {}, Reading reading = Reading::Whole);
    virtual ~plist();
    plist(const plist &) = delete;
    plist &operator=(const plist &) = delete;

    // Writes the whole tree to savePath, atomically (a failed save leaves the old
    // file as it was: error set, "Could not open file for saving", the system's
    // reason in saveErrorReason). In a folder that takes no new file, an existing
    // file is written in place instead, once there is room for all of it. A binary
    // file is converted back in memory and replaces the original only once the
    // conversion is complete; the " temp" copy becomes binary too (a copy that
    // cannot be written sets "Could not create <copy>", but the save stands, with
    // saveErrorReason empty). cleanup: also Cleanup(). Does not clear an earlier error.
    virtual void Save(bool cleanup = false);
    // Replaces the tree by the contents of file (or alternative); see the constructor.
    virtual void Load(const QString &file, const QString &alternative = {});
    // For a binary file: deletes the " temp" XML copy (savePath).
    virtual void Cleanup();
    // The text image of the file: the lines Save would write, ended by CR, with
    // a search-mark line after each dictionary key (see plistDict::Dump), as read
    // (PlistText::encode gives the file's bytes). The widgets side puts it on the
    // clipboard (PlistClipboard).
    virtual QString Dump();
    // Starts a search over the values of the whole tree: true when a scalar value
    // contains text (ignoring case); the hit is in foundDict, foundKey,
    // foundValue and foundType.
    virtual bool Find(const QString &text);
    // The next value containing text that this search has not reported yet, in
    // walk order (depth-first, entry order). A new text starts over. False when
    // none is left; the found properties then keep the last hit.
    virtual bool FindNext(const QString &text);
    // Clears the search marks of node and every node below it.
    virtual void ClearSearch(plistDict *node);

    std::unique_ptr<plistDict> root;
    bool error = false;
    QString errorMessage;
    // Why the last load could not read the file, in a sentence: the line of a text
    // file and what was found there, the key path of a binary file's value that the
    // XML form cannot hold. Empty when the load read the file, or had nothing to add
    // to errorMessage (a missing file).
    QString readErrorReason;
    // errorMessage followed by readErrorReason, for a program that shows more than
    // the message: "Not a plist file. Line 7: ...".
    QString errorText() const;
    // Why the last save failed, in the system's words where it gave some; empty
    // after a good save. Set whenever Save fails.
    QString saveErrorReason;
    QString savePath; // the file Save writes (the " temp" copy for a binary file)
    bool isBinary = false;
    QString org;        // the binary file itself, when isBinary
    bool debug = false; // also show every error through errorDisplay

    // Search state, kept for the search operations.
    plistDict *foundDict = nullptr;
    QString foundKey;
    QString foundValue;
    QString foundType;

    // How an error is shown when debug is set (the settings store points this at its
    // dialogs' message box). Unset: the message goes to the warning log.
    std::function<void(const QString &message)> errorDisplay;

    // The four header lines of a new file, ending with "<dict>".
    static QStringList defaultHeaders();

    // True when the last load found a file but could not read a property list from it
    // (the tree is empty; readErrorReason says why). Nothing is written beside such a
    // file. Other load errors leave the tree as read: a missing file, or a binary file
    // whose " temp" copy could not be written.
    bool unreadable() const { return m_unreadable; }
    // True when the last load's text ended before every container it opened was closed
    // (a file cut short): the tree holds what was read up to there.
    bool endedEarly() const { return m_endedEarly; }

protected:
    QStringList headers; // lines written before the root's entries; position 0 unused

    // The search walk below node, with each node's own cursor: true when it
    // finds a scalar not yet reported whose value (mode "valueSearch") or key
    // (mode "keySearch") contains text; that hit is recorded and marked.
    bool ReadStructure(plistDict *node, const QString &text, const QString &mode);

private:
    friend class plistDict;

    void fail(const QString &message);
    // The header lines a save writes (position 0 unused).
    QStringList headerLines() const;
    // Walks on from the nodes on stack (the innermost last, cursors set).
    bool searchWalk(std::vector<plistDict *> &stack, const QString &text, bool byKey);
    // Search from the root, or on from the last hit when the tree is unchanged.
    bool searchFromRoot(const QString &text, bool resume);
    bool writeXml(QIODevice &out, PlistText::Form form);
    void readText(PlistLineReader &stream);
    // Converts the tree to binary and writes it over the original, then, withCopy,
    // over the copy beside it.
    bool saveBinary(bool withCopy);

    QString lastSearch;
    // Bumped by every change to the tree made through its nodes.
    quint64 m_treeGeneration = 0;
    // Where the last search from the root stopped: the nodes from the root down
    // to the hit with their cursor positions; empty once the walk has ended.
    // Valid while m_resumeGeneration matches the tree.
    std::vector<std::pair<plistDict *, qint32>> m_resume;
    bool m_resumeValid = false;
    quint64 m_resumeGeneration = 0;
    Reading m_reading = Reading::Whole;
    // The file could not be read as a property list: save a fresh header
    // instead of the unreadable lines kept in headers.
    bool m_unreadable = false;
    bool m_endedEarly = false;
};

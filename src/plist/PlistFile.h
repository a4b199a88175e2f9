#pragma once

#include "plist/PlistDict.h"

#include <QString>
#include <QStringList>

class QIODevice;

#include <functional>
#include <memory>

// One property-list file and its tree. Constructing it reads the file (XML, or a
// binary property list converted to an XML copy named "<file> temp" beside it);
// Save writes the tree back, as binary again when the file was binary.
//
// error/errorMessage carry the outcome of the last checked operation on the file
// or any of its nodes; nothing here throws.
class plist
{
public:
    // Reads file, or alternative when file does not exist (saving still goes to file).
    // A missing file gives an empty root, the default header and the error
    // "<full path> does not exist"; the first Save creates it.
    explicit plist(const QString &file, const QString &alternative = {});
    virtual ~plist();
    plist(const plist &) = delete;
    plist &operator=(const plist &) = delete;

    // Writes the whole tree to savePath, atomically (a failed save leaves the old
    // file as it was: error set, "Could not open file for saving", the system's
    // reason in saveErrorReason). A binary file is converted back and replaces the
    // original only once the converted copy is complete. cleanup: also Cleanup().
    // Does not clear an earlier error.
    virtual void Save(bool cleanup = false);
    // Replaces the tree by the contents of file (or alternative); see the constructor.
    virtual void Load(const QString &file, const QString &alternative = {});
    // For a binary file: deletes the " temp" XML copy (savePath).
    virtual void Cleanup();

    std::unique_ptr<plistDict> root;
    bool error = false;
    QString errorMessage;
    // Why the last save failed, in the system's words where it gave some; empty
    // after a good save. Set whenever Save fails.
    QString saveErrorReason;
    QString savePath;   // the file Save writes (the " temp" copy for a binary file)
    bool isBinary = false;
    QString org;        // the binary file itself, when isBinary
    bool debug = false; // also show every error through errorDisplay

    // Search state, kept for the search operations.
    plistDict *foundDict = nullptr;
    QString foundKey;
    QString foundValue;
    QString foundType;

    // How an error is shown when debug is set (the application points this at a
    // modal message box). Unset: the message goes to the warning log.
    static std::function<void(const QString &message)> errorDisplay;

    // The four header lines of a new file, ending with "<dict>".
    static QStringList defaultHeaders();

protected:
    QStringList headers; // lines written before the root's entries; position 0 unused

private:
    void fail(const QString &message);
    bool writeXml(QIODevice &out);
    void readText(const QByteArray &bytes);
    bool convertToBinary();

    QString lastSearch;
    // The file could not be read as a property list: save a fresh header
    // instead of the unreadable lines kept in headers.
    bool m_unreadable = false;
};

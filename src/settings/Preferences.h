#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Dialogs;
class plist;

// The settings store: the file AppData.plist and its tree, kept from load to quit. Holds the
// main window's position, the chosen port's name and the message book. The file lives in the
// Resources folder beside the executable's folder where it can be written there, otherwise in
// the user's configuration folder (settingsLocation()).
class Preferences
{
public:
    // What the main window keeps in the settings.
    struct WindowState
    {
        int top = 0;
        int left = 0;
        QString portName;
        QStringList groupMessages;
    };

    // Where the settings file is read from and written to.
    struct Location
    {
        QString file; // the AppData.plist that is loaded and saved
        QString seed; // read in its place while file does not exist yet; empty for none
    };

    // resourcesDir: the bundle's Resources folder, where AppData.plist lives when it can.
    explicit Preferences(Dialogs &dialogs, const QString &resourcesDir = defaultResourcesDir());
    // The settings in the given place, whatever settingsLocation() would choose.
    Preferences(Dialogs &dialogs, const Location &location);
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    // <folder of the executable>/../Resources
    static QString defaultResourcesDir();
    // The one place that decides where the settings live, for every front end. AppData.plist
    // in resourcesDir when it can be saved there: the file is writable, or there is none yet
    // and the folder is writable. Otherwise
    // AppData.plist in userConfigDir(), made at the first save; while it does not exist, a
    // readable AppData.plist in resourcesDir is what it starts from.
    static Location settingsLocation(const QString &resourcesDir);
    // The user's own settings folder: "wendmoor-mmu" in the platform's configuration folder
    // (~/.config/wendmoor-mmu on Linux), whatever the program is called.
    static QString userConfigDir();
    // Where this store reads and writes its settings.
    Location location() const;

    // Finds the file and loads it; a missing or unreadable file gives an empty tree. An
    // unreadable one is copied aside first (keptCopyOf()), and the user is told. A path that
    // is no plain file (notAFileReason()), or a file this user may not read (the system's
    // reason), is not read, copied or written this run, and the user is told. A file that was read but whose load
    // reported an error (a binary file's working copy not written) is in use as read; the user is told what failed. So
    // is a file cut short (cutShort()), which is copied aside as an unreadable one is.
    void LoadPreferences();
    // Writes the whole tree. A failure is told to the user once per run; the program goes
    // on with what it holds in memory.
    void SavePreferences();

    // Why path cannot hold the settings: empty when it does not exist or leads to a plain
    // file (links followed); otherwise a sentence saying what it is (a folder, a device, a
    // pipe ...). Reading a device or a pipe might never end, and a save would replace it.
    static QString notAFileReason(const QString &path);
    // Why an existing file at path cannot be read ("Permission denied: ..."); empty when it
    // can, or when there is none.
    static QString noReadingReason(const QString &path);
    // Copies an unreadable settings file aside, never over an earlier copy:
    // "<file>.unreadable", else the first free "<file>.unreadable-2", "-3" ... Returns the
    // copy's name, empty when no copy could be made.
    static QString keptCopyOf(const QString &file);

    // Reads the four keys into state, whose fields hold the defaults on entry; missing
    // keys are added to the tree with them. An empty message book becomes the default
    // book; a stored book of fewer than ten groups is completed with default groups.
    void readWindowState(WindowState &state);
    // Puts the four keys back into the tree (written later by SavePreferences).
    void storeWindowState(const WindowState &state);
    // After a Save: the message book alone into the tree, then the file written.
    void storeGroupMessages(const QStringList &groupMessages);

    // Whether the last write failed.
    bool lastSaveFailed() const { return m_lastSaveFailed; }

    // For a caller that reports on its own (the command line): loads the file; false, with
    // the reason in why, when it is there but cannot be read, or is no plain file (then it
    // is not even opened, and the tree is empty). Nothing is told, copied or changed.
    bool readFile(QString *why);
    // Writes the whole tree; false, with the system's reason in why, when that failed (the
    // file as it was). Nothing is told. A path that was no plain file at the last read, or
    // is none now, is never written.
    bool writeFile(QString *why);
    // The message book as stored: the default book when there is none, a shorter one
    // completed with default groups.
    QStringList groupMessages();
    // The message book into the tree (written with the next save).
    void putGroupMessages(const QStringList &groupMessages);
    // The stored port name; empty when there is none. Adds no key.
    QString storedPortName();
    // The file read ends before the entries it opens are closed: what was read is in the
    // tree, and a save would write only that. cutShortReason() says so in a sentence.
    bool cutShort() const;
    static QString cutShortReason();

    QString PreferenceFile;
    std::unique_ptr<plist> Prefs;

private:
    // The file object's errors, when its debug flag is on, go to the dialogs' message box.
    void showErrorsInBoxes();
    // Tells the user of a load error that left the settings as read.
    void tellReadWithError();
    // Tells the user of a file cut short, after copying it aside.
    void tellCutShort();
    // Copies the settings file aside (keptCopyOf()) and says so: subject + " kept as "<copy>".";
    // when no copy could be made, that the next save replaces the file.
    QString keepAside(const QString &subject) const;

    Dialogs &m_dialogs;
    QString m_resourcesDir;
    std::optional<Location> m_location; // fixed by the caller
    QString m_leftAlone;                // why the settings path was refused at the last read: neither read nor written
    bool m_lastSaveFailed = false;
    bool m_toldSaveFailure = false;
};

#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class Dialogs;
class QWidget;
class plist;

// The settings store: the file AppData.plist in the Resources folder beside the
// executable's folder, and its tree, kept from load to quit. Holds the main window's
// position, the chosen port's name and the message book.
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

    // resourcesDir: the folder that holds AppData.plist; by default the bundle's.
    explicit Preferences(Dialogs &dialogs, const QString &resourcesDir = defaultResourcesDir());
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    // <folder of the executable>/../Resources
    static QString defaultResourcesDir();

    // Finds the file and loads it; a missing or unreadable file gives an empty tree. An
    // unreadable one is copied to "AppData.plist.unreadable" first, and the user is told.
    // A file that was read but whose load reported an error (a binary file's working
    // copy not written) is in use as read; the user is told what failed.
    void LoadPreferences();
    // Writes the whole tree. A failure is told to the user once per run; the program goes
    // on with what it holds in memory.
    void SavePreferences();

    // Reads the four keys into state, whose fields hold the defaults on entry; missing
    // keys are added to the tree with them. An empty message book becomes the default
    // book; a stored book of fewer than ten groups is completed with default groups.
    void readWindowState(WindowState &state);
    // Puts the four keys back into the tree (written later by SavePreferences).
    void storeWindowState(const WindowState &state);
    // After a Save: the message book alone into the tree, then the file written.
    void storeGroupMessages(const QStringList &groupMessages);

    // Carries the failure message box.
    void setDialogParent(QWidget *parent) { m_dialogParent = parent; }
    // Whether the last write failed.
    bool lastSaveFailed() const { return m_lastSaveFailed; }

    QString PreferenceFile;
    std::unique_ptr<plist> Prefs;

private:
    // Tells the user of a load error that left the settings as read.
    void tellReadWithError();

    Dialogs &m_dialogs;
    QString m_resourcesDir;
    QWidget *m_dialogParent = nullptr;
    bool m_lastSaveFailed = false;
    bool m_toldSaveFailure = false;
};

#include "settings/Preferences.h"

#include "book/MessageBook.h"
#include "platform/Dialogs.h"
#include "plist/PlistFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
const QString kFileName = QStringLiteral("AppData.plist");
const QString kTop = QStringLiteral("Top");
const QString kLeft = QStringLiteral("Left");
const QString kPortName = QStringLiteral("PortName");
const QString kGroupMessages = QStringLiteral("GroupMessages");
}

Preferences::Preferences(Dialogs &dialogs, const QString &resourcesDir)
    : m_dialogs(dialogs), m_resourcesDir(resourcesDir)
{
}

Preferences::Preferences(Dialogs &dialogs, const Location &location) : m_dialogs(dialogs), m_location(location) {}

Preferences::~Preferences() = default;

Preferences::Location Preferences::location() const
{
    return m_location ? *m_location : settingsLocation(m_resourcesDir);
}

QString Preferences::defaultResourcesDir()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources"));
}

QString Preferences::userConfigDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/wendmoor-mmu");
}

Preferences::Location Preferences::settingsLocation(const QString &resourcesDir)
{
    const QFileInfo folder(resourcesDir);
    const QFileInfo file(QDir(resourcesDir).absoluteFilePath(kFileName));
    // An installed copy has no Resources folder of its own (or one the user cannot write),
    // and a user's settings must survive the run: those go to the user's folder.
    // A writable file is saved in place even where the folder takes no new file.
    if (file.exists() ? file.isWritable() : folder.isDir() && folder.isWritable())
        return {file.absoluteFilePath(), {}};
    Location location;
    location.file = QDir(userConfigDir()).absoluteFilePath(kFileName);
    if (!QFileInfo::exists(location.file) && file.isFile() && file.isReadable())
        location.seed = file.absoluteFilePath();
    return location;
}

QString Preferences::notAFileReason(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return {};
    QString kind = info.isDir() ? QStringLiteral("a folder") : QStringLiteral("a special file");
#ifdef Q_OS_UNIX
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
            kind = QStringLiteral("a device");
        else if (S_ISFIFO(status.st_mode))
            kind = QStringLiteral("a pipe");
        else if (S_ISSOCK(status.st_mode))
            kind = QStringLiteral("a socket");
    }
#endif
    const QString what = info.isSymLink()
        ? QStringLiteral("It leads to \"%1\", %2").arg(QDir::toNativeSeparators(info.canonicalFilePath()), kind)
        : QStringLiteral("It is %1").arg(kind);
    return QStringLiteral("%1, not a plain file: no settings are read from it or saved to it.").arg(what);
}

QString Preferences::noReadingReason(const QString &path)
{
    // A file the user may not read is someone else's to mend: what it holds is not known, so
    // it is neither copied aside nor replaced by the defaults.
    QFile file(path);
    if (!file.exists() || file.open(QIODevice::ReadOnly))
        return {};
    return QStringLiteral("%1: no settings are read from it or saved to it.").arg(file.errorString());
}

QString Preferences::keptCopyOf(const QString &file)
{
    const QString first = file + QStringLiteral(".unreadable");
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? first : QStringLiteral("%1-%2").arg(first).arg(n);
        const QFileInfo taken(name);
        if (taken.exists() || taken.isSymLink())
            continue;
        // QFile::copy makes no file over an existing one: a name taken meanwhile is passed by.
        if (QFile::copy(file, name))
            return name;
        if (!QFileInfo::exists(name))
            return {};
    }
    return {};
}

void Preferences::LoadPreferences()
{
    QString why;
    if (readFile(&why)) {
        if (cutShort())
            tellCutShort();
        else if (Prefs->error && QFileInfo::exists(PreferenceFile))
            tellReadWithError();
        return;
    }
    const QString shown = QDir::toNativeSeparators(PreferenceFile);
    if (!m_leftAlone.isEmpty()) {
        // Told now, once: no save goes there this run.
        m_toldSaveFailure = true;
        m_dialogs.message(
            QStringLiteral("The settings file \"%1\" could not be read.").arg(shown),
            QStringLiteral("%1\n\nThe utility starts with its default settings, and does not save them.").arg(why));
        return;
    }
    // The file is there but could not be read: the next write replaces it with the
    // defaults, so keep the old one beside it for whoever wants to look into it.
    m_dialogs.message(QStringLiteral("The settings file \"%1\" could not be read.").arg(shown),
                      QStringLiteral("%1\n\nThe utility starts with its default settings. %2")
                          .arg(why, keepAside(QStringLiteral("The unreadable file was"))));
}

QString Preferences::keepAside(const QString &subject) const
{
    const QString kept = keptCopyOf(PreferenceFile);
    return kept.isEmpty() ? QStringLiteral("It will be replaced at the next save.")
                          : QStringLiteral("%1 kept as \"%2\".").arg(subject, QDir::toNativeSeparators(kept));
}

bool Preferences::cutShort() const
{
    return Prefs && Prefs->endedEarly() && QFileInfo::exists(PreferenceFile);
}

QString Preferences::cutShortReason()
{
    return QStringLiteral("It ends before the entries it opens are closed: it was cut short.");
}

void Preferences::tellCutShort()
{
    // The next save writes only what was read: the file as it was is kept beside it.
    m_dialogs.message(QStringLiteral("The settings file \"%1\" was read, but it is incomplete.")
                          .arg(QDir::toNativeSeparators(PreferenceFile)),
                      QStringLiteral("%1\n\nThe utility goes on with the settings it could read; the next save "
                                     "writes only those. %2")
                          .arg(cutShortReason(), keepAside(QStringLiteral("The file as it was is"))));
}

void Preferences::tellReadWithError()
{
    const QString file = QDir::toNativeSeparators(PreferenceFile);
    if (Prefs->isBinary) {
        // The one failure of a good binary file's load: the XML copy beside it.
        const QString reason = Prefs->saveErrorReason.isEmpty() ? Prefs->errorMessage : Prefs->saveErrorReason;
        m_dialogs.message(
            QStringLiteral("The settings file \"%1\" was read, but its working copy could not be written.").arg(file),
            QStringLiteral("\"%1\": %2\n\nThe utility goes on with the settings it read. Saving them does not need "
                           "this copy.")
                .arg(QDir::toNativeSeparators(Prefs->savePath), reason));
        return;
    }
    m_dialogs.message(QStringLiteral("The settings file \"%1\" was read, but an error was reported.").arg(file),
                      QStringLiteral("%1\n\nThe utility goes on with the settings it read.").arg(Prefs->errorMessage));
}

void Preferences::SavePreferences()
{
    if (!Prefs)
        return;
    QString why;
    if (writeFile(&why) || m_toldSaveFailure)
        return;
    m_toldSaveFailure = true;
    m_dialogs.message(
        QStringLiteral("The settings could not be saved to \"%1\".").arg(QDir::toNativeSeparators(PreferenceFile)),
        QStringLiteral("%1\n\nThe utility keeps working with its settings in memory; "
                       "they are saved again after every Save and at quit.")
            .arg(why));
}

bool Preferences::writeFile(QString *why)
{
    const QString leftAlone = m_leftAlone.isEmpty() ? notAFileReason(PreferenceFile) : m_leftAlone;
    if (!leftAlone.isEmpty()) {
        m_lastSaveFailed = true;
        if (why)
            *why = leftAlone;
        return false;
    }
    // The user's settings folder is made when there is something to keep in it.
    QDir().mkpath(QFileInfo(PreferenceFile).absolutePath());
    Prefs->Save();
    // The file's type and creator codes: our file systems have none, so nothing to set.
    m_lastSaveFailed = !Prefs->saveErrorReason.isEmpty();
    if (why)
        *why = Prefs->saveErrorReason;
    return !m_lastSaveFailed;
}

bool Preferences::readFile(QString *why)
{
    const Location location = this->location();
    PreferenceFile = location.file;
    m_leftAlone = notAFileReason(PreferenceFile);
    if (m_leftAlone.isEmpty())
        m_leftAlone = noReadingReason(PreferenceFile);
    if (!m_leftAlone.isEmpty()) {
        // Not opened at all: a device or a pipe may never end. The tree is an empty one of no file.
        Prefs = std::make_unique<plist>(QString());
        showErrorsInBoxes();
        if (why)
            *why = m_leftAlone;
        return false;
    }
    // The utility uses a few entries of a file that may hold much more: the rest is read when needed.
    Prefs = std::make_unique<plist>(PreferenceFile, location.seed, plist::Reading::OnDemand);
    showErrorsInBoxes();
    if (!QFileInfo::exists(PreferenceFile) || !Prefs->error || !Prefs->unreadable())
        return true;
    if (why)
        *why = Prefs->errorText();
    return false;
}

void Preferences::showErrorsInBoxes()
{
    Prefs->errorDisplay = [this](const QString &message) { m_dialogs.message(message); };
}

QStringList Preferences::groupMessages()
{
    if (!Prefs)
        LoadPreferences();
    QStringList list;
    Prefs->root->GetList(kGroupMessages, list, 0);
    return MessageBook::withAllGroups(list);
}

void Preferences::putGroupMessages(const QStringList &groupMessages)
{
    if (!Prefs)
        LoadPreferences();
    Prefs->root->SetList(kGroupMessages, groupMessages, 0, int(groupMessages.size()) - 1);
}

QString Preferences::storedPortName()
{
    if (!Prefs || !Prefs->root->Exists(kPortName))
        return {};
    return Prefs->root->GetValue(kPortName);
}

void Preferences::readWindowState(WindowState &state)
{
    if (!Prefs)
        LoadPreferences();
    plistDict &root = *Prefs->root;
    state.top = root.GetInteger(kTop, state.top);
    state.left = root.GetInteger(kLeft, state.left);
    state.portName = root.GetString(kPortName, QString());
    root.GetList(kGroupMessages, state.groupMessages, 0);
    state.groupMessages = MessageBook::withAllGroups(state.groupMessages);
}

void Preferences::storeWindowState(const WindowState &state)
{
    if (!Prefs)
        LoadPreferences();
    plistDict &root = *Prefs->root;
    root.SetInteger(kTop, state.top);
    root.SetInteger(kLeft, state.left);
    root.SetString(kPortName, state.portName);
    putGroupMessages(state.groupMessages);
}

void Preferences::storeGroupMessages(const QStringList &groupMessages)
{
    if (!Prefs)
        LoadPreferences();
    putGroupMessages(groupMessages);
    SavePreferences();
}

#include "book/BookRules.h"
#include "book/GroupRecord.h"
#include "cli/BookJson.h"
#include "cli/Command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

// The commands on the message book in the settings: show, export and import.
namespace CommandLine {

namespace {
// Writes all of bytes; a short write is followed by another, so that a failure comes with
// the system's reason (a file size limit or a full disk first shows as a short write).
bool writeAll(QIODevice &device, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = device.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}
} // namespace

int Command::bookShow()
{
    if (!m_rest.isEmpty())
        return usage(QStringLiteral("book show takes no arguments"));
    std::optional<int> only;
    if (const std::optional<int> failed = takeGroup(Option::Group, only))
        return *failed;
    if (!loadSettings())
        return SettingsProblem;
    const QStringList book = m_prefs->groupMessages();
    for (int g = 0; g < BookRules::kGroupCount; ++g) {
        if (only && *only != g + 1)
            continue;
        const GroupRecord group = decodeGroupRecord(book.value(g));
        if (!only && g > 0)
            m_ctx.out << '\n';
        m_ctx.out << QStringLiteral("Group %1: %2\n").arg(g + 1).arg(group.groupName);
        for (int m = 0; m < BookRules::kMessageCount; ++m)
            m_ctx.out << QStringLiteral("%1 %2: %3\n")
                             .arg(m + 1, 2, 10, QLatin1Char('0'))
                             .arg(group.names.at(m), group.texts.at(m));
    }
    return Done;
}

int Command::bookExport()
{
    if (m_rest.size() > 1)
        return usage(QStringLiteral("book export takes one FILE at most"));
    std::optional<int> group;
    if (const std::optional<int> failed = takeGroup(Option::Group, group))
        return *failed;
    if (!loadSettings())
        return SettingsProblem;
    const QStringList book = m_prefs->groupMessages();
    // One group in the form "book import --group" takes back.
    const QJsonObject object = group ? BookJson::groupObject(book.value(*group - 1)) : BookJson::bookObject(book);
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Indented);
    const QString target = m_rest.value(0, QStringLiteral("-"));
    if (target == QLatin1String("-")) {
        m_ctx.out << QString::fromUtf8(json);
        return Done;
    }
    const auto cannotWrite = [&](const QFileDevice &file) {
        return fail(
            BadUsage,
            QStringLiteral("\"%1\" cannot be written: %2").arg(QDir::toNativeSeparators(target), file.errorString()));
    };
    // Unbuffered, so that a failure shows at the write, before anything is committed.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    const QFileInfo info(target);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        // A device or a pipe (/dev/stdout) is written as it is: a copy renamed over it would
        // put a plain file in its place.
        QFile file(target);
        if (!file.open(mode) || !writeAll(file, json))
            return cannotWrite(file);
        return Done;
    }
    // Whole or not at all, as the settings are written.
    QSaveFile file(target);
    if (!file.open(mode) || !writeAll(file, json) || !file.commit())
        return cannotWrite(file);
    return Done;
}

int Command::bookImport()
{
    if (m_rest.size() != 1)
        return usage(QStringLiteral("book import takes one FILE, or - for the standard input"));
    std::optional<int> group;
    if (const std::optional<int> failed = takeGroup(Option::Group, group))
        return *failed;

    QByteArray json;
    const QString source = m_rest.first();
    if (source == QLatin1String("-")) {
        json = m_ctx.input.readAll();
    } else {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            return fail(
                BadUsage,
                QStringLiteral("\"%1\" cannot be read: %2").arg(QDir::toNativeSeparators(source), file.errorString()));
        json = file.readAll();
    }

    // Everything checked before anything changes.
    const BookJson::Import import = group ? BookJson::parseGroup(json, *group) : BookJson::parseBook(json);
    if (!import.problem.isEmpty())
        return fail(BadUsage, QStringLiteral("%1 book import: %2; nothing was changed").arg(kProgram, import.problem));
    if (!lockSettings() || !loadSettings())
        return SettingsProblem;

    QStringList book = m_prefs->groupMessages();
    if (group) {
        const QString keptName = decodeGroupRecord(book.value(*group - 1)).groupName;
        book[*group - 1] = BookJson::recordOf(import.groups.first(), keptName);
    } else {
        for (int g = 0; g < BookRules::kGroupCount; ++g)
            book[g] = BookJson::recordOf(import.groups.at(g), QString());
    }
    return saveSettings(book) ? Done : SettingsProblem;
}

} // namespace CommandLine

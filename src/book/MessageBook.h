#pragma once

#include "book/GroupRecord.h"

#include <QString>
#include <QStringList>

#include <array>

// The message book: ten group records, the group names, the group shown in the editor and
// the snapshots that change detection compares the editor against. No widgets here: the
// editor hands in the texts of its fields.
class MessageBook
{
public:
    MessageBook();

    // The book used when the settings hold none.
    static QStringList defaultBook();
    // A stored list made fit for showing: groups missing from a list shorter than ten take
    // their default records; records beyond the tenth are kept (written back, never shown).
    static QStringList withAllGroups(QStringList records);

    // Every group name taken from its record, and its snapshot with it.
    void takeAllGroupNames();
    // The shown rows as the editor fields now hold them (20 names, 20 texts).
    void snapshotRows(const QStringList &names, const QStringList &texts);
    // The shown group's name snapshot.
    void snapshotCurrentGroupName();
    // The shown group's record rebuilt from its name and the editor rows.
    void commit(const QStringList &names, const QStringList &texts);

    // Whether any group name, or a row of the shown group, differs from its snapshot.
    // Letter case does not count as a difference.
    bool isDirty(const QStringList &names, const QStringList &texts) const;

    // The group names; the shown group's follows its name field as it is typed.
    const QStringList &groupNames() const { return GroupNames; }
    void setGroupName(int group, const QString &name);
    // The group records: the message book proper, what is saved and written to a device.
    const QStringList &groupMessages() const { return GroupMessages; }
    void setGroupMessages(const QStringList &records) { GroupMessages = records; }
    // The group shown in the editor (0-9).
    int currentGroup() const { return m_CurrentGroup; }
    void setCurrentGroup(int group);
    // Each group's name as last taken from the records or saved.
    const QStringList &oldGroupNames() const { return m_OldGroupNames; }

private:
    QStringList GroupNames;
    QStringList GroupMessages;
    quint8 m_CurrentGroup = 0;
    QStringList m_OldGroupNames;
    // Per row of the shown group: [0] the name, [1] the text.
    std::array<std::array<QString, 2>, BookRules::kMessageCount> m_OldCells;
};

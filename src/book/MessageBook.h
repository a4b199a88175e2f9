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

    QStringList GroupNames;
    QStringList GroupMessages;
    quint8 m_CurrentGroup = 0;
    QStringList m_OldGroupNames;
    // Per row of the shown group: [0] the name, [1] the text.
    std::array<std::array<QString, 2>, BookRules::kMessageCount> m_OldCells;
};

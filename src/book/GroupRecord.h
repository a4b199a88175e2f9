#pragma once

#include "book/BookRules.h"

#include <QString>
#include <QStringList>

// A group of the message book and its one-string form, the group record:
//   group name "[" then, for each of the twenty messages, name "[" text "]".
// The brackets have no escape; the editor keeps them out of what the user types.
struct GroupRecord
{
    QString groupName;
    QStringList names; // always BookRules::kMessageCount entries
    QStringList texts; // always BookRules::kMessageCount entries
};

// The record for a group: all twenty messages, empty ones as "[]". Nothing is escaped or
// trimmed. Missing names or texts (lists shorter than twenty) count as empty.
QString encodeGroupRecord(const QString &groupName, const QStringList &names, const QStringList &texts);

// Takes a record apart. Lenient: missing messages are empty, text after the twentieth "]"
// is ignored, and a record without "[" is its own group name and the name of message 1.
GroupRecord decodeGroupRecord(const QString &record);

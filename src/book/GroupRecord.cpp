/*
 * Converts a group to and from its one-string record, with "[" ending each name and "]" ending
 * each text.
 */
#include "book/GroupRecord.h"

QString encodeGroupRecord(const QString &groupName, const QStringList &names, const QStringList &texts)
{
    QString record = groupName;
    record += QLatin1Char('[');
    // Always writes twenty messages. Name "G" with names ["A"] and texts ["x"] gives "G[A[x]"
    // followed by nineteen "[]".
    for (int r = 0; r < BookRules::kMessageCount; ++r) {
        record += names.value(r);
        record += QLatin1Char('[');
        record += texts.value(r);
        record += QLatin1Char(']');
    }
    return record;
}

GroupRecord decodeGroupRecord(const QString &record)
{
    GroupRecord group;
    const qsizetype open = record.indexOf(QLatin1Char('['));
    // Without "[", the whole record is both the group name and the body, so it also becomes
    // message 1's name.
    group.groupName = open < 0 ? record : record.left(open);
    const QString body = open < 0 ? record : record.mid(open + 1);

    // Body "A[x][]" splits into "A[x", "[" and "": names "A" and "", texts "x" and "", and every
    // later message empty.
    const QStringList fields = body.split(QLatin1Char(']'));
    for (int k = 0; k < BookRules::kMessageCount; ++k) {
        const QString field = fields.value(k);
        const qsizetype first = field.indexOf(QLatin1Char('['));
        if (first < 0) {
            group.names.append(field);
            group.texts.append(QString());
            continue;
        }
        group.names.append(field.left(first));
        // A second "[" in a field ends the text; what follows is dropped.
        const qsizetype second = field.indexOf(QLatin1Char('['), first + 1);
        group.texts.append(second < 0 ? field.mid(first + 1) : field.mid(first + 1, second - first - 1));
    }
    return group;
}

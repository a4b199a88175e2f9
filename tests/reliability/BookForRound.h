#pragma once

#include "book/GroupRecord.h"

#include <QStringList>

// A message book whose every record names its round: "R<round>[M01[round <round> ...", every
// field at its longest. The saver writes it and the durability test recognises it.
inline QStringList bookForRound(qint64 round)
{
    QStringList book;
    for (int g = 0; g < BookRules::kGroupCount; ++g) {
        QStringList names, texts;
        for (int m = 0; m < BookRules::kMessageCount; ++m) {
            names << QStringLiteral("M%1").arg(m + 1, 2, 10, QLatin1Char('0'));
            texts << QStringLiteral("round %1 group %2 message %3 ")
                         .arg(round)
                         .arg(g + 1)
                         .arg(m + 1)
                         .leftJustified(70, u'.');
        }
        book << encodeGroupRecord(QStringLiteral("R%1").arg(round), names, texts);
    }
    return book;
}

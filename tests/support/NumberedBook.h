#pragma once

#include "book/GroupRecord.h"

#include <QStringList>

// A stored book whose every group can be told apart: "Group N", message 1 "N<n>" / "text of
// group N", message 20 "last N", the rest empty.
inline QStringList numberedBook()
{
    QStringList book;
    for (int g = 1; g <= 10; ++g) {
        QStringList names(20, QString());
        QStringList texts(20, QString());
        names[0] = QStringLiteral("N%1").arg(g);
        texts[0] = QStringLiteral("text of group %1").arg(g);
        texts[19] = QStringLiteral("last %1").arg(g);
        book << encodeGroupRecord(QStringLiteral("Group %1").arg(g), names, texts);
    }
    return book;
}

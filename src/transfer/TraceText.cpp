/*
 * Formats trace text: escaped() walks code points, not UTF-16 units, so a surrogate pair becomes
 * one escape, e.g. U+1F600 gives "<0x1F600>".
 */
#include "transfer/TraceText.h"

#include <QList>

namespace TraceText {

QString Hex2(qint32 n)
{
    // The unsigned cast keeps a negative number from printing a minus sign.
    return QString::number(static_cast<quint32>(n), 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const QList<uint> codes = text.toUcs4();
    for (uint c : codes) {
        if (c < 32 || c > 126)
            out += QStringLiteral("<0x") + Hex2(static_cast<qint32>(c)) + QLatin1Char('>');
        else
            out += QChar(c);
    }
    return out;
}

} // namespace TraceText

#pragma once

#include <QString>

// Texts of the protocol trace.
namespace TraceText {

// The number in hexadecimal with capital digits, at least two digits: 5 -> "05", 200 -> "C8".
QString Hex2(qint32 n);

// Every character below 32 or above 126 written as "<0x" + Hex2(code) + ">", the rest as is.
// Codes are Unicode code points, so a character beyond 255 gives more than two digits.
QString escaped(const QString &text);

} // namespace TraceText

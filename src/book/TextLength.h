#pragma once

#include <QString>

// Lengths the user sees: Unicode characters, so that a character outside the Basic
// Multilingual Plane (a surrogate pair in QString) counts once and is never split.
namespace TextLength {

// Number of Unicode characters in text.
qsizetype chars(const QString &text);

// The first count characters of text (all of it when it is shorter; empty for count <= 0).
QString leftChars(const QString &text, qsizetype count);

}

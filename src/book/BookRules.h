#pragma once

#include <QChar>
#include <QString>

// The message book's rules in one place: how many groups and messages there are, how long
// names and texts may be, the row budget, and the characters a record cannot hold. The
// window's editor applies them while the user types; the command line checks an import
// against them, with the same functions.
namespace BookRules {

constexpr int kGroupCount = 10;
constexpr int kMessageCount = 20;

constexpr int kGroupNameMaxChars = 12;
constexpr int kMessageTextMaxChars = 80;
// Message 1 has room for a longer name than the others.
constexpr int messageNameMaxChars(int row)
{
    return row == 0 ? 10 : 8;
}

// Characters left in a message row: 80 when the name is empty, 79 when it is not, minus the
// characters of the name and the text. Negative when the row is over its budget.
qsizetype rowCharsLeft(const QString &name, const QString &text);

// "[" and "]" delimit the group record and have no escape.
constexpr bool isDelimiter(QChar c)
{
    return c == QLatin1Char('[') || c == QLatin1Char(']');
}

// The bytes that mark frames and lines on the device's wire: a message frame's start (0x02), a
// group name frame's start (0x1D), the end of every frame (0x03), and the line feed between
// the lines of a read. A name or text that held one would cut its frame; a read never
// delivers one inside a field.
constexpr bool isWireDelimiter(QChar c)
{
    return c == QChar(0x02) || c == QChar(0x03) || c == QChar(0x1D) || c == QChar(0x0A);
}

// What the book may hold of a name or text: everything but the record's delimiters and the
// wire's. Every other character a read can bring (a tab, a bell, a framing error's NUL) is
// kept as it came.
constexpr bool isKeptInBook(QChar c)
{
    return !isDelimiter(c) && !isWireDelimiter(c);
}

// text without the characters the book does not keep.
QString keptText(QString text);

// A message row as the book keeps it, from a read or a record: what it may not hold left
// out, then the row cut to its budget (the text first, then the name).
struct KeptRow
{
    QString name;
    QString text;
    bool nameCut = false; // the budget cut the name
    bool textCut = false; // the budget cut the text
};
KeptRow keptRow(const QString &name, const QString &text);

// Each check gives the rule a value breaks, as a phrase for a message ("the name is longer
// than 8 characters"), or an empty text when the value keeps every rule.
// Group names: at most 12 characters, no "[" (a "]" does the record no harm), no wire
// delimiter.
QString groupNameProblem(const QString &name);
// Message names (row 0 to 19): at most messageNameMaxChars(row) characters, nothing the book
// does not keep.
QString messageNameProblem(int row, const QString &name);
// Message texts: at most 80 characters, nothing the book does not keep.
QString messageTextProblem(const QString &text);
// Name and text of a row together within the row budget.
QString rowProblem(const QString &name, const QString &text);

} // namespace BookRules

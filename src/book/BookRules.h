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

// Each check gives the rule a value breaks, as a phrase for a message ("the name is longer
// than 8 characters"), or an empty text when the value keeps every rule.
// Group names: at most 12 characters, no "[" (a "]" does the record no harm).
QString groupNameProblem(const QString &name);
// Message names (row 0 to 19): at most messageNameMaxChars(row) characters, no delimiter.
QString messageNameProblem(int row, const QString &name);
// Message texts: at most 80 characters, no delimiter.
QString messageTextProblem(const QString &text);
// Name and text of a row together within the row budget.
QString rowProblem(const QString &name, const QString &text);

} // namespace BookRules

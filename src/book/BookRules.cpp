#include "book/BookRules.h"

#include "book/TextLength.h"

namespace BookRules {

namespace {
bool holdsDelimiter(const QString &text)
{
    for (QChar c : text) {
        if (isDelimiter(c))
            return true;
    }
    return false;
}
}

qsizetype rowCharsLeft(const QString &name, const QString &text)
{
    const qsizetype limit = name.isEmpty() ? 80 : 79;
    return limit - TextLength::chars(name) - TextLength::chars(text);
}

QString groupNameProblem(const QString &name)
{
    if (TextLength::chars(name) > kGroupNameMaxChars)
        return QStringLiteral("the group name is longer than %1 characters").arg(kGroupNameMaxChars);
    if (name.contains(QLatin1Char('[')))
        return QStringLiteral("the group name holds \"[\"");
    return {};
}

QString messageNameProblem(int row, const QString &name)
{
    if (TextLength::chars(name) > messageNameMaxChars(row))
        return QStringLiteral("the name is longer than %1 characters").arg(messageNameMaxChars(row));
    if (holdsDelimiter(name))
        return QStringLiteral("the name holds \"[\" or \"]\"");
    return {};
}

QString messageTextProblem(const QString &text)
{
    if (TextLength::chars(text) > kMessageTextMaxChars)
        return QStringLiteral("the text is longer than %1 characters").arg(kMessageTextMaxChars);
    if (holdsDelimiter(text))
        return QStringLiteral("the text holds \"[\" or \"]\"");
    return {};
}

QString rowProblem(const QString &name, const QString &text)
{
    if (rowCharsLeft(name, text) >= 0)
        return {};
    return name.isEmpty() ? QStringLiteral("the text is longer than 80 characters")
                          : QStringLiteral("name and text together are longer than 79 characters");
}

} // namespace BookRules

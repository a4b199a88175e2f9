/*
 * Applies the message book's rules to names and texts. keptText strips characters the book cannot
 * hold, and keptRow then cuts a row to its budget. The *Problem checks return a phrase naming the
 * first broken rule, or an empty string when none is broken.
 */
#include "book/BookRules.h"

#include "book/TextLength.h"

namespace BookRules {

namespace {
// "U+0003": a character as the message names it.
QString codeOf(QChar c)
{
    // 0x1D gives "1d", then "1D", then "001D", so "U+001D".
    return QStringLiteral("U+%1").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

// The problem of the first character of text that the book does not keep; empty when none.
// what: "the name", "the text".
QString keptProblem(const QString &text, const QString &what)
{
    // The first offending character decides. Brackets are reported before wire bytes.
    for (QChar c : text) {
        if (isDelimiter(c))
            return QStringLiteral("%1 holds \"[\" or \"]\"").arg(what);
        if (isWireDelimiter(c))
            return QStringLiteral("%1 holds %2, which marks frames or lines on the wire").arg(what, codeOf(c));
    }
    return {};
}
}

QString keptText(QString field)
{
    field.removeIf([](QChar c) { return !isKeptInBook(c); });
    return field;
}

KeptRow keptRow(const QString &givenName, const QString &givenText)
{
    const QString name = keptText(givenName);
    const QString text = keptText(givenText);
    // A negative left shortens the field by that many characters, counted as TextLength does; zero
    // or more keeps it whole.
    const auto cut = [](const QString &field, qsizetype left) {
        return left < 0 ? TextLength::leftChars(field, TextLength::chars(field) + left) : field;
    };
    // Text is cut first against the full name, then the name is judged against the cut text. For
    // name 10 and text 75: 79-85 = -6, so text becomes 69; the name then has 79-10-69 = 0 left and
    // stays whole.
    const qsizetype textLeft = rowCharsLeft(name, text);
    KeptRow row;
    row.text = cut(text, textLeft);
    const qsizetype nameLeft = rowCharsLeft(name, row.text);
    row.name = cut(name, nameLeft);
    // Each flag comes from its own budget; the name is cut only when it alone exceeds the row.
    row.nameCut = nameLeft < 0;
    row.textCut = textLeft < 0;
    return row;
}

qsizetype rowCharsLeft(const QString &name, const QString &text)
{
    // Name "Hi" with 77 characters of text: 79-2-77 = 0 left.
    const qsizetype limit = name.isEmpty() ? 80 : 79;
    return limit - TextLength::chars(name) - TextLength::chars(text);
}

QString groupNameProblem(const QString &name)
{
    if (TextLength::chars(name) > kGroupNameMaxChars)
        return QStringLiteral("the group name is longer than %1 characters").arg(kGroupNameMaxChars);
    if (name.contains(QLatin1Char('[')))
        return QStringLiteral("the group name holds \"[\"");
    for (QChar c : name) {
        if (isWireDelimiter(c))
            return QStringLiteral("the group name holds %1, which marks frames or lines on the wire").arg(codeOf(c));
    }
    return {};
}

QString messageNameProblem(int row, const QString &name)
{
    // Length is checked before characters, so an overlong name holding "[" reports its length.
    if (TextLength::chars(name) > messageNameMaxChars(row))
        return QStringLiteral("the name is longer than %1 characters").arg(messageNameMaxChars(row));
    return keptProblem(name, QStringLiteral("the name"));
}

QString messageTextProblem(const QString &text)
{
    if (TextLength::chars(text) > kMessageTextMaxChars)
        return QStringLiteral("the text is longer than %1 characters").arg(kMessageTextMaxChars);
    return keptProblem(text, QStringLiteral("the text"));
}

QString rowProblem(const QString &name, const QString &text)
{
    if (rowCharsLeft(name, text) >= 0)
        return {};
    // The phrase matches the limit rowCharsLeft used, 80 or 79.
    return name.isEmpty() ? QStringLiteral("the text is longer than 80 characters")
                          : QStringLiteral("name and text together are longer than 79 characters");
}

} // namespace BookRules

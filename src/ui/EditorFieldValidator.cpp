#include "ui/EditorFieldValidator.h"

#include "book/BookRules.h"
#include "book/TextLength.h"

#include <QLineEdit>

EditorFieldValidator::EditorFieldValidator(QLineEdit *field, int maxChars)
    : QValidator(field), m_maxChars(maxChars), m_accepted(field->text())
{
    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { m_accepted = text; });
}

void EditorFieldValidator::setProgramText(QLineEdit *field, const QString &text)
{
    auto *validator = qobject_cast<EditorFieldValidator *>(const_cast<QValidator *>(field->validator()));
    if (!validator) {
        field->setText(text);
        return;
    }
    // Restores the flag on the way out, even when a handler of the change sets text itself.
    const bool wasProgramText = validator->m_programText;
    validator->m_programText = true;
    field->setText(text);
    validator->m_programText = wasProgramText;
}

QValidator::State EditorFieldValidator::validate(QString &input, int &pos) const
{
    const QString &before = m_accepted;
    if (m_programText || input == before)
        return Acceptable;

    // The edit replaced the middle of the old text: find what stayed at both ends, never
    // splitting a surrogate pair.
    const qsizetype common = qMin(input.size(), before.size());
    qsizetype head = 0;
    while (head < common && input.at(head) == before.at(head))
        ++head;
    if (head > 0 && input.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail = 0;
    while (tail < common - head && input.at(input.size() - 1 - tail) == before.at(before.size() - 1 - tail))
        ++tail;
    if (tail > 0 && input.at(input.size() - tail).isLowSurrogate())
        --tail;

    const QString inserted = input.mid(head, input.size() - head - tail);
    if (inserted.isEmpty())
        return Acceptable; // deleting is always allowed

    QString kept = inserted;
    kept.removeIf([](QChar c) { return !BookRules::isKeptInBook(c); });
    const QString prefix = input.left(head);
    const QString suffix = input.right(tail);
    if (m_maxChars > 0)
        kept = TextLength::leftChars(kept, m_maxChars - TextLength::chars(prefix) - TextLength::chars(suffix));

    if (kept == inserted)
        return Acceptable;
    // Nothing of the insertion may stay: refuse the whole edit, so that a selection it
    // would have replaced is not lost either.
    if (kept.isEmpty())
        return Invalid;
    input = prefix + kept + suffix;
    pos = int(head + kept.size());
    return Acceptable;
}

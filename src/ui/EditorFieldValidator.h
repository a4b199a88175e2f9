#pragma once

#include <QValidator>

class QLineEdit;

// What the user may type or paste into an editor field: never "[" or "]" (the group record
// has no escape for them), and no more than maxChars Unicode characters. Only the user's own
// insertion is checked: text the program put there (from the settings or the device) is left
// alone, even when it is longer or holds brackets, and can still be edited and shortened.
// An insertion that does not fit is cut to the room left, as a length limit would; brackets
// in it are dropped; one that leaves nothing is refused quietly.
// QLineEdit validates setText() too, so the program puts text in with setProgramText().
class EditorFieldValidator : public QValidator
{
    Q_OBJECT
public:
    // maxChars <= 0: no length limit.
    EditorFieldValidator(QLineEdit *field, int maxChars);

    State validate(QString &input, int &pos) const override;

    int maxChars() const { return m_maxChars; }

    // Sets the field's text as the program's own: not checked, not cut.
    static void setProgramText(QLineEdit *field, const QString &text);

private:
    int m_maxChars;
    bool m_programText = false;
    QString m_accepted; // the field's text as it last stood
};

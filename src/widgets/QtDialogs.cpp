#include "widgets/QtDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

QString QtDialogs::saveCaption()
{
    return QStringLiteral("Save");
}

QString QtDialogs::dontSaveCaption()
{
    return QStringLiteral("Don't Save");
}

QString QtDialogs::saveExplanation()
{
    // The trailing blank is part of the text.
    return QStringLiteral("If you don't save, your changes will be lost. ");
}

Dialogs::SaveAnswer QtDialogs::askSave(const QString &question)
{
    QMessageBox box(m_parent);
    box.setIcon(QMessageBox::Critical);
    box.setText(question);
    box.setInformativeText(saveExplanation());
    QPushButton *save = box.addButton(saveCaption(), QMessageBox::AcceptRole);
    QPushButton *dontSave = box.addButton(dontSaveCaption(), QMessageBox::DestructiveRole);
    // The platform's own cancel button, with its usual caption and Escape.
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();

    // Anything but an explicit Save or Don't Save (Escape, the box closed by the system)
    // keeps the user's edits untouched.
    const QAbstractButton *clicked = box.clickedButton();
    if (clicked == save)
        return SaveAnswer::Save;
    if (clicked == dontSave)
        return SaveAnswer::DontSave;
    return SaveAnswer::Cancel;
}

void QtDialogs::message(const QString &text, const QString &detail)
{
    QMessageBox box(m_parent);
    box.setIcon(QMessageBox::NoIcon);
    box.setText(text);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void QtDialogs::beep()
{
    QApplication::beep();
}

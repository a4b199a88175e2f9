#pragma once

#include "widgets/WindowDialogs.h"

#include <QPointer>
#include <QWidget>

// The real dialogs: modal QMessageBoxes over the parent window, and the system beep.
class QtDialogs : public WindowDialogs
{
public:
    // Caption of the save question's default button; the tests look the buttons up by it.
    static QString saveCaption();
    static QString dontSaveCaption();
    static QString saveExplanation();

    void setParentWindow(QWidget *window) override { m_parent = window; }
    QWidget *parentWindow() const { return m_parent; }

    SaveAnswer askSave(const QString &question) override;
    void message(const QString &text, const QString &detail = {}) override;
    void beep() override;

private:
    QPointer<QWidget> m_parent;
};

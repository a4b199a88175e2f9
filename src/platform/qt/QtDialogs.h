#pragma once

#include "platform/Dialogs.h"

// The real dialogs: modal QMessageBoxes and the system beep.
class QtDialogs : public Dialogs
{
public:
    // Caption of the save question's default button; the tests look the buttons up by it.
    static QString saveCaption();
    static QString dontSaveCaption();
    static QString saveExplanation();

    SaveAnswer askSave(QWidget *parent, const QString &question) override;
    void message(QWidget *parent, const QString &text, const QString &detail = {}) override;
    void beep() override;
};

#pragma once

#include <QString>

class QWidget;

// Everything that asks or tells the user through a modal box, and the beep.
class Dialogs
{
public:
    enum class SaveAnswer { Save, DontSave, Cancel };

    virtual ~Dialogs() = default;

    // The save question: stop icon, the question, the explanation
    // "If you don't save, your changes will be lost. ", buttons "Save" (default),
    // "Don't Save" and the platform's cancel button.
    virtual SaveAnswer askSave(QWidget *parent, const QString &question) = 0;
    // A plain modal message box; detail, when not empty, is shown as its informative text.
    virtual void message(QWidget *parent, const QString &text, const QString &detail = {}) = 0;
    virtual void beep() = 0;
};

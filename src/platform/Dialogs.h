#pragma once

#include <QString>

// Everything that asks or tells the user, and the beep. The engine asks through this and
// knows nothing of windows: the window's implementation puts its boxes over the main window,
// the command line's writes to the terminal.
class Dialogs
{
public:
    enum class SaveAnswer { Save, DontSave, Cancel };

    virtual ~Dialogs() = default;

    // The save question: stop icon, the question, the explanation
    // "If you don't save, your changes will be lost. ", buttons "Save" (default),
    // "Don't Save" and the platform's cancel button.
    virtual SaveAnswer askSave(const QString &question) = 0;
    // A plain message; detail, when not empty, is shown as its informative text.
    virtual void message(const QString &text, const QString &detail = {}) = 0;
    virtual void beep() = 0;
};

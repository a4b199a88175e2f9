#pragma once

#include "book/BookRules.h"

#include <QObject>

#include <array>

class GroupEditor;
class QLabel;
class QLineEdit;
class QPushButton;

// The group editor's controls bound to the editor: every change of a field goes to its
// handler, and what the editor shows (field texts, counters, captions, the default button,
// the Save button's state, the focus) goes to the controls.
class GroupEditorControls : public QObject
{
    Q_OBJECT
public:
    // The controls, owned by the main window.
    struct Controls
    {
        std::array<QPushButton *, BookRules::kGroupCount> groupButtons{};
        QLineEdit *groupName = nullptr;
        std::array<QLineEdit *, BookRules::kMessageCount> messageNames{};
        std::array<QLineEdit *, BookRules::kMessageCount> messages{};
        std::array<QLabel *, BookRules::kMessageCount> counters{};
        QPushButton *saveButton = nullptr;
        QLineEdit *dummyField = nullptr;
    };

    GroupEditorControls(GroupEditor &editor, const Controls &controls, QObject *parent = nullptr);

    // A group name as a button caption ("&" is shown, not taken as an access letter).
    static QString captionFor(const QString &groupName);

private:
    void markDefault(int group);

    Controls m_controls;
};

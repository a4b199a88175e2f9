#pragma once

#include <QObject>

class QAbstractButton;
class QLabel;
class QTimer;
class QWidget;
class Transaction;

// A transfer's signals bound to the main window's controls: the busy wheel, the status field
// and its timer, the keyboard focus, the Read and Write buttons.
class TransferControls : public QObject
{
    Q_OBJECT
public:
    struct Controls
    {
        QLabel *statusField = nullptr;    // StatusField
        QWidget *progressWheel = nullptr; // ProgressWheel1
        QWidget *dummyField = nullptr;    // DummyField, takes the focus from the editing fields
        QWidget *readButton = nullptr;
        QWidget *writeButton = nullptr;
        QTimer *statusTimer = nullptr; // StatusTimer, hides the status field
    };

    TransferControls(Transaction &transaction, const Controls &controls, QObject *parent = nullptr);

private:
    Controls m_controls;
};

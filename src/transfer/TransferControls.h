#pragma once

#include <functional>

class BevelButton;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QTimer;
class QWidget;

// The main window's controls that the read and write transactions drive.
struct TransferControls
{
    QWidget *window = nullptr;        // parent of the message boxes
    QLabel *statusField = nullptr;    // StatusField
    QWidget *progressWheel = nullptr; // ProgressWheel1
    QWidget *dummyField = nullptr;    // DummyField, takes the focus from the editing fields
    QAbstractButton *readButton = nullptr;
    BevelButton *writeButton = nullptr;
    QAbstractButton *saveButton = nullptr;
    QTimer *statusTimer = nullptr; // StatusTimer, hides the status field
    // Lamp and connection text after a probe: the connected text on green when found, else
    // "Connection Failed." on red.
    std::function<void(bool found)> showLink;
    // The port went away and the transfer's own error box has told the user why: the link
    // is not to report the same loss in a box of its own.
    std::function<void()> portLossReported;
};

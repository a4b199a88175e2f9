/*
 * Binds one Transaction's signals to the window's transfer controls; Window1 builds one for its
 * reader and one for its writer, sharing the same widgets and timer. started shows the wheel and
 * status and takes focus from the fields; finished hides the wheel and starts the timer that later
 * hides the status.
 */
#include "ui/TransferControls.h"

#include "transfer/Transaction.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

TransferControls::TransferControls(Transaction &transaction, const Controls &controls, QObject *parent)
    : QObject(parent), m_controls(controls)
{
    connect(&transaction, &Transaction::started, this, [this] {
        m_controls.progressWheel->show();
        // A timer left running by the last transfer must not hide this one's status.
        m_controls.statusTimer->stop();
        m_controls.statusField->show();
        m_controls.dummyField->setFocus();
    });
    connect(&transaction, &Transaction::statusChanged, m_controls.statusField, &QLabel::setText);
    connect(&transaction, &Transaction::transferEnabledChanged, this, [this](bool enabled) {
        m_controls.readButton->setEnabled(enabled);
        m_controls.writeButton->setEnabled(enabled);
    });
    connect(&transaction, &Transaction::finished, this, [this] {
        m_controls.progressWheel->hide();
        m_controls.statusTimer->start();
    });
}

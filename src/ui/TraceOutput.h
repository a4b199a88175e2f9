#pragma once

#include "widgets/TraceWindow.h"

#include <QObject>
#include <QPointer>

class ProtocolTrace;
class QCheckBox;

// The protocol trace on screen: the Trace box switches it on and off, and its entries go to
// the one "Trace Output" window, created on first need and shown at once. Once the user
// closes the window, the next entry starts a fresh one.
class TraceOutput : public QObject
{
    Q_OBJECT
public:
    TraceOutput(ProtocolTrace &trace, QCheckBox *traceBox, QObject *parent = nullptr);
    // The window goes with the trace (it has no parent of its own, so it can outlive a
    // closed main window, but not the program's last word on it).
    ~TraceOutput() override;

    // The open trace window, or null.
    TraceWindow *window() const { return m_window; }

private:
    TraceWindow *take();

    QPointer<TraceWindow> m_window;
};

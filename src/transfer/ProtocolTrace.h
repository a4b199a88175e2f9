#pragma once

#include "widgets/TraceWindow.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QCheckBox;

// The protocol trace as the transfers write it: entries go to the one "Trace Output" window,
// and only while the Trace box is ticked at the moment of writing. The window is created on
// first need and shown at once; once the user closes it, the next entry starts a fresh one.
class ProtocolTrace : public QObject
{
    Q_OBJECT
public:
    explicit ProtocolTrace(QCheckBox *traceBox, QObject *parent = nullptr);
    // The window goes with the trace (it has no parent of its own, so it can outlive a
    // closed main window, but not the program's last word on it).
    ~ProtocolTrace() override;

    // Whether entries are written now.
    bool isOn() const;
    // When on: the trace window shown, created if there is none.
    void show();
    // When on: text and a line end appended to the window; scroll brings the last line into view.
    void add(const QString &entry, bool scroll = false);

    // The open trace window, or null.
    TraceWindow *window() const { return m_window; }

private:
    TraceWindow *take();

    QCheckBox *m_box;
    QPointer<TraceWindow> m_window;
};

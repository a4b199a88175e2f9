#include "ui/TraceOutput.h"

#include "transfer/ProtocolTrace.h"

#include <QCheckBox>

TraceOutput::TraceOutput(ProtocolTrace &trace, QCheckBox *traceBox, QObject *parent) : QObject(parent)
{
    trace.setOn(traceBox->isChecked());
    connect(traceBox, &QCheckBox::toggled, &trace, &ProtocolTrace::setOn);
    connect(&trace, &ProtocolTrace::shown, this, [this] { take()->show(); });
    connect(&trace, &ProtocolTrace::entryAdded, this, [this](const QString &entry, bool scroll) {
        TraceWindow *w = take();
        w->addEntry(entry);
        if (scroll)
            w->scrollToEnd();
    });
}

TraceOutput::~TraceOutput()
{
    delete m_window.data();
}

TraceWindow *TraceOutput::take()
{
    // A closed window is on its way out (deleted from the event loop): the next entry starts
    // a fresh one.
    if (!m_window || !m_window->isVisible()) {
        // No parent: like any document window it stays open when the main window closes.
        m_window = new TraceWindow;
        m_window->show();
    }
    return m_window;
}

#include "transfer/ProtocolTrace.h"

#include "widgets/TraceWindow.h"

#include <QCheckBox>

ProtocolTrace::ProtocolTrace(QCheckBox *traceBox, QObject *parent) : QObject(parent), m_box(traceBox) {}

ProtocolTrace::~ProtocolTrace()
{
    delete m_window.data();
}

bool ProtocolTrace::isOn() const
{
    return m_box && m_box->isChecked();
}

TraceWindow *ProtocolTrace::take()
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

void ProtocolTrace::show()
{
    if (!isOn())
        return;
    take()->show();
}

void ProtocolTrace::add(const QString &entry, bool scroll)
{
    if (!isOn())
        return;
    TraceWindow *w = take();
    w->addEntry(entry);
    if (scroll)
        w->scrollToEnd();
}

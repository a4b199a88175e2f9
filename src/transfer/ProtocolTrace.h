#pragma once

#include <QObject>
#include <QString>

// The protocol trace as the transfers write it: while it is on (the window's Trace box, the
// command line's --trace), each entry is told to whoever shows the trace; when it is off at
// the moment of writing, the entry is not written at all.
class ProtocolTrace : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether entries are written now.
    bool isOn() const { return m_on; }
    void setOn(bool on) { m_on = on; }
    // When on: the trace is to be shown (the window opens its trace window).
    void show();
    // When on: an entry; scroll brings the last line into view.
    void add(const QString &entry, bool scroll = false);

signals:
    void shown();
    void entryAdded(const QString &entry, bool scroll);

private:
    bool m_on = false;
};

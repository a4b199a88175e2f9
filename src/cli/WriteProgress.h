#pragma once

#include <QObject>
#include <QString>

class QTextStream;

// The write's progress on the error output: a bar redrawn in place on a terminal, plain lines
// (one a group written) elsewhere, so that a log stays readable.
class WriteProgress : public QObject
{
    Q_OBJECT
public:
    WriteProgress(QTextStream &err, bool terminal, QObject *parent = nullptr);

    void progressed(int commandsDone, int commandsTotal);
    void groupWritten(int group);
    // The write has ended: the bar's line is closed.
    void end();

    // "[#####.....] 5/21", the bar as it is drawn.
    static QString bar(int commandsDone, int commandsTotal);
    // "Group 1 written (21 of 21 commands)", the line a group written off a terminal.
    static QString groupLine(int group, int commandsDone, int commandsTotal);

private:
    QTextStream &m_err;
    bool m_terminal;
    bool m_barShown = false;
    int m_done = 0;
    int m_total = 0;
};

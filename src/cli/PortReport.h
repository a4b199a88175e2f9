#pragma once

#include "platform/Dialogs.h"

#include <QString>

// Where a device command on one port tells what happens: its results, its messages (the
// boxes the window would show, and the command's own), the protocol trace and the write's
// progress. Alone, that is the terminal as it is; beside other ports, each port's lines are
// carried to the main thread and told with the port's name before them.
class PortReport
{
public:
    virtual ~PortReport() = default;

    // A line of the results (the standard output).
    virtual void result(const QString &line) = 0;
    // A message for the error output; it may run over several lines.
    virtual void message(const QString &text) = 0;
    // A trace entry; it may run over several lines.
    virtual void trace(const QString &entry) = 0;
    // The write's progress: commands acknowledged of all it sends, and each group written whole.
    virtual void progressed(int commandsDone, int commandsTotal) = 0;
    virtual void groupWritten(int group) = 0;
    // The write has ended: a bar drawn in place is closed before anything else is told.
    virtual void progressEnded() = 0;
};

// The device's boxes, as messages of the report: there is nobody to ask, and nothing here is
// ever edited, so the save question (asked only about unsaved edits) does not come up.
class ReportDialogs : public Dialogs
{
public:
    explicit ReportDialogs(PortReport &report) : m_report(report) {}

    SaveAnswer askSave(const QString &) override { return SaveAnswer::Cancel; }
    void message(const QString &text, const QString &detail) override
    {
        m_report.message(detail.isEmpty() ? text : text + QLatin1Char('\n') + detail);
    }
    void beep() override {}

private:
    PortReport &m_report;
};

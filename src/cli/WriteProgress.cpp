/*
 * Shows a write's progress on the error output. On a terminal, progressed() redraws one bar in
 * place after a carriage return and end() closes its line; elsewhere, progressed() only keeps the
 * counts that groupWritten() prints.
 */
#include "cli/WriteProgress.h"

#include <QTextStream>

namespace {
constexpr int kBarWidth = 30;
}

WriteProgress::WriteProgress(QTextStream &err, bool terminal, QObject *parent)
    : QObject(parent), m_err(err), m_terminal(terminal)
{
}

void WriteProgress::progressed(int commandsDone, int commandsTotal)
{
    // Kept even off a terminal, for groupWritten()'s line.
    m_done = commandsDone;
    m_total = commandsTotal;
    if (!m_terminal || commandsTotal <= 0)
        return;
    m_err << '\r' << bar(commandsDone, commandsTotal);
    m_err.flush();
    m_barShown = true;
}

void WriteProgress::groupWritten(int group)
{
    if (m_terminal)
        return;
    m_err << groupLine(group, m_done, m_total) << '\n';
    m_err.flush();
}

QString WriteProgress::bar(int commandsDone, int commandsTotal)
{
    // Rounds down: 5 of 21 gives 5*30/21 = 7 '#' and 23 '.'.
    const int filled = commandsTotal > 0 ? commandsDone * kBarWidth / commandsTotal : 0;
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('.'))
        + QStringLiteral("] %1/%2").arg(commandsDone).arg(commandsTotal);
}

QString WriteProgress::groupLine(int group, int commandsDone, int commandsTotal)
{
    // Groups are counted from zero and shown from one.
    return QStringLiteral("Group %1 written (%2 of %3 commands)").arg(group + 1).arg(commandsDone).arg(commandsTotal);
}

void WriteProgress::end()
{
    if (m_barShown)
        m_err << '\n';
    m_barShown = false;
    m_err.flush();
}

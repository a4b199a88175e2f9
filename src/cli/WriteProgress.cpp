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
    m_done = commandsDone;
    m_total = commandsTotal;
    if (!m_terminal || commandsTotal <= 0)
        return;
    const int filled = commandsDone * kBarWidth / commandsTotal;
    m_err << '\r' << '[' << QString(filled, QLatin1Char('#')) << QString(kBarWidth - filled, QLatin1Char('.')) << "] "
          << commandsDone << '/' << commandsTotal;
    m_err.flush();
    m_barShown = true;
}

void WriteProgress::groupWritten(int group)
{
    if (m_terminal)
        return;
    m_err << QStringLiteral("Group %1 written (%2 of %3 commands)\n").arg(group + 1).arg(m_done).arg(m_total);
    m_err.flush();
}

void WriteProgress::end()
{
    if (m_barShown)
        m_err << '\n';
    m_barShown = false;
    m_err.flush();
}

#include "cli/SeveralPorts.h"

#include "cli/Interruption.h"
#include "cli/WriteProgress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

namespace CommandLine {

namespace {
constexpr qsizetype kNameWidth = 24;
// More bars than a terminal is likely to show at once would scroll, and the block could no
// longer be found again: beyond this, plain lines.
constexpr qsizetype kMostBars = 16;

// A port's report, on the port's worker thread: everything told travels to the main thread
// as a queued signal, in the order it was told.
class QueuedReport : public QObject, public PortReport
{
    Q_OBJECT
public:
    explicit QueuedReport(int port) : m_port(port) {}

    void result(const QString &line) override { tell(SeveralPorts::Told::Result, line); }
    void message(const QString &text) override { tell(SeveralPorts::Told::Message, text); }
    void trace(const QString &entry) override { tell(SeveralPorts::Told::Trace, entry); }
    void progressed(int done, int total) override { tell(SeveralPorts::Told::Progress, {}, done, total); }
    void groupWritten(int group) override { tell(SeveralPorts::Told::GroupWritten, {}, group); }
    void progressEnded() override { tell(SeveralPorts::Told::ProgressEnded, {}); }

signals:
    void told(int port, int kind, const QString &text, int a, int b);

private:
    void tell(SeveralPorts::Told kind, const QString &text, int a = 0, int b = 0)
    {
        emit told(m_port, int(kind), text, a, b);
    }

    int m_port;
};
} // namespace

// The write's progress for several ports. On a terminal, a bar a port in a block of lines at
// the bottom, redrawn in place; whatever else is written goes above it. Elsewhere, a plain
// line a group written.
class SeveralProgress
{
public:
    SeveralProgress(QTextStream &err, const QStringList &ports, bool bars)
        : m_err(err), m_ports(ports), m_bars(bars && ports.size() <= kMostBars)
    {
        m_state.resize(ports.size());
    }

    void progressed(int port, int done, int total)
    {
        m_state[port].done = done;
        m_state[port].total = total;
        if (m_bars)
            draw();
    }
    // The port's write has ended, however it ended.
    void ended(int port)
    {
        m_state[port].ended = true;
        if (m_bars && m_started)
            draw();
    }
    void groupWritten(int port, int group)
    {
        if (m_bars)
            return;
        m_err << m_ports.at(port) << ": " << WriteProgress::groupLine(group, m_state[port].done, m_state[port].total)
              << '\n';
        m_err.flush();
    }
    // Takes the block away, for lines to be written where it stood; redraw() puts it back.
    void lift()
    {
        if (m_drawn) {
            m_err << QStringLiteral("\x1b[%1A\r\x1b[J").arg(m_ports.size());
            // Gone before the next line comes, which may come through the other output.
            m_err.flush();
        }
        m_drawn = false;
    }
    void redraw()
    {
        if (m_bars && m_started)
            draw();
    }

private:
    struct State
    {
        int done = 0;
        int total = 0;
        bool ended = false;
    };

    // A port's line of the block: kept short, for a line wider than the terminal would wrap
    // and throw the redrawing out.
    QString line(qsizetype port, qsizetype nameWidth) const
    {
        const State &s = m_state[size_t(port)];
        QString text = m_ports.at(port).left(kNameWidth).leftJustified(nameWidth) + QLatin1Char(' ');
        if (s.total <= 0)
            return text + (s.ended ? QStringLiteral("nothing written") : QStringLiteral("looking for the device"));
        text += WriteProgress::bar(s.done, s.total);
        if (s.ended && s.done < s.total)
            text += QStringLiteral(" stopped");
        return text;
    }

    void draw()
    {
        m_started = true;
        if (m_drawn)
            m_err << QStringLiteral("\x1b[%1A").arg(m_ports.size());
        qsizetype width = 0;
        for (const QString &port : m_ports)
            width = std::max(width, std::min(port.size(), kNameWidth));
        for (qsizetype p = 0; p < m_ports.size(); ++p)
            m_err << '\r' << "\x1b[2K" << line(p, width) << '\n';
        m_err.flush();
        m_drawn = true;
    }

    QTextStream &m_err;
    QStringList m_ports;
    bool m_bars;
    bool m_started = false;
    bool m_drawn = false;
    std::vector<State> m_state;
};

SeveralPorts::SeveralPorts(const QStringList &ports, Context &context, const DeviceOptions &options,
                           bool progressBars, QObject *parent)
    : QObject(parent), m_ports(ports), m_ctx(context), m_options(options),
      m_progress(new SeveralProgress(context.err, ports, progressBars))
{
}

SeveralPorts::~SeveralPorts()
{
    delete m_progress;
}

QList<SeveralPorts::Outcome> SeveralPorts::run(const Job &job)
{
    m_outcomes.clear();
    for (const QString &port : m_ports)
        m_outcomes.append(Outcome{port, Done, {}, {}});

    QEventLoop allEnded;
    qsizetype running = m_ports.size();
    std::vector<std::unique_ptr<QThread>> threads;
    for (int p = 0; p < int(m_ports.size()); ++p) {
        const QString port = m_ports.at(p);
        Outcome *outcome = &m_outcomes[p];
        // Everything the port's device is made of is made, used and destroyed on its thread.
        std::unique_ptr<QThread> thread(QThread::create([this, p, port, outcome, job] {
            QueuedReport report(p);
            connect(&report, &QueuedReport::told, this, &SeveralPorts::told, Qt::QueuedConnection);
            const std::unique_ptr<PortLine> line = m_ctx.newLine(port);
            PortCommand command(line->port(), line->clock(), report, m_options, m_ctx.interruption);
            outcome->code = job(command, port);
            outcome->rows = command.rows();
        }));
        thread->setObjectName(QStringLiteral("port ") + port);
        connect(thread.get(), &QThread::finished, &allEnded, [&running, &allEnded] {
            if (--running == 0)
                allEnded.quit();
        });
        threads.push_back(std::move(thread));
    }
    for (qsizetype p = 0; p < qsizetype(threads.size()); ++p) {
        QThread &thread = *threads[size_t(p)];
        thread.start();
        // A thread the system would not give is a port that failed, not one to wait for.
        if (!thread.isRunning() && !thread.isFinished()) {
            m_outcomes[p].code = PortProblem;
            m_outcomes[p].reason = QStringLiteral("No thread could be started for the port.");
            --running;
        }
    }
    if (running > 0)
        allEnded.exec();
    for (const std::unique_ptr<QThread> &thread : threads)
        thread->wait();
    // What the threads told last is still on its way.
    QCoreApplication::sendPostedEvents(this);

    for (Outcome &outcome : m_outcomes) {
        if (outcome.code == Interrupted)
            outcome.code = Interrupted + (m_ctx.interruption ? m_ctx.interruption->signal() : 0);
        if (outcome.code != Done && outcome.reason.isEmpty())
            outcome.reason = outcome.code >= Interrupted ? QStringLiteral("Interrupted.")
                                                         : QStringLiteral("Failed with exit code %1.").arg(outcome.code);
        if (outcome.code == Done)
            outcome.reason.clear();
    }
    return m_outcomes;
}

void SeveralPorts::writeLines(QTextStream &stream, int port, const QString &text)
{
    const QString prefix = m_ports.at(port) + QStringLiteral(": ");
    for (const QString &line : text.split(QLatin1Char('\n')))
        stream << prefix << line << '\n';
    stream.flush();
}

void SeveralPorts::told(int port, int kind, const QString &text, int a, int b)
{
    switch (Told(kind)) {
    case Told::Result:
        // Above the bars too: the two outputs may be one terminal.
        m_progress->lift();
        writeLines(m_ctx.out, port, text);
        m_progress->redraw();
        break;
    case Told::Message:
        // The first message is what went wrong, should the port fail.
        if (m_outcomes[port].reason.isEmpty())
            m_outcomes[port].reason = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        [[fallthrough]];
    case Told::Trace:
        m_progress->lift();
        writeLines(m_ctx.err, port, text);
        m_progress->redraw();
        break;
    case Told::Progress: m_progress->progressed(port, a, b); break;
    case Told::GroupWritten: m_progress->groupWritten(port, a); break;
    case Told::ProgressEnded: m_progress->ended(port); break;
    }
}

int SeveralPorts::summarise(const QList<Outcome> &outcomes, QTextStream &err)
{
    int code = Done;
    QStringList failed;
    for (const Outcome &outcome : outcomes) {
        code = std::max(code, outcome.code);
        if (outcome.code != Done)
            failed.append(outcome.port + QStringLiteral(": ") + outcome.reason);
    }
    if (!failed.isEmpty()) {
        err << QStringLiteral("%1 of %2 ports failed:\n").arg(failed.size()).arg(outcomes.size());
        for (const QString &line : failed)
            err << line << '\n';
        err.flush();
    }
    return code;
}

} // namespace CommandLine

#include "SeveralPorts.moc"

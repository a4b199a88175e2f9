/*
 * Records each dialog in the log before anything else and lets onShow see it while it is open.
 * Save questions take their answers from the queue in order. The query methods filter the log by
 * kind.
 */
#include "FakeDialogs.h"

#include <QTest>

Dialogs::SaveAnswer FakeDialogs::askSave(const QString &question)
{
    m_log.append({Kind::SaveQuestion, question, {}});
    if (onShow)
        onShow(m_log.last());
    // An empty queue counts as unscripted; qFail only records the failure, so the call still goes
    // on to return Cancel.
    if (m_answers.isEmpty()) {
        ++m_unscripted;
        // Fail the running test, and answer Cancel: the one answer that changes nothing.
        QTest::qFail(qPrintable(QStringLiteral("save question without a scripted answer: \"%1\"").arg(question)),
                     __FILE__, __LINE__);
        return SaveAnswer::Cancel;
    }
    return m_answers.dequeue();
}

void FakeDialogs::message(const QString &text, const QString &detail)
{
    m_log.append({Kind::Message, text, detail});
    if (onShow)
        onShow(m_log.last());
}

void FakeDialogs::beep()
{
    m_log.append({Kind::Beep, {}, {}});
}

QStringList FakeDialogs::questions() const
{
    QStringList out;
    for (const Shown &s : m_log)
        if (s.kind == Kind::SaveQuestion)
            out << s.text;
    return out;
}

QStringList FakeDialogs::messages() const
{
    QStringList out;
    for (const Shown &s : m_log)
        if (s.kind == Kind::Message)
            out << s.text;
    return out;
}

int FakeDialogs::beeps() const
{
    int n = 0;
    for (const Shown &s : m_log)
        n += s.kind == Kind::Beep;
    return n;
}

void FakeDialogs::clear()
{
    // Queued answers go too, so the next step of a test starts with nothing scripted.
    m_answers.clear();
    m_log.clear();
    m_unscripted = 0;
}

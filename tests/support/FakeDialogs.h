#pragma once

#include "widgets/WindowDialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>

#include <functional>

// Scripted dialogs for tests: save questions take their answers from a queue, and every
// question, message and beep is recorded in the order it came.
class FakeDialogs : public WindowDialogs
{
public:
    enum class Kind { SaveQuestion, Message, Beep };
    struct Shown
    {
        Kind kind;
        QString text;   // the question or the message; empty for a beep
        QString detail; // a message's detail; empty otherwise
    };

    // Queues the answer for the next save question.
    void answer(SaveAnswer a) { m_answers.enqueue(a); }
    int pendingAnswers() const { return int(m_answers.size()); }

    SaveAnswer askSave(const QString &question) override;
    void message(const QString &text, const QString &detail = {}) override;
    void setParentWindow(QWidget *) override {}
    void beep() override;

    // Everything shown so far, oldest first.
    const QList<Shown> &log() const { return m_log; }
    QStringList questions() const;
    QStringList messages() const;
    int beeps() const;
    // Questions that came with no answer queued (each one also fails the running test).
    int unscriptedQuestions() const { return m_unscripted; }
    void clear();

    // Runs while a question or message is "on screen", before it returns: lets a test act
    // in the middle of a modal box (a timer tick, a second click...).
    std::function<void(const Shown &)> onShow;

private:
    QQueue<SaveAnswer> m_answers;
    QList<Shown> m_log;
    int m_unscripted = 0;
};

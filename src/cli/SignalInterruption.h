#pragma once

#include "cli/Interruption.h"

class QSocketNotifier;

// SIGINT and SIGTERM as an Interruption. The handler only notes the signal and wakes the event
// loop through a pipe, so the request reaches the command inside whatever wait it is in; a
// second signal ends the program at once, as if nothing handled it.
class SignalInterruption : public Interruption
{
    Q_OBJECT
public:
    using Interruption::Interruption;
    ~SignalInterruption() override;

    void arm() override;

    // Ends the program as signal ends it when nothing handles it (a shell then shows 128 plus
    // its number).
    [[noreturn]] static void endBy(int signal);

private:
    void onNotified();

    QSocketNotifier *m_notifier = nullptr;
};

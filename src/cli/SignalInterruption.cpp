#include "cli/SignalInterruption.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int wakeRead = -1;
int wakeWrite = -1;
volatile std::sig_atomic_t received = 0;

extern "C" void onSignal(int signal)
{
    if (received != 0) {
        // The second one: nothing waits any longer.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    received = signal;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
}
}

SignalInterruption::~SignalInterruption()
{
    if (m_notifier) {
        // Back to the defaults before the pipe goes: a late signal must not write into nothing.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        ::close(wakeRead);
        ::close(wakeWrite);
        wakeRead = wakeWrite = -1;
    }
}

void SignalInterruption::arm()
{
    if (m_notifier)
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // no pipe: the signals keep their default action
    wakeRead = fds[0];
    wakeWrite = fds[1];
    m_notifier = new QSocketNotifier(wakeRead, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalInterruption::onNotified);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void SignalInterruption::onNotified()
{
    unsigned char byte = 0;
    while (::read(wakeRead, &byte, 1) == 1) {
    }
    request(int(received));
}

void SignalInterruption::endBy(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    ::_exit(128 + signal); // only when the signal is blocked
}

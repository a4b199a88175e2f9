#pragma once

#include <QAbstractEventDispatcher>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>

inline long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A step of the start-up reached: its CLOCK_MONOTONIC time, for the breakdown.
inline void mark(const char *step)
{
    std::printf("mark %s %lld\n", step, monotonicNs());
}

// The moment a start-up is over: the first time the event loop is about to block (nothing
// left to do) while window is shown and exposed. Prints the CLOCK_MONOTONIC time of that
// moment in nanoseconds and ends the process at once, so no shut-down work (and no settings
// write) follows.
inline void reportWhenIdle(const QWidget *window)
{
    auto *dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [window] {
        if (!window || !window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed())
            return;
        std::printf("idle %lld\n", monotonicNs());
        // Where the window stands, frame and content, so a caller can tell that stored
        // settings were applied.
        std::printf("at %d %d\nat %d %d\n", window->x(), window->y(), window->geometry().x(), window->geometry().y());
        std::fflush(stdout);
        std::_Exit(0);
    });
}

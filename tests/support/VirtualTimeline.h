#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <map>
#include <mutex>

class FakeClock;

// One virtual time shared by several FakeClocks, each driven by a thread of its own (a device
// on a worker thread, say), so that a test can tell work done side by side from work done one
// after the other: side by side the timeline ends at the slowest member's time, one after the
// other at the sum.
//
// A clock joins when it is made on the timeline, at the present time: the latest time any
// member has reached, or the start the timeline was given when nothing has moved yet. It
// leaves when it is destroyed or asked to (FakeClock::leave()). A clock made after another has
// left starts where that one ended; clocks meant to run side by side must all have joined
// before any of them moves, or the later ones start where the earlier ones already are.
//
// Every move of a member's time goes through the timeline, which lets a member move on from
// its time t only while t is not later than the time of every other member: the earliest
// members go (all of them when several share the earliest time), the others wait for their
// turn. No member runs ahead of a slower one by more than the step it took, and the earliest
// member can always go, so the timeline itself cannot deadlock.
//
// What the members must do for that to hold:
// - Wait only through their clock (sleep, yieldFor, or the simulated port's waits, which
//   advance the clock). A member blocked in anything else, an event loop waiting for a queued
//   signal from another thread, say, does not move, and while it is the earliest every other
//   member waits for it; when that other thread is itself a member waiting for its turn,
//   both wait forever.
// - Leave as soon as they are done. A member that no longer moves, finished but not yet
//   destroyed, holds back every member that would go past its time.
// The timeline must outlive its members.
class VirtualTimeline
{
public:
    explicit VirtualTimeline(qint64 startMs = 0);
    ~VirtualTimeline();
    VirtualTimeline(const VirtualTimeline &) = delete;
    VirtualTimeline &operator=(const VirtualTimeline &) = delete;

    // The latest time any member has reached (at least the start). Any thread.
    qint64 now() const;
    // The clocks on the timeline at the moment. Any thread.
    int memberCount() const;

private:
    friend class FakeClock;
    using Member = quint64;

    // Adds a member at the present time, which it returns in startMs.
    Member join(qint64 &startMs);
    // Blocks until the member may move on from its time, then moves it to toMs (not earlier).
    void move(Member member, qint64 toMs);
    void leave(Member member);

    mutable std::mutex m_mutex;
    std::condition_variable m_turn;   // a member moved on or left
    std::map<Member, qint64> m_times; // each member's time
    qint64 m_now;
    Member m_next = 0;
    int m_waiting = 0; // members blocked in move()
};

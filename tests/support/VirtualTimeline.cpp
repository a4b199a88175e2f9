/*
 * One mutex guards each member's time and the shared present. move() blocks a member on the
 * condition variable until no other member is behind it, then advances that member and the
 * present. leave() drops a member so that those waiting on it can go.
 */
#include "VirtualTimeline.h"

#include <algorithm>

VirtualTimeline::VirtualTimeline(qint64 startMs) : m_now(startMs) {}

VirtualTimeline::~VirtualTimeline()
{
    // A clock still on the timeline would move through freed memory.
    if (!m_times.empty())
        qFatal("VirtualTimeline destroyed with %d clocks still on it", int(m_times.size()));
}

qint64 VirtualTimeline::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

int VirtualTimeline::memberCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_times.size());
}

VirtualTimeline::Member VirtualTimeline::join(qint64 &startMs)
{
    // The newcomer is at the latest time, so it holds no one back.
    std::lock_guard lock(m_mutex);
    const Member member = m_next++;
    m_times.emplace(member, m_now);
    startMs = m_now;
    return member;
}

void VirtualTimeline::move(Member member, qint64 toMs)
{
    std::unique_lock lock(m_mutex);
    const auto self = m_times.find(member);
    Q_ASSERT(self != m_times.end());
    const auto earliest = [&] {
        return std::all_of(m_times.cbegin(), m_times.cend(),
                           [from = self->second](const auto &other) { return other.second >= from; });
    };
    // Example: with members at 10 and 14, the one at 10 goes at once, while the one at 14 waits
    // until the other reaches 14 or leaves.
    if (!earliest()) {
        ++m_waiting;
        m_turn.wait(lock, earliest);
        --m_waiting;
    }
    // max keeps a member's time from going back even when asked to.
    self->second = std::max(self->second, toMs);
    m_now = std::max(m_now, self->second);
    const bool wake = m_waiting > 0;
    // The waiters are woken only when some exist, and only after unlocking, so they can take the
    // mutex at once.
    lock.unlock();
    if (wake)
        m_turn.notify_all();
}

void VirtualTimeline::leave(Member member)
{
    std::unique_lock lock(m_mutex);
    m_times.erase(member);
    const bool wake = m_waiting > 0;
    lock.unlock();
    if (wake)
        m_turn.notify_all();
}

// Several FakeClocks on one VirtualTimeline, each moved by a worker thread of its own: work
// side by side takes the slowest thread's time, work one after the other the sum, and no
// clock gets ahead of a slower one.
#include "FakeClock.h"
#include "VirtualTimeline.h"

#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

namespace {

// The clock's three ways of moving time on.
enum Move { Sleep, Advance, YieldFor };

void step(FakeClock &clock, int move, int ms)
{
    switch (move) {
    case Sleep: clock.sleep(ms); break;
    case Advance: clock.advance(ms); break;
    case YieldFor: clock.yieldFor(ms); break;
    }
}

// Runs work(i) on a worker thread for each i below n, all at once, and waits for them.
void onThreads(int n, const std::function<void(int)> &work)
{
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back(QThread::create(work, i));
        threads.back()->start();
    }
    for (const auto &thread : threads)
        thread->wait();
}

// Each thread's walk: count moves of stepMs, in the given way, for every way.
void addWalks()
{
    QTest::addColumn<int>("move");
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<QList<int>>("counts");
    const char *const names[] = {"sleep", "advance", "yieldFor"};
    for (int move : {Sleep, Advance, YieldFor}) {
        QTest::addRow("%s, two", names[move]) << move << QList<int>{3, 7} << QList<int>{100, 40};
        QTest::addRow("%s, three", names[move]) << move << QList<int>{1, 7, 4} << QList<int>{90, 20, 30};
    }
}

} // namespace

class tst_VirtualTimeline : public QObject
{
    Q_OBJECT

private slots:
    void clocksJoinAtThePresentAndLeave()
    {
        VirtualTimeline timeline(1000);
        FakeClock first(timeline);
        QCOMPARE(first.msecs(), 1000);
        first.sleep(20);
        QCOMPARE(timeline.now(), 1020);
        {
            FakeClock second(timeline);
            QCOMPARE(second.msecs(), 1020);
            QCOMPARE(timeline.memberCount(), 2);
            first.leave();
            QCOMPARE(timeline.memberCount(), 1);
            first.advance(50); // alone now, off the timeline
            QCOMPARE(first.msecs(), 1070);
            QCOMPARE(timeline.now(), 1020);
            second.advance(5);
            QCOMPARE(timeline.now(), 1025);
        }
        QCOMPARE(timeline.memberCount(), 0);
        // The present stays where the last member left it.
        const FakeClock third(timeline);
        QCOMPARE(third.msecs(), 1025);
    }

    // Clocks that all joined before any moved end at the slowest one's time; clocks made
    // one after the other, each when the one before has left, at the sum of the times.
    void sideBySideTakesTheSlowestAndInTurnTheSum_data() { addWalks(); }
    void sideBySideTakesTheSlowestAndInTurnTheSum()
    {
        QFETCH(int, move);
        QFETCH(QList<int>, steps);
        QFETCH(QList<int>, counts);
        const int n = int(steps.size());
        const qint64 start = 500;
        std::vector<qint64> spans(n);
        for (int i = 0; i < n; ++i)
            spans[i] = qint64(steps.at(i)) * counts.at(i);

        for (const bool together : {true, false}) {
            VirtualTimeline timeline(start);
            std::vector<qint64> begins(n);
            std::vector<qint64> ends(n);
            const auto walk = [&](FakeClock &clock, int i) {
                begins[i] = clock.msecs();
                for (int k = 0; k < counts.at(i); ++k)
                    step(clock, move, steps.at(i));
                ends[i] = clock.msecs();
                clock.leave();
            };
            if (together) {
                std::vector<std::unique_ptr<FakeClock>> clocks;
                for (int i = 0; i < n; ++i)
                    clocks.push_back(std::make_unique<FakeClock>(timeline));
                onThreads(n, [&](int i) { walk(*clocks[i], i); });
            } else {
                for (int i = 0; i < n; ++i) {
                    onThreads(1, [&](int) {
                        FakeClock clock(timeline);
                        walk(clock, i);
                    });
                }
            }
            qint64 expectedEnd = start;
            for (int i = 0; i < n; ++i) {
                const qint64 begin = together ? start : expectedEnd;
                QCOMPARE(begins[i], begin);
                QCOMPARE(ends[i], begin + spans[i]);
                expectedEnd = together ? std::max(expectedEnd, ends[i]) : ends[i];
            }
            QCOMPARE(timeline.now(),
                     together ? start + *std::max_element(spans.cbegin(), spans.cend())
                              : start + std::accumulate(spans.cbegin(), spans.cend(), qint64(0)));
            QCOMPARE(timeline.memberCount(), 0);
        }
    }

    // Each thread notes its time after every move. A clock moves on only from a time no
    // later than every other's, so once a thread has noted time t after a step of s, no
    // other thread notes a time before t - s; and the latest time reached is never more
    // than a step beyond the noting thread's own.
    void noClockRunsAheadOfASlowerOne_data() { addWalks(); }
    void noClockRunsAheadOfASlowerOne()
    {
        QFETCH(int, move);
        QFETCH(QList<int>, steps);
        QFETCH(QList<int>, counts);
        const int n = int(steps.size());

        struct Note
        {
            int thread;
            qint64 at;
            qint64 latest; // the timeline's present then
        };
        std::mutex notesMutex;
        std::vector<Note> notes;

        VirtualTimeline timeline;
        std::vector<std::unique_ptr<FakeClock>> clocks;
        for (int i = 0; i < n; ++i)
            clocks.push_back(std::make_unique<FakeClock>(timeline));
        onThreads(n, [&](int i) {
            FakeClock &clock = *clocks[i];
            for (int k = 0; k < counts.at(i); ++k) {
                step(clock, move, steps.at(i));
                const std::lock_guard lock(notesMutex);
                notes.push_back({i, clock.msecs(), timeline.now()});
            }
            clock.leave();
        });

        QCOMPARE(qsizetype(notes.size()), std::accumulate(counts.cbegin(), counts.cend(), qsizetype(0)));
        const auto largestOtherStep = [&](int thread) {
            int largest = 0;
            for (int i = 0; i < n; ++i) {
                if (i != thread)
                    largest = std::max(largest, steps.at(i));
            }
            return largest;
        };
        for (size_t j = 0; j < notes.size(); ++j) {
            const Note &note = notes[j];
            QVERIFY2(note.latest <= note.at + largestOtherStep(note.thread),
                     qPrintable(QStringLiteral("thread %1 at %2 while another was already at %3")
                                    .arg(note.thread)
                                    .arg(note.at)
                                    .arg(note.latest)));
            for (size_t k = j + 1; k < notes.size(); ++k) {
                const Note &later = notes[k];
                QVERIFY2(later.thread == note.thread || later.at >= note.at - steps.at(note.thread),
                         qPrintable(QStringLiteral("thread %1 noted %2 after thread %3 had noted %4")
                                        .arg(later.thread)
                                        .arg(later.at)
                                        .arg(note.thread)
                                        .arg(note.at)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(tst_VirtualTimeline)
#include "tst_virtualtimeline.moc"

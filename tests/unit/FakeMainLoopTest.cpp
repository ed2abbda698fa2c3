/*
 * Drives a main loop whose clock is virtual, so no test waits in real time. Timers and posted
 * callbacks run inside advance and runUntil, and a callback sees the clock at its own due time.
 * The first test fixes the firing order, the second changes timers from within a callback, and the
 * third ends a wait by condition or by deadline.
 */
#include "tests/support/FakeMainLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

using std::chrono::seconds;

TEST(FakeMainLoop, AdvanceFiresDueTimersInOrderAtTheirTimes) {
    FakeMainLoop loop;
    const auto start = loop.now();
    std::vector<std::string> fired;
    auto at = [&](const char* name) {
        return [&, name] {
            fired.push_back(
                std::string(name) + "@" +
                std::to_string(std::chrono::duration_cast<seconds>(loop.now() - start).count()));
        };
    };
    const TimerId every5 = loop.addTimer(5, true, at("every5"));
    loop.addTimer(12, false, at("once12"));
    loop.addTimer(10, false, at("once10"));  // due with every5's second firing, scheduled later
    loop.post(at("posted"));

    loop.advance(15);
    EXPECT_EQ(fired, (std::vector<std::string>{"posted@0", "every5@5", "every5@10", "once10@10",
                                               "once12@12", "every5@15"}));
    EXPECT_EQ(loop.now() - start, seconds(15));
    // The two one-shot timers went away when they fired, which leaves the repeating one.
    EXPECT_EQ(loop.timerCount(), 1u);

    loop.cancelTimer(every5);
    loop.advance(60);
    EXPECT_EQ(fired.size(), 6u);
}

TEST(FakeMainLoop, TimersMayCancelThemselvesAndScheduleOthers) {
    FakeMainLoop loop;
    int ticks = 0;
    bool chainedRan = false;
    TimerId self = 0;
    // The callback captures self by reference because the id is known only after addTimer returns.
    self = loop.addTimer(1, true, [&] {
        if (++ticks == 3) {
            loop.cancelTimer(self);
            loop.addTimer(0.5, false, [&] { chainedRan = true; });
        }
    });
    // Ticks come at 1, 2 and 3 s. The timer added at 3 s is due at 3.5 s, the inclusive end of
    // this advance.
    loop.advance(3.5);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(chainedRan);
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(FakeMainLoop, RunUntilStopsAtTheConditionOrTheDeadline) {
    FakeMainLoop loop;
    const auto start = loop.now();
    bool busy = true;
    loop.addTimer(40, false, [&] { busy = false; });

    loop.runUntil(start + seconds(30), [&] { return !busy; });
    EXPECT_TRUE(busy);
    EXPECT_EQ(loop.now() - start, seconds(30));

    // The new deadline is 60 s, but the timer at 40 s ends the wait.
    loop.runUntil(loop.now() + seconds(30), [&] { return !busy; });
    EXPECT_FALSE(busy);
    EXPECT_EQ(loop.now() - start, seconds(40));  // stopped when the condition came true

    loop.runUntil(loop.now() + seconds(30), [&] { return !busy; });
    EXPECT_EQ(loop.now() - start, seconds(40));  // already true: returns at once
    EXPECT_EQ(loop.runUntilCalls, 3);
}

}  // namespace
}  // namespace zv

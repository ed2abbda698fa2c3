// The GLib main loop behind the MainLoop seam, run for real: timer order and cancellation,
// posting from other threads, the bounded runs the shutdown waits use, and failures inside
// callbacks.
#include "tests/support/LogCapture.h"

#include "core/util/Log.h"
#include "platform/linux/GlibMainLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zv {
namespace {

using namespace std::chrono_literals;

class GlibMainLoopTest : public ::testing::Test {
  protected:
    // Runs the loop until `done` or a generous limit; the limit only keeps a broken test from
    // hanging.
    void runUntilDone(const std::function<bool()>& done) { loop.runUntil(loop.now() + 10s, done); }

    LogCapture log;  // first, so that it sees everything the loop logs
    GlibMainLoop loop;
};

TEST_F(GlibMainLoopTest, OneShotTimersFireOnceInOrderOfTheirDueTime) {
    std::vector<int> fired;
    loop.addTimer(0.060, false, [&] { fired.push_back(60); });
    loop.addTimer(0.020, false, [&] { fired.push_back(20); });
    loop.addTimer(0.040, false, [&] { fired.push_back(40); });
    runUntilDone([&] { return fired.size() == 3; });
    loop.runUntil(loop.now() + 100ms, nullptr);  // nothing fires a second time
    EXPECT_EQ(fired, (std::vector<int>{20, 40, 60}));
    EXPECT_EQ(loop.activeTimers(), 0u);
}

TEST_F(GlibMainLoopTest, RepeatingTimerRunsUntilCancelledEvenFromItsOwnCallback) {
    int ticks = 0;
    TimerId id = 0;
    id = loop.addTimer(0.005, true, [&] {
        if (++ticks == 3)
            loop.cancelTimer(id);
    });
    int cancelledTicks = 0;
    const TimerId cancelled = loop.addTimer(0.005, true, [&] { ++cancelledTicks; });
    loop.cancelTimer(cancelled);
    loop.cancelTimer(cancelled);  // a second cancel, or one of an unknown id, is harmless
    loop.cancelTimer(987654);
    runUntilDone([&] { return ticks >= 3; });
    loop.runUntil(loop.now() + 50ms, nullptr);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(cancelledTicks, 0);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(loop.activeTimers(), 0u);
}

TEST_F(GlibMainLoopTest, WorkPostedFromOtherThreadsRunsOnTheLoopThreadAfterTheCurrentEvent) {
    const auto loopThread = std::this_thread::get_id();
    std::atomic<int> ran{0};
    std::vector<std::thread> threads;
    bool wrongThread = false;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 25; ++j) {
                loop.post([&] {
                    if (std::this_thread::get_id() != loopThread)
                        wrongThread = true;
                    ++ran;
                });
            }
        });
    }
    for (auto& t : threads) t.join();

    // Work posted during a callback waits until that callback has returned.
    std::vector<std::string> order;
    loop.post([&] {
        loop.post([&] { order.push_back("inner"); });
        order.push_back("outer done");
    });
    runUntilDone([&] { return ran == 100 && order.size() == 2; });
    EXPECT_EQ(ran, 100);
    EXPECT_FALSE(wrongThread);
    EXPECT_EQ(order, (std::vector<std::string>{"outer done", "inner"}));
}

TEST_F(GlibMainLoopTest, RunUntilEndsAtTheDeadlineOrAsSoonAsDoneAnswersTrue) {
    // With nothing to do, the run still ends at its deadline (not earlier, and not much later).
    const auto start = loop.now();
    loop.runUntil(start + 150ms, [] { return false; });
    const auto waited = loop.now() - start;
    EXPECT_GE(waited, 150ms);
    EXPECT_LT(waited, 5s);

    // A far deadline ends early once the awaited work is done.
    bool transferDone = false;
    loop.addTimer(0.030, false, [&] { transferDone = true; });
    const auto before = loop.now();
    loop.runUntil(before + 60s, [&] { return transferDone; });
    EXPECT_TRUE(transferDone);
    EXPECT_LT(loop.now() - before, 30s);
}

TEST_F(GlibMainLoopTest, FailingCallbacksAreLoggedAndTheLoopCarriesOn) {
    bool later = false;
    loop.post([] { throw std::runtime_error("posted broke"); });
    loop.addTimer(0.001, false, [] { throw std::runtime_error("timer broke"); });
    loop.addTimer(0.020, false, [&] { later = true; });
    runUntilDone([&] { return later; });
    EXPECT_TRUE(later);
    EXPECT_TRUE(log.has("[zv] post exception: posted broke"));
    EXPECT_TRUE(log.has("[zv] timer exception: timer broke"));

    // A done() test that throws ends the wait instead of spinning on.
    loop.runUntil(loop.now() + 60s, []() -> bool { throw std::runtime_error("done broke"); });
    EXPECT_TRUE(log.has("[zv] runUntil exception: done broke"));
}

TEST_F(GlibMainLoopTest, QuitEndsTheRunAndAnyWaitInProgress) {
    bool waitEnded = false;
    loop.addTimer(0.010, false, [&] {
        // A shutdown wait is running when the quit comes: both end.
        loop.addTimer(0.010, false, [&] { loop.quit(); });
        loop.runUntil(loop.now() + 60s, [] { return false; });
        waitEnded = true;
    });
    const auto start = loop.now();
    loop.run();
    EXPECT_TRUE(waitEnded);
    EXPECT_TRUE(loop.quitRequested());
    EXPECT_LT(loop.now() - start, 30s);
}

}  // namespace
}  // namespace zv

#pragma once
// A main loop under a virtual clock. Nothing runs on its own: advance() moves the clock and fires
// the timers that fall due on the way, in order; runPending() runs posted work; runUntil() (the
// waits of the code under test) advances the clock the same way until its deadline or its
// condition.
#include "core/platform/MainLoop.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace zv {

class FakeMainLoop final : public MainLoop {
  public:
    // A fixed moment, 2026-03-02 09:30:00 UTC, so that dates in tests are the same every run.
    static Clock::time_point defaultStart();

    explicit FakeMainLoop(Clock::time_point start = defaultStart()) : now_(start) {}

    // Any thread; runs on the next runPending(), advance() or runUntil().
    void post(std::function<void()> fn) override;
    // A repeating timer needs a positive interval.
    TimerId addTimer(double seconds, bool repeating, std::function<void()> fn) override;
    void cancelTimer(TimerId id) override;
    // Runs posted work and due timers, moving the clock to each timer's due time, until
    // `deadline` or until `done` answers true (tested first and after every event). Returns at
    // once, without moving the clock, when `done` is already true.
    void runUntil(Clock::time_point deadline, const std::function<bool()>& done) override;
    Clock::time_point now() const override { return now_; }
    void quit() override { ++quitCalls; }

    // Moves the clock forward by `seconds`, firing every timer that falls due up to the new time
    // in order of due time (ties in the order the timers were made, as the GLib loop dispatches
    // them), timers made on the way included, and running posted work after each.
    void advance(double seconds);
    // Runs posted work, including work that it posts, without moving the clock.
    void runPending();
    // The wall clock jumps by `seconds` (backwards when negative) without firing anything: the
    // timers keep their intervals, as the real loop's timers follow the monotonic clock.
    void jumpWallClock(double seconds);

    bool hasTimer(TimerId id) const { return timers_.count(id) != 0; }
    std::size_t timerCount() const { return timers_.size(); }
    // The interval of a timer, or nothing when there is no such timer.
    std::optional<double> timerInterval(TimerId id) const;
    std::size_t pendingPosts() const;

    int quitCalls = 0;
    int runUntilCalls = 0;

  private:
    struct Timer {
        Clock::time_point due;
        Clock::duration interval;
        bool repeating;
        std::function<void()> fn;
    };

    // Fires the earliest timer due at or before `limit`; false when there is none.
    bool fireNextTimer(Clock::time_point limit);
    // Runs one posted function; false when there is none.
    bool runOnePost();

    Clock::time_point now_;
    std::map<TimerId, Timer> timers_;  // ids grow: map order is creation order
    TimerId nextId_ = 1;
    mutable std::mutex postMutex_;
    std::deque<std::function<void()>> posted_;
};

}  // namespace zv

#pragma once
// The main thread's event loop, its timers and its clock. The real implementation is the GLib
// main loop; tests use a virtual clock (tests/support/FakeMainLoop.h) whose advance() fires due
// timers in order, so that "every 5 seconds" is tested in microseconds.
#include <chrono>
#include <cstdint>
#include <functional>

namespace zv {

using Clock = std::chrono::system_clock;
using TimerId = std::uint64_t;

class MainLoop {
  public:
    virtual ~MainLoop() = default;

    // Runs fn on the main thread, after the current event. May be called from any thread.
    virtual void post(std::function<void()> fn) = 0;

    // A timer on the main thread, first firing after `seconds`. A repeating timer fires every
    // `seconds` until cancelled. Returns an id that is never 0.
    virtual TimerId addTimer(double seconds, bool repeating, std::function<void()> fn) = 0;
    virtual void cancelTimer(TimerId id) = 0;

    // Runs the loop (events, timers, posted work) until `deadline` has passed or `done` answers
    // true, whichever comes first; `done` is tested after every dispatched event. Used by the
    // waits that keep the application responsive while transfers finish.
    virtual void runUntil(Clock::time_point deadline, const std::function<bool()>& done) = 0;

    // Wall-clock time now (virtual in tests).
    virtual Clock::time_point now() const = 0;

    // Leaves the main loop: the application ends once the current event has been handled.
    virtual void quit() = 0;
};

}  // namespace zv

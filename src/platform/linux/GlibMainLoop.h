#pragma once
// The main thread's loop on GLib's default main context. Timers are GLib timeout sources with
// millisecond precision; work posted from other threads is attached as an idle source, which
// GLib makes safe to do from any thread.
#include "core/platform/MainLoop.h"

#include <atomic>
#include <map>
#include <mutex>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GSource GSource;

namespace zv {

class GlibMainLoop final : public MainLoop {
  public:
    // Uses the thread-default main context of the calling thread (the global default context on
    // the main thread), which becomes the loop's thread.
    GlibMainLoop();
    ~GlibMainLoop() override;
    GlibMainLoop(const GlibMainLoop&) = delete;
    GlibMainLoop& operator=(const GlibMainLoop&) = delete;

    void post(std::function<void()> fn) override;
    TimerId addTimer(double seconds, bool repeating, std::function<void()> fn) override;
    void cancelTimer(TimerId id) override;
    void runUntil(Clock::time_point deadline, const std::function<bool()>& done) override;
    Clock::time_point now() const override;
    void quit() override;

    // Runs the loop until quit() is called.
    void run();
    bool quitRequested() const { return quitRequested_; }
    // Number of timers that are still armed (for tests and diagnostics).
    std::size_t activeTimers() const;

  private:
    struct TimerData;
    static int fireTimer(void* data);
    static void destroyTimer(void* data);
    void forgetTimer(TimerId id);

    GMainContext* context_;
    GMainLoop* loop_;
    std::atomic<bool> quitRequested_{false};
    mutable std::mutex timersMutex_;
    std::map<TimerId, GSource*> timers_;
    TimerId nextId_ = 1;
};

}  // namespace zv

#include "platform/linux/GlibMainLoop.h"

#include "core/util/Log.h"
#include "platform/linux/CallbackGuard.h"

#include <glib.h>

#include <cmath>
#include <exception>
#include <limits>

namespace zv {
namespace {

// Runs a piece of work from a C callback: an exception must never unwind into GLib.
void runGuarded(const char* what, const std::function<void()>& fn) {
    guarded(what, [&] {
        if (fn)
            fn();
    });
}

guint toMilliseconds(double seconds) {
    if (!(seconds > 0))
        return 0;  // also catches NaN
    const double ms = std::ceil(seconds * 1000.0);
    if (ms >= static_cast<double>(std::numeric_limits<guint>::max()))
        return std::numeric_limits<guint>::max();
    return static_cast<guint>(ms);
}

struct PostedWork {
    std::function<void()> fn;
};

gboolean runPosted(gpointer data) {
    runGuarded("post", static_cast<PostedWork*>(data)->fn);
    return G_SOURCE_REMOVE;
}

void freePosted(gpointer data) {
    delete static_cast<PostedWork*>(data);
}

}  // namespace

struct GlibMainLoop::TimerData {
    GlibMainLoop* loop;
    TimerId id;
    bool repeating;
    std::function<void()> fn;
};

GlibMainLoop::GlibMainLoop()
    : context_(g_main_context_ref_thread_default()), loop_(g_main_loop_new(context_, FALSE)) {}

GlibMainLoop::~GlibMainLoop() {
    std::map<TimerId, GSource*> timers;
    {
        std::lock_guard lock(timersMutex_);
        timers.swap(timers_);
    }
    for (auto& [id, source] : timers) {
        g_source_destroy(source);
        g_source_unref(source);
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void GlibMainLoop::post(std::function<void()> fn) {
    GSource* source = g_idle_source_new();
    // Default priority: posted work runs after the event in hand but is not starved by
    // redraws and other idle work.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runPosted, new PostedWork{std::move(fn)}, freePosted);
    g_source_attach(source, context_);
    g_source_unref(source);
}

TimerId GlibMainLoop::addTimer(double seconds, bool repeating, std::function<void()> fn) {
    GSource* source = g_timeout_source_new(toMilliseconds(seconds));
    std::lock_guard lock(timersMutex_);
    const TimerId id = nextId_++;
    auto* data = new TimerData{this, id, repeating, std::move(fn)};
    g_source_set_callback(source, fireTimer, data, destroyTimer);
    timers_.emplace(id, source);  // the map keeps the reference g_timeout_source_new gave
    g_source_attach(source, context_);
    return id;
}

void GlibMainLoop::cancelTimer(TimerId id) {
    GSource* source = nullptr;
    {
        std::lock_guard lock(timersMutex_);
        const auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        source = it->second;
        timers_.erase(it);
    }
    // Safe also from inside the timer's own callback: GLib keeps the callback data alive
    // until the dispatch has returned.
    g_source_destroy(source);
    g_source_unref(source);
}

void GlibMainLoop::forgetTimer(TimerId id) {
    GSource* source = nullptr;
    {
        std::lock_guard lock(timersMutex_);
        const auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        source = it->second;
        timers_.erase(it);
    }
    g_source_unref(source);
}

int GlibMainLoop::fireTimer(void* data) {
    auto* timer = static_cast<TimerData*>(data);
    const bool repeating = timer->repeating;
    GlibMainLoop* loop = timer->loop;
    const TimerId id = timer->id;
    if (!repeating) {
        // A one-shot timer is finished before its work runs, so that the work may add timers
        // or ask about this one without seeing it as armed.
        loop->forgetTimer(id);
    }
    runGuarded("timer", timer->fn);
    return repeating ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void GlibMainLoop::destroyTimer(void* data) {
    delete static_cast<TimerData*>(data);
}

void GlibMainLoop::runUntil(Clock::time_point deadline, const std::function<bool()>& done) {
    // A wake-up source at the deadline keeps a blocking iteration from sleeping past it.
    GSource* wake = nullptr;
    const auto remaining = deadline - now();
    if (remaining > Clock::duration::zero()) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count() + 1;
        wake = g_timeout_source_new(ms > std::numeric_limits<guint>::max()
                                        ? std::numeric_limits<guint>::max()
                                        : static_cast<guint>(ms));
        g_source_set_callback(
            wake, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
        g_source_attach(wake, context_);
    }
    auto finished = [&] {
        bool d = false;
        try {
            d = done && done();
        } catch (const std::exception& e) {
            logException("runUntil", e.what());
            d = true;
        }
        return d || quitRequested_ || now() >= deadline;
    };
    while (!finished()) {
        g_main_context_iteration(context_, TRUE);
    }
    if (wake) {
        g_source_destroy(wake);
        g_source_unref(wake);
    }
}

Clock::time_point GlibMainLoop::now() const {
    return Clock::now();
}

void GlibMainLoop::quit() {
    quitRequested_ = true;
    g_main_loop_quit(loop_);
    g_main_context_wakeup(context_);
}

void GlibMainLoop::run() {
    if (quitRequested_)
        return;
    g_main_loop_run(loop_);
}

std::size_t GlibMainLoop::activeTimers() const {
    std::lock_guard lock(timersMutex_);
    return timers_.size();
}

}  // namespace zv

#include "FakeMainLoop.h"

#include <stdexcept>

namespace zv {
namespace {

Clock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

Clock::time_point FakeMainLoop::defaultStart() {
    return Clock::time_point(std::chrono::seconds(1772443800));  // 2026-03-02 09:30:00 UTC
}

void FakeMainLoop::post(std::function<void()> fn) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(fn));
}

TimerId FakeMainLoop::addTimer(double seconds, bool repeating, std::function<void()> fn) {
    // Written as a negation so that NaN is refused along with zero and negative values. A zero
    // interval would stay due at the same moment and keep advance() from ending.
    if (repeating && !(seconds > 0))
        throw std::invalid_argument("repeating timer without interval");
    const TimerId id = nextId_++;
    const auto interval = toDuration(seconds < 0 ? 0 : seconds);
    timers_[id] = Timer{now_ + interval, interval, repeating, std::move(fn)};
    return id;
}

void FakeMainLoop::cancelTimer(TimerId id) {
    timers_.erase(id);
}

std::optional<double> FakeMainLoop::timerInterval(TimerId id) const {
    const auto it = timers_.find(id);
    if (it == timers_.end())
        return std::nullopt;
    return std::chrono::duration<double>(it->second.interval).count();
}

std::size_t FakeMainLoop::pendingPosts() const {
    std::lock_guard lock(postMutex_);
    return posted_.size();
}

bool FakeMainLoop::runOnePost() {
    std::function<void()> fn;
    {
        std::lock_guard lock(postMutex_);
        if (posted_.empty())
            return false;
        fn = std::move(posted_.front());
        posted_.pop_front();
    }
    if (fn)
        fn();
    return true;
}

void FakeMainLoop::runPending() {
    while (runOnePost()) {
    }
}

bool FakeMainLoop::fireNextTimer(Clock::time_point limit) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due > limit)
            continue;
        // Strictly earlier only: of timers due at the same moment the first made wins.
        if (next == timers_.end() || it->second.due < next->second.due)
            next = it;
    }
    if (next == timers_.end())
        return false;

    if (next->second.due > now_)
        now_ = next->second.due;
    // The function may cancel its own timer or add others: work on a copy, and settle the
    // timer's next due time before it runs.
    std::function<void()> fn = next->second.fn;
    if (next->second.repeating) {
        next->second.due += next->second.interval;
    } else {
        timers_.erase(next);
    }
    if (fn)
        fn();
    return true;
}

void FakeMainLoop::jumpWallClock(double seconds) {
    const auto shift =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    now_ += shift;
    for (auto& [id, timer] : timers_) timer.due += shift;
}

void FakeMainLoop::advance(double seconds) {
    const auto target = now_ + toDuration(seconds);
    runPending();
    while (fireNextTimer(target)) runPending();
    if (target > now_)
        now_ = target;
}

void FakeMainLoop::runUntil(Clock::time_point deadline, const std::function<bool()>& done) {
    ++runUntilCalls;
    const auto finished = [&done] { return done && done(); };
    if (finished())
        return;
    for (;;) {
        while (runOnePost()) {
            if (finished())
                return;
        }
        if (!fireNextTimer(deadline))
            break;
        if (finished())
            return;
    }
    if (deadline > now_)
        now_ = deadline;
}

}  // namespace zv

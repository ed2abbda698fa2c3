#include "core/util/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zv {
namespace {

struct LogState {
    std::mutex mutex;
    LogSink sink;
    std::vector<std::string> secrets;
};

// Built on first use, so logging also works during the start-up of other static objects.
LogState& state() {
    static LogState s;
    return s;
}

std::string maskLocked(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out(text);
    for (const auto& secret : secrets) {
        std::string::size_type pos = 0;
        while ((pos = out.find(secret, pos)) != std::string::npos) {
            out.replace(pos, secret.size(), "***");
            // Continues after the stars, so the replacement itself is not searched again for the
            // same secret.
            pos += 3;
        }
    }
    return out;
}

std::atomic<int>& debugFlag() {
    // -1: not decided yet; the environment decides on first use.
    static std::atomic<int> flag{-1};
    return flag;
}

}  // namespace

bool Log::debug() {
    int v = debugFlag().load(std::memory_order_relaxed);
    if (v < 0) {
        const char* env = std::getenv("ZORVANE_LOG_DEBUG");
        v = env && std::strcmp(env, "1") == 0 ? 1 : 0;
        debugFlag().store(v, std::memory_order_relaxed);
    }
    return v == 1;
}

void Log::setDebug(bool on) {
    debugFlag().store(on ? 1 : 0, std::memory_order_relaxed);
}

void Log::line(std::string_view text) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::string full = "[zv] " + maskLocked(text, s.secrets);
    // The sink runs while the mutex is held and the mutex is not recursive: a sink must not log or
    // call back into Log.
    if (s.sink) {
        s.sink(full);
    } else {
        std::fprintf(stderr, "%s\n", full.c_str());
    }
}

LogSink Log::setSink(LogSink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // After the swap the parameter holds the previous sink, which is what the caller gets.
    std::swap(s.sink, sink);
    return sink;
}

void Log::addSecret(const std::string& secret) {
    if (secret.size() < 4)
        return;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (std::find(s.secrets.begin(), s.secrets.end(), secret) == s.secrets.end()) {
        s.secrets.push_back(secret);
        // Longer secrets first, so that a secret containing another is masked whole.
        std::sort(s.secrets.begin(), s.secrets.end(),
                  [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    }
}

void Log::clearSecrets() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.secrets.clear();
}

std::string Log::mask(std::string_view text) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return maskLocked(text, s.secrets);
}

void logException(std::string_view operation, std::string_view reason) {
    Log::line(fmt::format("{} exception: {}", operation, reason));
}

}  // namespace zv

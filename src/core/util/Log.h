#pragma once
// Every log line starts with "[zv] " and goes to the installed sink (standard error and the
// journal in the real client, a capture buffer in tests). Secrets registered with
// addSecret() are masked in every line before it reaches any sink.
#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

using LogSink = std::function<void(const std::string& line)>;

class Log {
  public:
    // Writes "[zv] " + text, with registered secrets masked.
    static void line(std::string_view text);
    // Replaces the sink; returns the previous one. The default sink writes to stderr.
    static LogSink setSink(LogSink sink);
    // Registers a value that must never appear in the log (credentials, hash key, hashes).
    // Values shorter than 4 characters are ignored: masking them would garble ordinary text.
    static void addSecret(const std::string& secret);
    static void clearSecrets();
    // The text with every registered secret replaced by "***".
    static std::string mask(std::string_view text);
    // Debug lines (the ones that would repeat for every unchanged document at every pass) are
    // written only when asked for: setDebug(true), or ZORVANE_LOG_DEBUG=1 in the environment.
    static bool debug();
    static void setDebug(bool on);
};

template <typename... Args>
void log(fmt::format_string<Args...> format, Args&&... args) {
    Log::line(fmt::format(format, std::forward<Args>(args)...));
}
inline void logText(std::string_view text) {
    Log::line(text);
}

template <typename... Args>
void logDebug(fmt::format_string<Args...> format, Args&&... args) {
    if (Log::debug())
        Log::line(fmt::format(format, std::forward<Args>(args)...));
}

// Logs "[zv] NAME exception: REASON", the form used wherever a platform failure is caught.
void logException(std::string_view operation, std::string_view reason);

}  // namespace zv

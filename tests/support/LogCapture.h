#pragma once
// Captures the log while it lives: every line lands in `lines` instead of standard error. On
// destruction the previous sink comes back and the registered secrets are cleared, so that the
// next test starts clean.
#include "core/util/Log.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class LogCapture {
  public:
    LogCapture() {
        previous_ = Log::setSink([this](const std::string& l) { lines.push_back(l); });
    }
    ~LogCapture() {
        Log::setSink(previous_);
        Log::clearSecrets();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // True when some line equals `line` exactly (with its "[zv] " prefix).
    bool has(std::string_view line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // How many lines contain `fragment`.
    std::size_t count(std::string_view fragment) const {
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(),
            [fragment](const std::string& l) { return l.find(fragment) != std::string::npos; }));
    }
    bool contains(std::string_view fragment) const { return count(fragment) > 0; }
    // True when some line starts with `prefix` (with its "[zv] " prefix).
    bool hasPrefix(std::string_view prefix) const {
        return std::any_of(lines.begin(), lines.end(),
                           [prefix](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    void clear() { lines.clear(); }

    std::vector<std::string> lines;

  private:
    LogSink previous_;
};

}  // namespace zv

#include "core/workspace/TransferText.h"

#include <cmath>
#include <cstdio>

namespace zv {

std::string formatBytes(std::uint64_t bytes) {
    if (bytes < 1000)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* units[] = {"kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000.0;
    int unit = 0;
    while (value >= 999.95 && unit < 3) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

namespace {

std::string timeLeft(double seconds) {
    const long s = std::lround(std::ceil(seconds));
    if (s < 60)
        return "about " + std::to_string(std::max(1L, s)) + " s left";
    const long minutes = (s + 59) / 60;
    if (minutes < 60)
        return "about " + std::to_string(minutes) + " min left";
    return "about " + std::to_string((minutes + 59) / 60) + " h left";
}

}  // namespace

std::string transferProgressText(const std::string& verb, const std::string& name,
                                 std::uint64_t done, std::uint64_t total, double elapsedSeconds) {
    std::string text = verb + " \u201c" + name + "\u201d";
    if (total == 0) {
        if (done == 0)
            return text + " \u00b7 waiting for the service\u2026";
        return text + " \u00b7 " + formatBytes(done);
    }
    if (done > total)
        done = total;
    text += " \u00b7 " + formatBytes(done) + " of " + formatBytes(total);
    if (done > 0 && done < total && elapsedSeconds >= 1.0) {
        const double rate = static_cast<double>(done) / elapsedSeconds;
        text += " \u00b7 " + timeLeft(static_cast<double>(total - done) / rate);
    }
    return text;
}

}  // namespace zv

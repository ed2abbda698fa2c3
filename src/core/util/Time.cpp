#include "core/util/Time.h"

#include <fmt/format.h>

#include <ctime>

namespace zv {
namespace {

std::tm localFields(std::chrono::system_clock::time_point t, long utcOffsetSeconds) {
    const auto seconds =
        std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count() + utcOffsetSeconds;
    const auto local = static_cast<std::time_t>(seconds);
    std::tm fields{};
    gmtime_r(&local, &fields);
    return fields;
}

}  // namespace

std::string localDateTimeText(std::chrono::system_clock::time_point t, long utcOffsetSeconds) {
    const std::tm f = localFields(t, utcOffsetSeconds);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", f.tm_year + 1900, f.tm_mon + 1,
                       f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
}

std::string localTimestamp(std::chrono::system_clock::time_point t, long utcOffsetSeconds) {
    const std::tm f = localFields(t, utcOffsetSeconds);
    return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday,
                       f.tm_hour, f.tm_min, f.tm_sec);
}

std::string localDayText(std::chrono::system_clock::time_point t, long utcOffsetSeconds) {
    const std::tm f = localFields(t, utcOffsetSeconds);
    return fmt::format("{:04}{:02}{:02}", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday);
}

int localHour(std::chrono::system_clock::time_point t, long utcOffsetSeconds) {
    return localFields(t, utcOffsetSeconds).tm_hour;
}

}  // namespace zv

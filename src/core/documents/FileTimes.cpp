/*
 * Converts between clock times, local calendar fields, 14-digit stamps and file modification
 * times. Everything calendar-related goes through localtime_r and mktime, so results follow the
 * time zone of the process. Stamps hold whole seconds, while the file time functions carry the
 * fraction as far as the clock can hold it. Day counts follow the wall clock rather than blocks of
 * 24 hours, so a change to or from summer time does not shift them.
 */
#include "core/documents/FileTimes.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>

namespace zv {
namespace {

// Rounding down keeps times before 1970 in the right second: half a second before the epoch gives
// -1, where truncation would give 0.
std::time_t toTimeT(Clock::time_point t) {
    return static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
}

bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

// The same wall-clock time `days` days after `from`.
Clock::time_point addDays(Clock::time_point from, int days) {
    const auto whole = std::chrono::floor<std::chrono::seconds>(from);
    // Calendar fields hold no fraction, so it is set aside here and added back at the end.
    const auto fraction = from - whole;
    std::tm tm = localFields(whole);
    // The day may run past the end of the month, since mktime normalises it: 31 January plus one
    // day is day 32, which becomes 1 February.
    tm.tm_mday += days;
    // The target day may have a different summer time setting than the start, so mktime must
    // determine it afresh.
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm)) + fraction;
}

}  // namespace

std::tm localFields(Clock::time_point t) {
    const std::time_t tt = toTimeT(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return tm;
}

std::string localStamp(Clock::time_point t) {
    const std::tm tm = localFields(t);
    return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::optional<std::tm> parseLocalStamp(std::string_view s) {
    if (s.size() != 14)
        return std::nullopt;
    // With digits only, no sign or space can reach num, and its at most four digits cannot
    // overflow an int.
    for (const char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    auto num = [&](size_t pos, size_t len) {
        int v = 0;
        for (size_t i = pos; i < pos + len; ++i) v = v * 10 + (s[i] - '0');
        return v;
    };
    const int year = num(0, 4), month = num(4, 2), day = num(6, 2);
    const int hour = num(8, 2), minute = num(10, 2), second = num(12, 2);
    // The month is tested before daysInMonth uses it as an array index. 29 February passes for
    // 2024 and is refused for 2023.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return tm;
}

Clock::time_point stampTime(const std::tm& fields) {
    // mktime rewrites the fields it is given, so it works on a copy.
    std::tm tm = fields;
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm));
}

std::optional<Clock::time_point> fileModificationTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Clock::from_time_t(st.st_mtim.tv_sec) +
           std::chrono::duration_cast<Clock::duration>(
               std::chrono::nanoseconds(st.st_mtim.tv_nsec));
}

bool setFileModificationTime(const std::string& path, Clock::time_point t) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(ns / 1000000000);
    times[0].tv_nsec = static_cast<long>(ns % 1000000000);
    // Division truncates toward zero, so a time before 1970 can leave negative nanoseconds, which
    // utimensat refuses. A quarter second before the epoch becomes -1 s plus 750000000 ns.
    if (times[0].tv_nsec < 0) {
        times[0].tv_nsec += 1000000000;
        times[0].tv_sec -= 1;
    }
    // The access time is set to the same value as the modification time.
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

int wholeDaysBetween(Clock::time_point from, Clock::time_point to) {
    if (to <= from)
        return 0;
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(to - from).count();
    // Elapsed hours give only a first estimate, which the loops correct by the calendar. Noon to
    // noon over two days with a lost hour is 47 hours: the estimate is 1 and is raised to 2. With
    // a gained hour, 24 hours after noon is 11:00 the next day, so 1 drops to 0.
    int days = static_cast<int>(hours / 24);
    while (days > 0 && addDays(from, days) > to) --days;
    while (addDays(from, days + 1) <= to) ++days;
    return days;
}

}  // namespace zv

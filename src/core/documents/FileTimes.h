#pragma once
// Time stamps "yyyyMMddHHmmss" in the process's local time zone (registry lines, backup names,
// kept-aside files) and the modification times of files, read straight from the file system.
#include "core/platform/MainLoop.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

// "yyyyMMddHHmmss" of the time in local time.
std::string localStamp(Clock::time_point t);

// The broken-down local time of a stamp, or nothing when the text is not 14 digits that name a
// real date and time.
std::optional<std::tm> parseLocalStamp(std::string_view stamp);

// The local time of a broken-down stamp as a point in time (the usual rules for times that a
// change of daylight saving time makes ambiguous).
Clock::time_point stampTime(const std::tm& fields);

// The broken-down local time of a point in time.
std::tm localFields(Clock::time_point t);

// The modification time of the file (following symbolic links), to the nanosecond; nothing when
// it cannot be read.
std::optional<Clock::time_point> fileModificationTime(const std::string& path);

// Sets the file's modification (and access) time. Answers false when that fails.
bool setFileModificationTime(const std::string& path, Clock::time_point t);

// Whole days from `from` to `to` in the local Gregorian calendar: the largest n for which the same
// wall-clock time n days after `from` is not later than `to` (0 when `to` is earlier).
int wholeDaysBetween(Clock::time_point from, Clock::time_point to);

}  // namespace zv

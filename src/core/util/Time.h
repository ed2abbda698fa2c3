#pragma once
// Local time texts. The offset from UTC is passed in (Host::timeZoneOffsetSeconds) rather than
// taken from the process's time zone, so that the texts follow the same facts as the rest of the
// station's record and can be checked under a virtual clock.
#include <chrono>
#include <string>

namespace zv {

// "yyyy-MM-dd HH:mm:ss": the form of dates in records sent to the service.
std::string localDateTimeText(std::chrono::system_clock::time_point t, long utcOffsetSeconds);

// "yyyyMMddHHmmss": the form of dates in file names, registry lines and backup names.
std::string localTimestamp(std::chrono::system_clock::time_point t, long utcOffsetSeconds);

// "yyyyMMdd": the local day.
std::string localDayText(std::chrono::system_clock::time_point t, long utcOffsetSeconds);

// The local hour, 0 to 23.
int localHour(std::chrono::system_clock::time_point t, long utcOffsetSeconds);

}  // namespace zv

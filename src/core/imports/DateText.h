#pragma once
// Dates as vCard and iCalendar write them ("2027-01-02T10:11:12Z", "20270102T101112Z",
// "2027-01-02T10:11:12+01:00", "20270102"), read into seconds since the epoch, and the date
// texts of the import records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::datetext {

struct CivilDate {
    int year = 0, month = 0, day = 0;
};

// Seconds since the epoch of a date-time or date text. A text without a zone ("floating", or a
// date alone) is read as local time with `utcOffsetSeconds`. Nothing for a text that is no date.
std::optional<std::int64_t> parse(std::string_view text, long utcOffsetSeconds);
// The date part alone ("1980-05-17", "19800517", "1980-05-17T00:00:00Z"); nothing without a year.
std::optional<CivilDate> parseDate(std::string_view text);

// Days since 1970-01-01 of a civil date, and back.
std::int64_t daysFromCivil(int y, int m, int d);
CivilDate civilFromDays(std::int64_t days);

// Local-time texts of an epoch time: "yyyy-MM-dd HH:mm:ss", "yyyyMMddHHmmss",
// "yyyyMMddHHmmssSSS" (milliseconds 000) and "yyyy-MM-dd".
std::string dateTime(std::int64_t t, long utcOffsetSeconds);
std::string compact(std::int64_t t, long utcOffsetSeconds);
std::string compactMillis(std::int64_t t, long utcOffsetSeconds);
std::string date(const CivilDate& d);

}  // namespace zv::datetext

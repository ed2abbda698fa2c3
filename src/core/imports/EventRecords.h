#pragma once
// The event records of the calendar import, built from iCalendar text, and the collection of the
// chosen calendars' events over fifty two-year windows around now.
#include "core/imports/VCard.h"
#include "core/platform/Calendars.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zv {

using Json = nlohmann::json;

namespace events {

// "Local", "CalDAV", "Exchange", "Subscription", "Birthday"; "" for any other kind.
std::string calendarTypeName(CalendarKind kind);

// The recurrence record of the first rule of `vevent`, or nothing when it does not repeat.
std::optional<Json> getRecurrenceDetails(const vcard::Card& vevent, long utcOffsetSeconds);

// The record of one occurrence.
Json eventRecord(const CalendarInfo& calendar, const CalendarOccurrence& occurrence,
                 long utcOffsetSeconds);

// An iCalendar duration ("-PT15M", "P1DT2H") in seconds; nothing when it is none.
std::optional<double> durationSeconds(std::string_view text);

// The fifty windows of the collection: [now − 50 years, now − 48 years] … [now + 48, now + 50],
// in whole calendar years from `now` (seconds since the epoch, local time by the offset).
std::vector<std::pair<std::int64_t, std::int64_t>> fetchWindows(std::int64_t now,
                                                                long utcOffsetSeconds);

struct CollectProgress {
    std::size_t step = 0;   // windows fetched so far
    std::size_t steps = 0;  // windows to fetch in all
    std::size_t records = 0;
};

// Every occurrence of the chosen calendars' events in the windows, as records, in calendar and
// time order. An occurrence that lies in two windows (it spans their border) is one record; a
// birthday calendar gives each person's birthday once. Stops early, answering nothing, when
// `cancelled` becomes true. May run on a worker thread: it touches only `calendars`.
std::optional<Json> collect(Calendars& calendars, const std::vector<CalendarInfo>& chosen,
                            std::int64_t now, long utcOffsetSeconds,
                            const std::atomic<bool>& cancelled,
                            const std::function<void(const CollectProgress&)>& progress = {});

}  // namespace events
}  // namespace zv

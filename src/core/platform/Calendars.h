#pragma once
// The user's calendars: the list of event calendars, and the occurrences of one calendar's events
// inside a time window, with repeating events expanded by the calendar service (excluded dates
// and occurrences changed on their own are honoured there). The event records are built from the
// iCalendar text by the core (core/imports/EventRecords.h).
// Real: Evolution Data Server (src/platform/linux/EdsCalendars.h). Tests: FakeCalendars.
#include <cstdint>
#include <string>
#include <vector>

namespace zv {

// The kinds of calendar the import names: "Local", "CalDAV", "Exchange", "Subscription",
// "Birthday".
enum class CalendarKind {
    Local = 0,
    CalDAV = 1,
    Exchange = 2,
    Subscription = 3,
    Birthday = 4,
    Other = 5
};

struct CalendarInfo {
    std::string id;     // stable identifier of the calendar
    std::string title;  // its display name
    CalendarKind kind = CalendarKind::Local;
};

struct CalendarOccurrence {
    // The occurrence's own VEVENT, as iCalendar text (for an occurrence changed on its own, its
    // detached component).
    std::string vevent;
    // For a repeating event, the VEVENT of the series (with its rule); "" otherwise.
    std::string series;
    // The occurrence's own start and end, in seconds since the epoch (UTC).
    std::int64_t start = 0;
    std::int64_t end = 0;
    // For a repeating event: the occurrence's original start (its RECURRENCE-ID), in seconds
    // since the epoch; 0 for an event that does not repeat.
    std::int64_t recurrenceId = 0;
    // The occurrence was changed on its own (a detached RECURRENCE-ID component).
    bool detached = false;
};

class Calendars {
  public:
    virtual ~Calendars() = default;
    // Whether the user's calendars may be read. Blocks; the desktop grants it or not.
    virtual bool requestAccess() = 0;
    // Every event calendar, in the calendar service's order.
    virtual std::vector<CalendarInfo> calendars() = 0;
    // The occurrences of the calendar's events that overlap [from, to) (seconds since the epoch),
    // in start order. May be called from a worker thread.
    virtual std::vector<CalendarOccurrence> occurrences(const std::string& calendarId,
                                                        std::int64_t from, std::int64_t to) = 0;
};

}  // namespace zv

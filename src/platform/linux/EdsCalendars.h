#pragma once
// The calendars of Evolution Data Server: every enabled event calendar, and the occurrences of
// its events in a window with recurrences expanded by the server (excluded dates honoured, an
// occurrence changed on its own replaces the one of its series).
#include "core/platform/Calendars.h"

#include <map>
#include <memory>
#include <mutex>

namespace zv {

class EdsCalendars : public Calendars {
  public:
    EdsCalendars();
    ~EdsCalendars() override;
    EdsCalendars(const EdsCalendars&) = delete;
    EdsCalendars& operator=(const EdsCalendars&) = delete;

    bool requestAccess() override;
    std::vector<CalendarInfo> calendars() override;
    std::vector<CalendarOccurrence> occurrences(const std::string& calendarId, std::int64_t from,
                                                std::int64_t to) override;

  private:
    struct Impl;
    std::mutex mutex_;  // the calendar list is read on the main thread, events on a worker
    std::unique_ptr<Impl> impl_;
};

}  // namespace zv

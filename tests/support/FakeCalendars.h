#pragma once
// Calendars held in memory. Occurrences are given by the test already expanded, as the calendar
// service expands them; occurrences() answers those that overlap the asked window.
#include "core/platform/Calendars.h"

#include <atomic>
#include <map>
#include <mutex>

namespace zv {

class FakeCalendars : public Calendars {
  public:
    bool accessGranted = true;
    std::vector<CalendarInfo> list;
    std::map<std::string, std::vector<CalendarOccurrence>> events;  // by calendar id
    std::atomic<int> accessRequests{0};
    std::atomic<int> windowsFetched{0};

    bool requestAccess() override {
        ++accessRequests;
        return accessGranted;
    }
    std::vector<CalendarInfo> calendars() override { return list; }
    std::vector<CalendarOccurrence> occurrences(const std::string& calendarId, std::int64_t from,
                                                std::int64_t to) override {
        ++windowsFetched;
        std::vector<CalendarOccurrence> out;
        const auto it = events.find(calendarId);
        if (it == events.end())
            return out;
        for (const auto& o : it->second)
            if (o.start < to && (o.end > from || (o.end == o.start && o.start >= from)))
                out.push_back(o);
        return out;
    }
};

}  // namespace zv

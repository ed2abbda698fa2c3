// The calendar import: event and recurrence records from iCalendar text, the collection over the
// fifty two-year windows (one record per occurrence, a birthday once, an occurrence across a
// window border once), and the Calendars window's questions and hand-over under the virtual
// clock.
#include "tests/support/CoreFixture.h"

#include "core/imports/DateText.h"
#include "core/imports/EventRecords.h"
#include "core/imports/Imports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

namespace zv {
namespace {

std::string vevent(const std::string& lines) {
    return "BEGIN:VEVENT\r\nUID:ev-1\r\nSUMMARY:Meeting\r\n" + lines + "END:VEVENT\r\n";
}

std::int64_t at(const char* utc) {
    return *datetext::parse(utc, 0);
}

CalendarOccurrence once(const std::string& lines, const char* start, const char* end) {
    return {vevent(lines), "", at(start), at(end), 0, false};
}

const CalendarInfo kWork{"cal-work", "Work", CalendarKind::CalDAV};

TEST(EventRecord, CarriesTheMembersTheEventHas) {
    struct Case {
        const char* name;
        std::string lines;
        Json expected;  // members beyond calendar, id, title, start and end
    } cases[] = {
        {"plain", "DTSTART:20260302T093000\r\n", {{"isAllDay", "0"}}},
        {"everything",
         "DTSTART;TZID=Europe/Amsterdam:20260302T103000\r\nCREATED:20260101T080000Z\r\n"
         "LOCATION:Room 1\r\nDESCRIPTION:Agenda\\, notes\r\n"
         "ATTENDEE;CN=Carla Zimmer:mailto:c@example.test\r\nATTENDEE:mailto:nameless@x.test\r\n"
         "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nACTION:DISPLAY\r\nEND:VALARM\r\n"
         "BEGIN:VALARM\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\n",
         {{"creationDate", "20260101080000"},
          {"timezone", "Europe/Amsterdam"},
          {"location", "Room 1"},
          {"isAllDay", "0"},
          {"notes", "Agenda, notes"},
          {"attendees", {"Carla Zimmer"}},
          {"alarms", "-900.000000"}}},
        {"all day, absolute alarm",
         "DTSTART;VALUE=DATE:20260302\r\nDESCRIPTION:\r\n"
         "BEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20260301T170000Z\r\nEND:VALARM\r\n",
         {{"isAllDay", "1"}, {"alarms", "20260301170000"}}},
        {"utc", "DTSTART:20260302T093000Z\r\n", {{"timezone", "UTC"}, {"isAllDay", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json expected = c.expected;
        expected["calendar"] = "Work";
        expected["source_event_id"] = "ev-1";
        expected["title"] = "Meeting";
        expected["startDate"] = "2026-03-02 09:30:00";
        expected["endDate"] = "2026-03-02 10:30:00";
        EXPECT_EQ(
            events::eventRecord(kWork, once(c.lines, "20260302T093000Z", "20260302T103000Z"), 0),
            expected);
    }
}

TEST(EventRecord, RecurrenceTakesTheSeriesRule) {
    struct Case {
        const char* rule;
        Json expected;
    } cases[] = {
        {"FREQ=WEEKLY;BYDAY=MO,FR",
         {{"frequency", "1"}, {"interval", "1"}, {"daysOfTheWeek", {2, 6}}}},
        {"FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYMONTHDAY=1,-1;WKST=MO",
         {{"frequency", "2"},
          {"interval", "2"},
          {"occurrenceCount", "10"},
          {"firstDayOfTheWeek", "2"},
          {"daysOfTheMonth", {1, -1}}}},
        {"FREQ=YEARLY;UNTIL=20300101T000000Z;BYMONTH=3;BYYEARDAY=61;BYWEEKNO=9;BYDAY=1SU",
         {{"frequency", "3"},
          {"interval", "1"},
          {"endDate", "20300101000000"},
          {"daysOfTheWeek", {1}},
          {"monthsOfTheYear", {3}},
          {"daysOfTheYear", {61}},
          {"weeksOfTheYear", {9}}}},
        {"FREQ=DAILY;COUNT=0", {{"frequency", "0"}, {"interval", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        CalendarOccurrence o =
            once("DTSTART:20260302T093000Z\r\n", "20260309T093000Z", "20260309T103000Z");
        o.series = vevent(std::string("DTSTART:20260302T093000Z\r\nRRULE:") + c.rule + "\r\n");
        o.recurrenceId = at("20260309T093000Z");
        o.detached = true;
        const Json r = events::eventRecord(kWork, o, 0);
        EXPECT_EQ(r["recurrence"], c.expected);
        EXPECT_EQ(r["occurenceDate"], "20260309093000");
        EXPECT_EQ(r["isDetached"], "1");
    }
}

TEST(EventWindows, FiftyTwoYearWindowsAroundNow) {
    const auto windows = events::fetchWindows(at("20260302T093000Z"), 0);
    ASSERT_EQ(windows.size(), 50u);
    EXPECT_EQ(windows.front().first, at("19760302T093000Z"));
    EXPECT_EQ(windows.front().second, at("19780302T093000Z"));
    EXPECT_EQ(windows.back().second, at("20760302T093000Z"));
    for (std::size_t i = 1; i < windows.size(); ++i)
        EXPECT_EQ(windows[i].first, windows[i - 1].second);
}

class Collection : public CoreTest {
  protected:
    std::atomic<bool> cancelled{false};
    std::int64_t now = at("20260302T093000Z");
    Json collect(const std::vector<CalendarInfo>& chosen) {
        return events::collect(fakes.calendars, chosen, now, 0, cancelled).value();
    }
};

TEST_F(Collection, OneRecordPerOccurrenceBirthdaysOnceAndBordersOnce) {
    // A weekly meeting on Monday for two years: 104 occurrences of one series.
    const std::string series =
        vevent("DTSTART:20260302T093000Z\r\nRRULE:FREQ=WEEKLY;COUNT=104\r\n");
    for (int week = 0; week < 104; ++week) {
        const std::int64_t start = now + week * 7 * 86400;
        fakes.calendars.events["cal-work"].push_back(
            {vevent("DTSTART:20260302T093000Z\r\n"), series, start, start + 3600, start, false});
    }
    // An event running over the border of two fetch windows (2028-03-02 09:30 UTC).
    const std::int64_t border = events::fetchWindows(now, 0)[26].first;
    fakes.calendars.events["cal-work"].push_back(
        {"BEGIN:VEVENT\r\nUID:ev-border\r\nDTSTART:20280302T080000Z\r\nEND:VEVENT\r\n", "",
         border - 3600, border + 3600, 0, false});
    // A birthday: one occurrence a year for a hundred years.
    const std::string birthday =
        "BEGIN:VEVENT\r\nUID:bd-carla\r\nSUMMARY:Carla\r\nDTSTART;VALUE=DATE:19800517\r\n"
        "RRULE:FREQ=YEARLY\r\nEND:VEVENT\r\n";
    for (int year = 1976; year < 2076; ++year) {
        const std::int64_t start = datetext::daysFromCivil(year, 5, 17) * 86400;
        fakes.calendars.events["cal-bd"].push_back(
            {birthday, birthday, start, start + 86400, start, false});
    }
    const Json records = collect({kWork, {"cal-bd", "Birthdays", CalendarKind::Birthday}});

    std::set<std::string> dates;
    std::size_t meetings = 0, borders = 0, birthdays = 0;
    for (const Json& r : records) {
        if (r["source_event_id"] == "ev-1") {
            ++meetings;
            dates.insert(r["occurenceDate"].get<std::string>());
        }
        borders += r["source_event_id"] == "ev-border";
        birthdays += r["source_event_id"] == "bd-carla";
    }
    EXPECT_EQ(meetings, 104u);
    EXPECT_EQ(dates.size(), 104u) << "each occurrence has its own date";
    EXPECT_EQ(borders, 1u) << "fetched in two windows, sent once";
    EXPECT_EQ(birthdays, 1u);
    EXPECT_EQ(fakes.calendars.windowsFetched, 100);
}

TEST_F(Collection, StopsWhenCancelled) {
    cancelled = true;
    EXPECT_FALSE(events::collect(fakes.calendars, {kWork}, now, 0, cancelled).has_value());
}

// ---- The Calendars window

class CalendarWindowFlow : public CoreTest {
  protected:
    CalendarWindowFlow() {
        fakes.host.utcOffset = 0;
        imports.setBackgroundExecutor([](std::function<void()> work) { work(); });
        fakes.calendars.list = {kWork, {"cal-home", "Home", CalendarKind::Local}};
        ctx.state.importCalendarsCaption = "Import calendar(s)";
    }
    Imports imports{ctx};
    FakeCalendarWindows& windows() { return fakes.calendarWindows; }
    std::size_t announces() const {
        std::size_t n = 0;
        for (const auto& r : fakes.http.requests)
            n += r.url.find("/start-collect-events") != std::string::npos;
        return n;
    }
    std::vector<FakeDialogs::Asked> asked() const { return fakes.dialogs.asked; }
};

TEST_F(CalendarWindowFlow, ListsTheCalendarsAndAsksForAChoice) {
    imports.import_calendar("cal_1");
    ASSERT_EQ(windows().made.size(), 1u);
    EXPECT_EQ(windows().last().title, "Calendars");
    ASSERT_EQ(windows().last().rows.size(), 2u);
    EXPECT_EQ(windows().last().rows[0].calendar, "Work");
    EXPECT_EQ(windows().last().rows[0].type, "CalDAV");
    EXPECT_EQ(windows().last().rows[1].type, "Local");

    windows().pressImport();
    ASSERT_EQ(asked().size(), 1u);
    EXPECT_EQ(asked()[0].text, "Please select at least one calendar to import!");
    EXPECT_EQ(asked()[0].title, "Import calendar(s)");
    EXPECT_EQ(fakes.calendars.accessRequests, 1) << "no second access request without a choice";

    windows().last().checks[1] = true;  // "Home" holds nothing
    windows().pressImport();
    fakes.loop.runPending();
    ASSERT_EQ(asked().size(), 2u);
    EXPECT_EQ(asked()[1].text, "There are no events to import for selected calendars!");
    EXPECT_FALSE(windows().last().closed);
}

TEST_F(CalendarWindowFlow, AConfirmedCollectionIsHandedOverAndTheWindowCloses) {
    fakes.calendars.events["cal-work"] = {
        once("DTSTART:20260302T093000Z\r\n", "20260302T093000Z", "20260302T103000Z")};
    imports.import_calendar("cal_1");
    windows().last().checks[0] = true;

    fakes.dialogs.answers = {kSecondButton};  // declined: nothing is sent
    windows().pressImport();
    fakes.loop.runPending();
    fakes.loop.advance(2);
    EXPECT_EQ(asked().back().text,
              "Zorvane detected 1 events to be imported. Do you want to continue?");
    EXPECT_EQ(announces(), 0u);
    EXPECT_FALSE(windows().last().closed);

    fakes.dialogs.answers = {kFirstButton};
    windows().pressImport();
    fakes.loop.runPending();
    fakes.loop.advance(0.4);
    EXPECT_EQ(announces(), 0u) << "the hand-over waits half a second";
    fakes.loop.advance(0.1);
    EXPECT_EQ(announces(), 1u);
    EXPECT_FALSE(windows().last().closed);
    fakes.loop.advance(0.5);
    EXPECT_TRUE(windows().last().closed);
    fakes.loop.runPending();
    EXPECT_EQ(imports.calendarController(), nullptr);
}

TEST_F(CalendarWindowFlow, ClosingAsksFirst) {
    imports.import_calendar("cal_1");
    fakes.dialogs.answers = {kSecondButton};
    EXPECT_FALSE(windows().userClose());
    EXPECT_EQ(asked().back().text,
              "You are still importing events...do you confirm you want to close the window?");
    fakes.dialogs.answers = {kFirstButton};
    EXPECT_TRUE(windows().userClose());
    fakes.loop.runPending();
    EXPECT_EQ(imports.calendarController(), nullptr);
}

TEST_F(CalendarWindowFlow, RefusedAccessShowsNoWindow) {
    fakes.calendars.accessGranted = false;
    imports.import_calendar("cal_1");
    EXPECT_TRUE(windows().made.empty());
}

TEST_F(CalendarWindowFlow, AThreadedCollectionEndsSafelyWhenTheWindowGoesAway) {
    // The real executor: a thread of the controller's own, cancelled and waited for.
    Imports threaded{ctx};
    fakes.calendars.events["cal-work"] = {
        once("DTSTART:20260302T093000Z\r\n", "20260302T093000Z", "20260302T103000Z")};
    threaded.import_calendar("cal_2");
    windows().last().checks[0] = true;
    windows().pressImport();
    fakes.dialogs.answers = {kFirstButton};
    EXPECT_TRUE(windows().userClose());
    fakes.loop.runPending();
    EXPECT_EQ(threaded.calendarController(), nullptr);
}

}  // namespace
}  // namespace zv

#include "core/imports/EventRecords.h"

#include "core/imports/DateText.h"
#include "core/util/Log.h"

#include <fmt/format.h>

#include <cctype>
#include <map>
#include <set>

namespace zv::events {
namespace {

using vcard::Card;
using vcard::Property;

std::string textOf(const Card& c, std::string_view name) {
    const Property* p = c.find(name);
    return p ? p->text() : "";
}

std::optional<vcard::Card> firstEvent(const std::string& text) {
    auto cards = vcard::parseComponents(text, "VEVENT");
    if (cards.empty())
        return std::nullopt;
    return std::move(cards.front());
}

// "FREQ=WEEKLY;BYDAY=MO,FR" as name → value.
std::map<std::string, std::string> ruleParts(const std::string& rule) {
    std::map<std::string, std::string> parts;
    std::size_t start = 0;
    while (start <= rule.size()) {
        std::size_t end = rule.find(';', start);
        if (end == std::string::npos)
            end = rule.size();
        const std::string piece = rule.substr(start, end - start);
        if (const auto eq = piece.find('='); eq != std::string::npos)
            parts[vcard::upper(piece.substr(0, eq))] = piece.substr(eq + 1);
        start = end + 1;
    }
    return parts;
}

std::vector<std::string> commaList(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find(',', start);
        if (end == std::string::npos)
            end = s.size();
        if (end > start)
            out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::optional<long> number(const std::string& s) {
    if (s.empty())
        return std::nullopt;
    std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size())
        return std::nullopt;
    for (std::size_t j = i; j < s.size(); ++j)
        if (!std::isdigit(static_cast<unsigned char>(s[j])))
            return std::nullopt;
    try {
        return std::stol(s);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The weekday of a BYDAY entry ("MO", "1MO", "-1FR"): 1 (Sunday) to 7 (Saturday), 0 otherwise.
int weekdayNumber(const std::string& entry) {
    static const std::map<std::string, int> days{{"SU", 1}, {"MO", 2}, {"TU", 3}, {"WE", 4},
                                                 {"TH", 5}, {"FR", 6}, {"SA", 7}};
    if (entry.size() < 2)
        return 0;
    const auto it = days.find(vcard::upper(entry.substr(entry.size() - 2)));
    return it == days.end() ? 0 : it->second;
}

bool isDateOnly(const Property& p) {
    return p.hasParamValue("VALUE", "DATE") || p.value.size() == 8;
}

}  // namespace

std::string calendarTypeName(CalendarKind kind) {
    switch (kind) {
        case CalendarKind::Local:
            return "Local";
        case CalendarKind::CalDAV:
            return "CalDAV";
        case CalendarKind::Exchange:
            return "Exchange";
        case CalendarKind::Subscription:
            return "Subscription";
        case CalendarKind::Birthday:
            return "Birthday";
        case CalendarKind::Other:
            break;
    }
    return "";
}

std::optional<double> durationSeconds(std::string_view t) {
    std::size_t i = 0;
    double sign = 1;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        sign = t[i++] == '-' ? -1 : 1;
    if (i >= t.size() || (t[i] != 'P' && t[i] != 'p'))
        return std::nullopt;
    ++i;
    double total = 0;
    bool any = false;
    while (i < t.size()) {
        if (t[i] == 'T' || t[i] == 't') {
            ++i;
            continue;
        }
        long n = 0;
        bool digits = false;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            n = n * 10 + (t[i++] - '0');
            digits = true;
        }
        if (!digits || i >= t.size())
            return std::nullopt;
        switch (std::toupper(static_cast<unsigned char>(t[i++]))) {
            case 'W':
                total += n * 604800.0;
                break;
            case 'D':
                total += n * 86400.0;
                break;
            case 'H':
                total += n * 3600.0;
                break;
            case 'M':
                total += n * 60.0;
                break;
            case 'S':
                total += n;
                break;
            default:
                return std::nullopt;
        }
        any = true;
    }
    if (!any)
        return std::nullopt;
    return sign * total;
}

std::optional<Json> getRecurrenceDetails(const Card& vevent, long offset) {
    const Property* rrule = vevent.find("RRULE");
    if (!rrule)
        return std::nullopt;
    const auto parts = ruleParts(rrule->value);
    static const std::map<std::string, int> frequencies{
        {"DAILY", 0}, {"WEEKLY", 1}, {"MONTHLY", 2}, {"YEARLY", 3}};
    const auto freq = parts.find("FREQ");
    if (freq == parts.end())
        return std::nullopt;
    const auto f = frequencies.find(vcard::upper(freq->second));
    if (f == frequencies.end())
        return std::nullopt;

    Json r = Json::object();
    r["frequency"] = std::to_string(f->second);
    long interval = 1;
    if (const auto it = parts.find("INTERVAL"); it != parts.end())
        interval = number(it->second).value_or(1);
    r["interval"] = std::to_string(interval);
    if (const auto it = parts.find("UNTIL"); it != parts.end()) {
        if (const auto t = datetext::parse(it->second, offset))
            r["endDate"] = datetext::compact(*t, offset);
    }
    if (const auto it = parts.find("COUNT"); it != parts.end()) {
        if (const auto n = number(it->second); n && *n != 0)
            r["occurrenceCount"] = std::to_string(*n);
    }
    if (const auto it = parts.find("WKST"); it != parts.end()) {
        if (const int day = weekdayNumber(it->second); day > 0)
            r["firstDayOfTheWeek"] = std::to_string(day);
    }
    if (const auto it = parts.find("BYDAY"); it != parts.end()) {
        Json days = Json::array();
        for (const std::string& entry : commaList(it->second)) days.push_back(weekdayNumber(entry));
        if (!days.empty())
            r["daysOfTheWeek"] = std::move(days);
    }
    const std::pair<const char*, const char*> lists[] = {{"BYMONTHDAY", "daysOfTheMonth"},
                                                         {"BYYEARDAY", "daysOfTheYear"},
                                                         {"BYWEEKNO", "weeksOfTheYear"},
                                                         {"BYMONTH", "monthsOfTheYear"}};
    for (const auto& [part, key] : lists) {
        const auto it = parts.find(part);
        if (it == parts.end())
            continue;
        Json values = Json::array();
        for (const std::string& v : commaList(it->second))
            if (const auto n = number(v))
                values.push_back(*n);
        if (!values.empty())
            r[key] = std::move(values);
    }
    return r;
}

Json eventRecord(const CalendarInfo& calendar, const CalendarOccurrence& o, long offset) {
    const Card event = firstEvent(o.vevent).value_or(Card{});
    const std::optional<Card> series = o.series.empty() ? std::nullopt : firstEvent(o.series);
    const Card& ruleSource = series ? *series : event;
    const auto recurrence = getRecurrenceDetails(ruleSource, offset);
    const bool repeats = recurrence.has_value() || o.recurrenceId != 0;

    Json r = Json::object();
    r["calendar"] = calendar.title;
    r["source_event_id"] = textOf(event, "UID");
    r["title"] = textOf(event, "SUMMARY");
    r["startDate"] = datetext::dateTime(o.start, offset);
    r["endDate"] = datetext::dateTime(o.end, offset);
    if (const Property* created = event.find("CREATED"))
        if (const auto t = datetext::parse(created->text(), offset))
            r["creationDate"] = datetext::compact(*t, offset);
    const Property* start = event.find("DTSTART");
    if (start) {
        if (const auto tz = start->param("TZID"); !tz.empty())
            r["timezone"] = tz.front();
        else if (!start->value.empty() &&
                 (start->value.back() == 'Z' || start->value.back() == 'z'))
            r["timezone"] = "UTC";
    }
    if (const std::string location = textOf(event, "LOCATION"); !location.empty())
        r["location"] = location;
    r["isAllDay"] = start && isDateOnly(*start) ? "1" : "0";
    if (const std::string notes = textOf(event, "DESCRIPTION"); !notes.empty())
        r["notes"] = notes;
    Json attendees = Json::array();
    for (const Property* a : event.all("ATTENDEE"))
        if (const auto cn = a->param("CN"); !cn.empty() && !cn.front().empty())
            attendees.push_back(cn.front());
    if (!attendees.empty())
        r["attendees"] = std::move(attendees);
    for (const Card& child : event.children) {
        if (child.kind != "VALARM")
            continue;
        const Property* trigger = child.find("TRIGGER");
        if (!trigger)
            continue;
        if (trigger->hasParamValue("VALUE", "DATE-TIME")) {
            if (const auto t = datetext::parse(trigger->text(), offset))
                r["alarms"] = datetext::compact(*t, offset);
        } else if (const auto s = durationSeconds(trigger->text())) {
            r["alarms"] = fmt::format("{:f}", *s);
        }
        break;  // the first alarm only
    }
    if (repeats) {
        r["occurenceDate"] =
            datetext::compact(o.recurrenceId != 0 ? o.recurrenceId : o.start, offset);
        if (o.detached)
            r["isDetached"] = "1";
        if (recurrence)
            r["recurrence"] = *recurrence;
    }
    return r;
}

std::vector<std::pair<std::int64_t, std::int64_t>> fetchWindows(std::int64_t now, long offset) {
    // The same local day and time, `years` years away (29 February becomes 28 February).
    const std::int64_t local = now + offset;
    std::int64_t days = local / 86400, secs = local % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    const datetext::CivilDate today = datetext::civilFromDays(days);
    auto shifted = [&](int years) {
        int d = today.day;
        if (today.month == 2 && d == 29)
            d = 28;
        return datetext::daysFromCivil(today.year + years, today.month, d) * 86400 + secs - offset;
    };
    std::vector<std::pair<std::int64_t, std::int64_t>> windows;
    for (int from = -50; from < 50; from += 2)
        windows.emplace_back(shifted(from), shifted(from + 2));
    return windows;
}

std::optional<Json> collect(Calendars& calendars, const std::vector<CalendarInfo>& chosen,
                            std::int64_t now, long offset, const std::atomic<bool>& cancelled,
                            const std::function<void(const CollectProgress&)>& progress) {
    const auto windows = fetchWindows(now, offset);
    CollectProgress p;
    p.steps = windows.size() * chosen.size();
    Json records = Json::array();
    for (const CalendarInfo& calendar : chosen) {
        std::set<std::string> seen;           // occurrences already taken (id and original start)
        std::set<std::string> birthdaysSeen;  // event ids of a birthday calendar
        for (const auto& [from, to] : windows) {
            if (cancelled)
                return std::nullopt;
            log("oneYearAgo={} +0000", datetext::dateTime(from, 0));
            log("oneYearFromNow={} +0000", datetext::dateTime(to, 0));
            for (const CalendarOccurrence& o : calendars.occurrences(calendar.id, from, to)) {
                Json record = eventRecord(calendar, o, offset);
                const std::string id = record["source_event_id"];
                // An occurrence that crosses the border of two windows is fetched in both.
                const std::string key =
                    id + "|" + std::to_string(o.recurrenceId != 0 ? o.recurrenceId : o.start);
                if (!seen.insert(key).second)
                    continue;
                if (calendar.kind == CalendarKind::Birthday && !birthdaysSeen.insert(id).second)
                    continue;
                records.push_back(std::move(record));
            }
            ++p.step;
            p.records = records.size();
            if (progress)
                progress(p);
        }
    }
    return records;
}

}  // namespace zv::events

#include "platform/linux/EdsCalendars.h"

#include "core/util/Log.h"
#include "platform/linux/GObjectPtr.h"

#include <libecal/libecal.h>

#include <ctime>
#include <set>

namespace zv {
namespace {

struct ErrorPtr {
    GError* error = nullptr;
    ~ErrorPtr() { g_clear_error(&error); }
    std::string text() const { return error ? error->message : "unknown error"; }
};

CalendarKind kindOf(ESource* source) {
    auto* ext =
        static_cast<ESourceBackend*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
    const char* backend = ext ? e_source_backend_get_backend_name(ext) : nullptr;
    const std::string name = backend ? backend : "";
    if (name == "local")
        return CalendarKind::Local;
    if (name == "caldav")
        return CalendarKind::CalDAV;
    if (name == "ews")
        return CalendarKind::Exchange;
    if (name == "webcal")
        return CalendarKind::Subscription;
    if (name == "contacts")
        return CalendarKind::Birthday;
    return CalendarKind::Other;
}

long localOffsetNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm.tm_gmtoff;
}

// Seconds since the epoch of a time as the server hands it; a date alone is local midnight.
std::int64_t epochOf(const ICalTime* t) {
    if (!t || i_cal_time_is_null_time(t))
        return 0;
    if (i_cal_time_is_date(t))
        return static_cast<std::int64_t>(
                   i_cal_time_as_timet_with_zone(t, i_cal_timezone_get_utc_timezone())) -
               localOffsetNow();
    ICalTimezone* zone = i_cal_time_get_timezone(t);
    const std::int64_t v =
        i_cal_time_as_timet_with_zone(t, zone ? zone : i_cal_timezone_get_utc_timezone());
    if (zone)
        g_object_unref(zone);
    return v;
}

std::string icalText(ICalComponent* c) {
    gchar* s = i_cal_component_as_ical_string(c);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// What the stored objects of one event say: its series with the rule, the occurrences changed on
// their own.
struct Series {
    std::string master;
    std::set<std::int64_t> detached;
};

struct Collecting {
    ECalClient* client;
    std::map<std::string, Series> series;
    std::vector<CalendarOccurrence> out;

    Series& seriesOf(const std::string& uid) {
        const auto it = series.find(uid);
        if (it != series.end())
            return it->second;
        Series s;
        GSList* comps = nullptr;
        ErrorPtr err;
        if (e_cal_client_get_objects_for_uid_sync(client, uid.c_str(), &comps, nullptr,
                                                  &err.error)) {
            for (GSList* l = comps; l; l = l->next) {
                auto* comp = static_cast<ECalComponent*>(l->data);
                ICalComponent* ical = e_cal_component_get_icalcomponent(comp);
                if (e_cal_component_has_rrules(comp)) {
                    s.master = icalText(ical);
                } else if (e_cal_component_is_instance(comp)) {
                    ICalTime* rid = i_cal_component_get_recurrenceid(ical);
                    s.detached.insert(epochOf(rid));
                    if (rid)
                        g_object_unref(rid);
                }
            }
            g_slist_free_full(comps, g_object_unref);
        }
        return series.emplace(uid, std::move(s)).first->second;
    }
};

gboolean onInstance(ICalComponent* icomp, ICalTime* start, ICalTime* end, gpointer data,
                    GCancellable*, GError**) {
    auto* c = static_cast<Collecting*>(data);
    try {
        const char* uidText = i_cal_component_get_uid(icomp);
        const std::string uid = uidText ? uidText : "";
        const Series& series = c->seriesOf(uid);
        CalendarOccurrence o;
        o.vevent = icalText(icomp);
        o.start = epochOf(start);
        o.end = epochOf(end);
        ICalTime* rid = i_cal_component_get_recurrenceid(icomp);
        const std::int64_t recurrence = epochOf(rid);
        if (rid)
            g_object_unref(rid);
        o.detached = recurrence != 0 && series.detached.count(recurrence) > 0;
        if (!series.master.empty() || o.detached) {
            o.series = series.master;
            o.recurrenceId = recurrence;
        }
        c->out.push_back(std::move(o));
    } catch (const std::exception& e) {
        logException("EdsCalendars instance", e.what());
    }
    return TRUE;
}

}  // namespace

struct EdsCalendars::Impl {
    GObjectPtr<ESourceRegistry> registry;
    std::map<std::string, GObjectPtr<EClient>> clients;

    ESourceRegistry* ensureRegistry() {
        if (!registry) {
            ErrorPtr err;
            registry =
                GObjectPtr<ESourceRegistry>::adopt(e_source_registry_new_sync(nullptr, &err.error));
            if (!registry)
                logException("EdsCalendars", err.text());
        }
        return registry.get();
    }
};

EdsCalendars::EdsCalendars() : impl_(std::make_unique<Impl>()) {}
EdsCalendars::~EdsCalendars() = default;

bool EdsCalendars::requestAccess() {
    // The desktop has no permission prompt of its own for calendars: access is there when the
    // calendar service answers.
    std::lock_guard lock(mutex_);
    return impl_->ensureRegistry() != nullptr;
}

std::vector<CalendarInfo> EdsCalendars::calendars() {
    std::lock_guard lock(mutex_);
    std::vector<CalendarInfo> out;
    ESourceRegistry* registry = impl_->ensureRegistry();
    if (!registry)
        return out;
    GList* sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
    for (GList* l = sources; l; l = l->next) {
        auto* source = static_cast<ESource*>(l->data);
        out.push_back(
            {e_source_get_uid(source), e_source_get_display_name(source), kindOf(source)});
    }
    g_list_free_full(sources, g_object_unref);
    return out;
}

std::vector<CalendarOccurrence> EdsCalendars::occurrences(const std::string& calendarId,
                                                          std::int64_t from, std::int64_t to) {
    std::lock_guard lock(mutex_);
    ESourceRegistry* registry = impl_->ensureRegistry();
    if (!registry)
        return {};
    auto& client = impl_->clients[calendarId];
    if (!client) {
        auto source =
            GObjectPtr<ESource>::adopt(e_source_registry_ref_source(registry, calendarId.c_str()));
        if (!source)
            return {};
        ErrorPtr err;
        client = GObjectPtr<EClient>::adopt(
            e_cal_client_connect_sync(source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                      static_cast<guint32>(-1), nullptr, &err.error));
        if (!client) {
            log("EdsCalendars: {} not read: {}", calendarId, err.text());
            impl_->clients.erase(calendarId);
            return {};
        }
    }
    Collecting c{E_CAL_CLIENT(client.get()), {}, {}};
    e_cal_client_generate_instances_sync(c.client, static_cast<time_t>(from),
                                         static_cast<time_t>(to), nullptr, onInstance, &c);
    return std::move(c.out);
}

}  // namespace zv

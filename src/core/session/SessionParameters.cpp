#include "core/session/SessionParameters.h"

#include "core/session/SessionIdentity.h"
#include "core/util/Log.h"
#include "core/util/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace zv {
namespace {

using Json = nlohmann::json;
using Caption = std::optional<std::string> SessionState::*;

// The caption ids the client uses and the fields they set. "510" names the product caption and
// the contacts screen at once.
struct CaptionId {
    const char* id;
    Caption field;
};
constexpr CaptionId kCaptions[] = {
    {"510", &SessionState::mainCaption},
    {"510", &SessionState::contactsCaption},
    {"320", &SessionState::draftQuestionCaption},
    {"2777", &SessionState::closeAllTabsCaption},
    {"54", &SessionState::okCaption},
    {"55", &SessionState::cancelCaption},
    {"1349", &SessionState::yesCaption},
    {"1350", &SessionState::noCaption},
    {"3340", &SessionState::homeDashboardCaption},
    {"3398", &SessionState::noEventsCaption},
    {"3397", &SessionState::selectCalendarCaption},
    {"3394", &SessionState::importCalendarsCaption},
    {"3411", &SessionState::eventsDetectedCaption},
    {"3414", &SessionState::stillImportingCaption},
    {"3565", &SessionState::nightCloseNoticeCaption},
    {"3566", &SessionState::resumeWorkCaption},
};
// Taken only when the service sends it; otherwise the built-in question stays.
constexpr CaptionId kOptionalCaption = {"3603", &SessionState::takeOwnershipQuestion};

const Json kAbsent;  // null: what an absent key reads as

const Json& member(const Json& record, const char* key) {
    if (!record.is_object())
        return kAbsent;
    const auto it = record.find(key);
    return it == record.end() ? kAbsent : *it;
}

std::optional<std::string> textOf(const Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    return std::nullopt;
}

bool flagOf(const Json& record, const char* key) {
    return recordInteger(member(record, key)) == 1;
}

std::optional<std::vector<std::string>> textList(const Json& value, const char* key) {
    if (value.is_null())
        return std::nullopt;
    if (!value.is_array()) {
        log("init params: {} is not a list, ignored", key);
        return std::nullopt;
    }
    std::vector<std::string> out;
    out.reserve(value.size());
    for (const auto& item : value) {
        if (item.is_string())
            out.push_back(item.get<std::string>());
    }
    return out;
}

// PHP-style services send an empty object as []; both mean "no entries".
bool isEmptyDictionary(const Json& value) {
    return (value.is_array() && value.empty()) || (value.is_object() && value.empty());
}

std::int64_t integerOr0(const Json& entry, const char* key) {
    return recordInteger(member(entry, key)).value_or(0);
}

// Keys of a JSON object ordered by an integer member of their values, ascending. Equal values
// keep the key order (nlohmann keeps object keys sorted), so the order is at least repeatable.
std::vector<std::string> keysByInteger(const Json& object, const char* key) {
    std::vector<std::pair<std::int64_t, std::string>> items;
    if (object.is_object()) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            items.emplace_back(integerOr0(it.value(), key), it.key());
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (auto& item : items) keys.push_back(std::move(item.second));
    return keys;
}

std::string_view trimBlanks(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::optional<std::int64_t> truncated(double d) {
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(d));
}

}  // namespace

std::optional<std::int64_t> recordInteger(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float())
        return truncated(value.get<double>());
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_string()) {
        // from_chars does not depend on the process locale, unlike strtod under a GUI locale.
        const std::string& s = value.get_ref<const std::string&>();
        std::string_view t = trimBlanks(s);
        if (!t.empty() && t.front() == '+')
            t.remove_prefix(1);
        if (t.empty())
            return std::nullopt;
        std::int64_t i = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), i);
        if (ec == std::errc() && p == t.data() + t.size())
            return i;
        double d = 0;
        auto [q, ec2] = std::from_chars(t.data(), t.data() + t.size(), d);
        if (ec2 == std::errc() && q == t.data() + t.size())
            return truncated(d);
    }
    return std::nullopt;
}

InitParamsOutcome applyInitParams(SessionState& state, const std::optional<Json>& maybeRecord) {
    if (!maybeRecord || !maybeRecord->is_object())
        log("exit(noparams)");
    const Json& r = maybeRecord && maybeRecord->is_object() ? *maybeRecord : kAbsent;

    // Captions: when the service sends them, every used id takes the service's text, and an id it
    // leaves out leaves its field without a text.
    const Json& captions = member(r, "captions");
    if (captions.is_object()) {
        for (const auto& c : kCaptions) state.*c.field = textOf(member(captions, c.id));
        if (auto q = textOf(member(captions, kOptionalCaption.id))) {
            state.*kOptionalCaption.field = std::move(q);
        }
    } else if (!captions.is_null() && !isEmptyDictionary(captions)) {
        log("init params: captions is not an object, built-in captions kept");
    }
    state.dashboardCaption = state.homeDashboardCaption;

    state.allowTabsTearing = flagOf(r, "allow_tabs_tearing");
    log("AllowTabsTearing? {}", state.allowTabsTearing ? 1 : 0);
    state.allowBackup = flagOf(r, "allow_backup");
    log("AllowBackup? {}", state.allowBackup ? 1 : 0);
    state.useLaravelEmail = flagOf(r, "use_laravel_email");
    log("useLaravelEmail? {}", state.useLaravelEmail ? 1 : 0);

    state.internalUrls = textList(member(r, "internal_urls"), "internal_urls");
    state.inlineUrls = textList(member(r, "inline_urls"), "inline_urls");
    state.externalUrls = textList(member(r, "external_urls"), "external_urls");
    state.popupUrls = textList(member(r, "popup_urls"), "popup_urls");
    const Json& screens = member(r, "tabs_screens");
    if (screens.is_object()) {
        state.tabsScreens = screens;
    } else {
        state.tabsScreens = std::nullopt;
        if (!screens.is_null() && !isEmptyDictionary(screens)) {
            log("init params: tabs_screens is not an object, ignored");
        }
    }

    state.hdMain = flagOf(r, "hd_main");
    state.isBlocked = flagOf(r, "is_blocked");
    if (state.isBlocked)
        return InitParamsOutcome::Blocked;

    state.useLaravelMegamenu = false;
    state.autocloseDuringNight = flagOf(r, "autoclose_during_night");
    state.syncSnapshot = flagOf(r, "sync_snapshot");

    const Json& pages = member(r, "web_pages");
    state.webPages = pages.is_object() ? pages : Json::object();
    state.webPagesOrder = keysByInteger(*state.webPages, "id");

    state.laravelZone = textOf(member(r, "laravel_zone")).value_or("");
    const Json& mainMenu = member(r, "s1_menu");
    if (!mainMenu.is_null())
        state.moduleMenus[""] = mainMenu;

    log("<<<init params");
    return InitParamsOutcome::Applied;
}

bool hasInitialTabs(const SessionState& state) {
    return state.tabsScreens && state.tabsScreens->is_object() && !state.tabsScreens->empty();
}

std::vector<SessionTimerEntry> sessionTimers(const SessionState& state) {
    std::vector<SessionTimerEntry> timers;
    timers.push_back({SessionTimer::SyncFiles, "timerSyncFiles", 5});
    if (state.zorvaneInitDone) {
        timers.push_back({SessionTimer::MainTimerOperations, "timerMainTimerOperations", 20});
        timers.push_back({SessionTimer::MainTimerFast, "timerMainTimerFast", 4});
        timers.push_back({SessionTimer::MainTimerLong, "timerMainTimerLong", 120});
    }
    timers.push_back({SessionTimer::Scans, "timerScans", 5});
    timers.push_back({SessionTimer::Backup, "timerBackup", 1200});
    if (state.syncSnapshot)
        timers.push_back({SessionTimer::Snapshot, "timerSnapshot", 900});
    if (state.autocloseDuringNight) {
        timers.push_back({SessionTimer::NightCountdown, "timerNightCountdown",
                          state.nightCountdownCheckInterval});
    }
    return timers;
}

std::vector<InitialScreenTab> planInitialTabs(SessionState& state) {
    std::vector<InitialScreenTab> tabs;
    if (!state.tabsScreens || !state.tabsScreens->is_object())
        return tabs;
    const Json& screens = *state.tabsScreens;

    state.initialTabCounter = 1;
    state.mainTabIndex = 0;
    std::int64_t kept = 0;  // entries with a link, whether opened here or not
    for (const std::string& screenId : keysByInteger(screens, "pos")) {
        const Json& entry = screens.at(screenId);
        log("adding tab: {}", screenId);
        const std::string link = getValidLink(state, textOf(member(entry, "link")).value_or(""));
        if (link.empty())
            continue;

        const std::optional<std::string> title = textOf(member(entry, "title"));
        const std::string menu = textOf(member(entry, "menu")).value_or("");
        bool mainScreen = false;
        if (screenId == "C") {
            state.contactsCaption = title;
            state.mainTabIndex = kept;
            mainScreen = !state.hdMain;
        } else if (screenId == "D") {
            state.dashboardCaption = title;
            mainScreen = state.hdMain;
        }
        if (mainScreen && !state.zorvaneInitDone) {
            state.menuCaptions[menu] = title.value_or("");
            ++kept;
            continue;
        }

        InitialScreenTab tab;
        tab.screenId = screenId;
        tab.key = textOf(member(entry, "key")).value_or("");
        tab.title = title.value_or("");
        tab.link = link;
        tab.menu = menu;
        state.screenOrdinals[tab.key] = std::to_string(state.initialTabCounter);
        ++state.initialTabCounter;
        state.menuCaptions[tab.menu] = tab.title;
        log("load initial tab: {}='{}' [{}]", tab.key, tab.title, tab.link);
        TabLinkKeys keys = tabLinkKeys(tab.link);
        if (tab.link.find("/authenticateIOS/") != std::string::npos) {
            log("key2={}, key3={}", keys.key2, keys.key3);
        }
        tab.key2 = std::move(keys.key2);
        tab.key3 = std::move(keys.key3);
        tabs.push_back(std::move(tab));
        ++kept;
    }
    return tabs;
}

TabLinkKeys tabLinkKeys(const std::string& link) {
    if (link.find("/authenticateIOS/") == std::string::npos)
        return {link, link};
    std::string host, token, param;
    const auto halves = split(link, "?");
    if (halves.size() == 2) {
        const auto sides = split(halves[0], "/authenticateIOS/");
        if (sides.size() == 2) {
            host = sides[0];
            const auto fields = split(sides[1], "/");
            if (fields.size() >= 4)
                token = fields[0];
        }
        const auto params = split(halves[1], "&");
        if (params.size() == 2)
            param = params[0];
    }
    return {host + "/" + token + "?" + param, host + "/" + token + "/?" + param};
}

InitialTabsFinish finishInitialTabs(SessionState& state) {
    InitialTabsFinish finish;
    if (state.hdMain) {
        finish.tab0 = InitialTabsFinish::Retitle{captionText(state.dashboardCaption), "dashboard"};
    } else if (!state.zorvaneInitDone) {
        // A "login" session did not open its contacts screen: the page flow's first tab is it,
        // and it moves to where that screen stands among the initial screens.
        finish.tab0 = InitialTabsFinish::Retitle{captionText(state.contactsCaption), "contact"};
        finish.positionMainTab = state.mainTabIndex;
    }
    state.loadingInitialTabs = false;
    if (state.hdMain) {
        state.currentModule = "home_dashboard";
        finish.startDocumentScreenKey = "Dashboard";
    } else {
        state.currentModule = "";
    }
    finish.closeStartWindow = state.zorvaneInitDone;
    return finish;
}

}  // namespace zv

#pragma once
// The session parameter record that the service sends after login, and the session start that
// follows from it: which background timers run, which initial screen tabs open in which order,
// and how the tab window is finished once they are open. Everything here works on SessionState
// and plain values; the start document carries out the returned plans with the real timers and
// the tab window.
#include "core/session/SessionState.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// ---- The record

enum class InitParamsOutcome {
    Applied,  // the session goes on: forced check-in, snapshot, timers, initial tabs
    Blocked,  // "is_blocked" is 1: show the exit window and nothing else
};

// Reads the record into the state: captions, flags, URL lists, pages, initial screens, zone and
// the main menu. No record (the "init-mac" call failed), or one that is not a JSON object, logs
// "exit(noparams)" and reads as a record without any key: every flag 0, no lists, built-in
// captions. A blocked session stops after "is_blocked" is read, as the service expects; the
// remaining keys are then not read.
InitParamsOutcome applyInitParams(SessionState& state, const std::optional<nlohmann::json>& record);

// A record value read as an integer: a JSON number (a fraction is cut off), true/false as 1/0, or
// a text that holds a number and nothing else (blanks around it allowed). Anything else gives
// nothing. A flag is set exactly when this gives 1.
std::optional<std::int64_t> recordInteger(const nlohmann::json& value);

// True when the session has initial screens to open; without them the tab window is neither
// filled nor shown and the start window stays.
bool hasInitialTabs(const SessionState& state);

// ---- Background timers

enum class SessionTimer {
    SyncFiles,            // check-in pass
    MainTimerOperations,  // remote operations
    MainTimerFast,        // fast heartbeat
    MainTimerLong,        // long heartbeat
    Scans,                // scan queue
    Backup,               // backups
    Snapshot,             // snapshots
    NightCountdown,       // night auto-close check
};

struct SessionTimerEntry {
    SessionTimer timer;
    std::string_view field;  // the start document's field that holds it, e.g. "timerSyncFiles"
    int intervalSeconds;     // repeating interval
};

// The repeating timers this session starts, in the order they are created. The three heartbeat
// timers run only for sessions started by "successlogin" or "init"; snapshots and the night
// check only when the session enables them.
std::vector<SessionTimerEntry> sessionTimers(const SessionState& state);

// ---- Initial screen tabs

// One tab to add to the tab window, in the foreground with always-show set: title and icon (the
// image named by key) are final, m_key/m_key2/m_key3 are key/key2/key3, the tab loads link and is
// registered in urlTabs under the link's URL text.
struct InitialScreenTab {
    std::string screenId;  // the "tabs_screens" key ("C", "D", ...)
    std::string key;
    std::string title;
    std::string link;  // the entry's link with the station text added to authentication links
    std::string menu;
    std::string key2;
    std::string key3;
};

// Walks "tabs_screens" by ascending integer "pos" and answers the tabs to add, in order. On the
// way it logs each entry, skips entries whose link is empty, takes the titles of the "C" and "D"
// screens as contactsCaption and dashboardCaption, sets mainTabIndex to the position of "C"
// among the kept entries, and for every tab to add numbers it in screenOrdinals and records its
// title in menuCaptions. In a session started by "login" the main screen (C, or D when the home
// dashboard is the main screen) is not added: it comes through the page flow, and only its menu
// caption is recorded.
std::vector<InitialScreenTab> planInitialTabs(SessionState& state);

// The two further forms of an initial screen link that let a new-window request reuse its tab.
// For "HOST/authenticateIOS/T/x/y/z?A&B": key2 = "HOST/T?A", key3 = "HOST/T/?A" (T only when at
// least four "/"-fields follow, A only when the query has exactly two "&"-fields). A link without
// "/authenticateIOS/" is its own key2 and key3.
struct TabLinkKeys {
    std::string key2;
    std::string key3;
};
TabLinkKeys tabLinkKeys(const std::string& link);

// What is left to do once the initial tabs are open. applied to the state already:
// loadingInitialTabs = 0 and currentModule.
struct InitialTabsFinish {
    struct Retitle {
        std::string title;
        std::string icon;  // a named image
    };
    std::optional<Retitle> tab0;                        // new title and icon of tab 0
    std::optional<std::int64_t> positionMainTab;        // then move tab 0 right this many places
    std::optional<std::string> startDocumentScreenKey;  // the start document's m_webPageTitle
    bool closeStartWindow = false;                      // close the start window and its document
    // Always afterwards: select tab 0 and make it active, close the splash, show the tab window.
};
InitialTabsFinish finishInitialTabs(SessionState& state);

}  // namespace zv

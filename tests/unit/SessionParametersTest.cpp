#include "tests/support/LogCapture.h"

#include "core/session/SessionParameters.h"

#include "core/util/Log.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zv {
namespace {

using Json = nlohmann::json;

TEST(InitParams, NoRecordLeavesEverythingOffAndTheBuiltInCaptions) {
    SessionState state;
    LogCapture capture;
    // A missing record is not a failure: the outcome is Applied, and the log still runs through to
    // its closing line.
    EXPECT_EQ(applyInitParams(state, std::nullopt), InitParamsOutcome::Applied);
    EXPECT_EQ(capture.lines.front(), "[zv] exit(noparams)");
    EXPECT_TRUE(capture.has("[zv] AllowTabsTearing? 0"));
    EXPECT_TRUE(capture.has("[zv] AllowBackup? 0"));
    EXPECT_EQ(capture.lines.back(), "[zv] <<<init params");
    // Both start as 1 and an absent key means 0.
    EXPECT_FALSE(state.allowTabsTearing);
    EXPECT_FALSE(state.allowBackup);
    // The lists stay unset rather than empty, which lets later code tell "not sent" from "sent
    // without entries". The web pages below are different: they are set, but empty.
    EXPECT_FALSE(state.internalUrls);
    EXPECT_FALSE(state.tabsScreens);
    EXPECT_FALSE(hasInitialTabs(state));
    EXPECT_EQ(state.okCaption, "Ok");
    EXPECT_EQ(state.dashboardCaption, "Home dashboard");
    ASSERT_TRUE(state.webPages);
    EXPECT_TRUE(state.webPages->empty());
    EXPECT_EQ(state.laravelZone, "");
    // The menu sent as s1_menu is stored under the empty module name. The check uses contains
    // because operator[] would insert the entry it looks for.
    EXPECT_FALSE(state.moduleMenus.contains(""));
}

TEST(InitParams, CaptionsReplaceEveryUsedIdOnceSent) {
    SessionState state;
    applyInitParams(state, Json{{"captions",
                                 {{"510", "Zorvane Relaties"},
                                  {"55", "Annuleren"},
                                  {"3340", "Startpagina"},
                                  {"9999", "unused"}}}});
    EXPECT_EQ(state.mainCaption, "Zorvane Relaties");
    EXPECT_EQ(state.contactsCaption, "Zorvane Relaties");
    EXPECT_EQ(state.cancelCaption, "Annuleren");
    EXPECT_EQ(state.okCaption, std::nullopt) << "an id the service left out has no text";
    EXPECT_EQ(state.resumeWorkCaption, std::nullopt);
    EXPECT_EQ(state.dashboardCaption, "Startpagina");
    EXPECT_EQ(captionText(state.okCaption), "");
    // The ownership question is kept unless the service sends its own.
    EXPECT_EQ(state.takeOwnershipQuestion, SessionState{}.takeOwnershipQuestion);
    applyInitParams(state, Json{{"captions", {{"3603", "Eigen document?"}}}});
    EXPECT_EQ(state.takeOwnershipQuestion, "Eigen document?");
}

TEST(InitParams, FlagsAreSetOnlyByTheIntegerOne) {
    struct Case {
        Json value;
        bool expected;
    };
    const Case cases[] = {
        {1, true},
        {"1", true},
        {" 1 ", true},
        {1.0, true},
        {"1.0", true},
        {true, true},
        {2, false},
        {"2", false},
        {0, false},
        {-1, false},
        {"", false},
        {"1x", false},
        {"one", false},
        {nullptr, false},
        {Json::array({1}), false},
        {18446744073709551615u, false},
    };
    for (const auto& c : cases) {
        SessionState state;
        applyInitParams(state, Json{{"allow_backup", c.value}, {"sync_snapshot", c.value}});
        EXPECT_EQ(state.allowBackup, c.expected) << c.value.dump();
        EXPECT_EQ(state.syncSnapshot, c.expected) << c.value.dump();
    }
}

TEST(InitParams, ListsPagesZoneAndMenu) {
    SessionState state;
    LogCapture capture;
    // The menu is kept as sent, without being interpreted, so the last check can compare it as a
    // whole.
    const Json menu = {{"items", Json::array({"a"})}};
    applyInitParams(state, Json{
                               {"allow_tabs_tearing", 1},
                               {"internal_urls", {"https://a.test/", 5, "https://b.test/"}},
                               {"popup_urls", Json::array()},
                               {"web_pages",
                                {{"page=b", {{"id", 20}, {"title", "B"}}},
                                 {"page=a", {{"id", "3"}, {"title", "A"}}},
                                 {"page=c", {{"id", 100}}},
                                 {"page=none", {{"title", "no id"}}}}},
                               {"laravel_zone", "S"},
                               {"s1_menu", menu},
                           });
    EXPECT_TRUE(capture.has("[zv] AllowTabsTearing? 1"));
    // The number 5 among the addresses is dropped, and the texts around it keep their order.
    EXPECT_EQ(state.internalUrls, (std::vector<std::string>{"https://a.test/", "https://b.test/"}));
    // An empty list that was sent is stored as an empty list, while the external list, which was
    // not sent, stays unset.
    EXPECT_EQ(state.popupUrls, std::vector<std::string>{});
    EXPECT_FALSE(state.externalUrls);
    // By integer id, whether sent as a number or a text; a page without an id counts as 0, and
    // 100 sorts after 20 (no text comparison).
    EXPECT_EQ(state.webPagesOrder,
              (std::vector<std::string>{"page=none", "page=a", "page=b", "page=c"}));
    // The order list holds only the page names; each page's record is looked up by that name.
    EXPECT_EQ((*state.webPages)["page=b"]["title"], "B");
    EXPECT_EQ(state.laravelZone, "S");
    EXPECT_EQ(state.moduleMenus[""], menu);
}

TEST(InitParams, BlockedSessionStopsReading) {
    SessionState state;
    LogCapture capture;
    // The blocked flag is read before the other values checked here, so a record that also carries
    // settings leaves them unread.
    EXPECT_EQ(applyInitParams(state, Json{{"is_blocked", 1},
                                          {"sync_snapshot", 1},
                                          {"tabs_screens", {{"C", {{"pos", 1}, {"link", "x"}}}}},
                                          {"laravel_zone", "P"}}),
              InitParamsOutcome::Blocked);
    EXPECT_TRUE(state.isBlocked);
    EXPECT_FALSE(state.syncSnapshot);
    // Reading the key would have given "P", and reading an absent key gives an empty text, as the
    // test without a record shows. "D" means that neither happened.
    EXPECT_EQ(state.laravelZone, "D");
    EXPECT_FALSE(capture.has("[zv] <<<init params"));
}

TEST(SessionTimers, WhichTimersRunAndHowOften) {
    auto fields = [](const SessionState& s) {
        std::vector<std::string> out;
        for (const auto& t : sessionTimers(s)) {
            out.push_back(std::string(t.field) + "/" + std::to_string(t.intervalSeconds));
        }
        return out;
    };
    SessionState login;
    EXPECT_EQ(fields(login),
              (std::vector<std::string>{"timerSyncFiles/5", "timerScans/5", "timerBackup/1200"}));
    SessionState full;
    full.zorvaneInitDone = true;
    full.syncSnapshot = true;
    full.autocloseDuringNight = true;
    EXPECT_EQ(fields(full),
              (std::vector<std::string>{"timerSyncFiles/5", "timerMainTimerOperations/20",
                                        "timerMainTimerFast/4", "timerMainTimerLong/120",
                                        "timerScans/5", "timerBackup/1200", "timerSnapshot/900",
                                        "timerNightCountdown/1800"}));
}

// The initial screens of a typical company: contacts, dashboard and one more.
Json threeScreens() {
    return Json{
        {"C",
         {{"pos", 2},
          {"key", "C"},
          {"title", "Relaties"},
          {"link", "https://h.test/c"},
          {"menu", "m_c"}}},
        {"D",
         {{"pos", 1},
          {"key", "D"},
          {"title", "Dashboard"},
          {"link", "https://h.test/d"},
          {"menu", "m_d"}}},
        {"X",
         {{"pos", "3"},
          {"key", "X"},
          {"title", "Extra"},
          {"link", "https://h.test/x"},
          {"menu", "m_x"}}},
    };
}

// Reduces a plan to its screen ids, in opening order.
std::vector<std::string> screenIds(const std::vector<InitialScreenTab>& tabs) {
    std::vector<std::string> out;
    for (const auto& t : tabs) out.push_back(t.screenId);
    return out;
}

TEST(InitialTabs, OpenByPositionAndFinishWithoutTouchingTabZero) {
    SessionState state;
    state.zorvaneInitDone = true;
    state.tabsScreens = threeScreens();
    LogCapture capture;
    const auto tabs = planInitialTabs(state);
    EXPECT_EQ(screenIds(tabs), (std::vector<std::string>{"D", "C", "X"}));
    EXPECT_EQ(state.mainTabIndex, 1);
    EXPECT_EQ(state.contactsCaption, "Relaties");
    EXPECT_EQ(state.dashboardCaption, "Dashboard");
    EXPECT_EQ(state.screenOrdinals,
              (std::map<std::string, std::string>{{"D", "1"}, {"C", "2"}, {"X", "3"}}));
    EXPECT_EQ(state.initialTabCounter, 4);
    EXPECT_EQ(state.menuCaptions["m_x"], "Extra");
    EXPECT_EQ(tabs[1].link, "https://h.test/c");
    EXPECT_EQ(tabs[1].key2, "https://h.test/c");
    EXPECT_TRUE(capture.has("[zv] adding tab: D"));
    EXPECT_TRUE(capture.has("[zv] load initial tab: C='Relaties' [https://h.test/c]"));

    const InitialTabsFinish finish = finishInitialTabs(state);
    EXPECT_FALSE(finish.tab0);
    EXPECT_FALSE(finish.positionMainTab);
    EXPECT_TRUE(finish.closeStartWindow);
    EXPECT_FALSE(state.loadingInitialTabs);
    EXPECT_EQ(state.currentModule, "");
}

TEST(InitialTabs, LoginSessionLeavesTheMainScreenToThePageFlow) {
    SessionState state;  // started by "login": zorvaneInitDone stays 0
    state.tabsScreens = threeScreens();
    const auto tabs = planInitialTabs(state);
    EXPECT_EQ(screenIds(tabs), (std::vector<std::string>{"D", "X"}));
    // The caption of C is recorded although no tab is planned for it, because the page flow needs
    // it later.
    EXPECT_EQ(state.menuCaptions["m_c"], "Relaties");
    EXPECT_FALSE(state.screenOrdinals.contains("C"));
    // Ordinals count opened tabs, not positions: X has position 3 but is the second tab.
    EXPECT_EQ(state.screenOrdinals["X"], "2");

    const InitialTabsFinish finish = finishInitialTabs(state);
    ASSERT_TRUE(finish.tab0);
    EXPECT_EQ(finish.tab0->title, "Relaties");
    EXPECT_EQ(finish.tab0->icon, "contact");
    // D comes before C by position, so the main tab belongs at index 1.
    EXPECT_EQ(finish.positionMainTab, 1);
    EXPECT_FALSE(finish.closeStartWindow);
}

TEST(InitialTabs, HomeDashboardAsMainScreen) {
    SessionState state;
    // The flag exchanges the roles of C and D: whichever is the main screen is the one a login
    // session leaves out.
    state.hdMain = true;
    state.tabsScreens = threeScreens();
    // In a "login" session the dashboard is now the screen left out, and C is opened.
    EXPECT_EQ(screenIds(planInitialTabs(state)), (std::vector<std::string>{"C", "X"}));
    const InitialTabsFinish finish = finishInitialTabs(state);
    ASSERT_TRUE(finish.tab0);
    EXPECT_EQ(finish.tab0->title, "Dashboard");
    EXPECT_EQ(finish.tab0->icon, "dashboard");
    // Unlike the contacts case above, no position is returned for the main tab.
    EXPECT_FALSE(finish.positionMainTab);
    EXPECT_EQ(finish.startDocumentScreenKey, "Dashboard");
    EXPECT_EQ(state.currentModule, "home_dashboard");
}

TEST(InitialTabs, EntriesWithoutLinkAreSkippedAndNotCounted) {
    SessionState state;
    state.zorvaneInitDone = true;
    state.netIps = "81.2.3.4";
    // E has an empty link and N has none at all; both are dropped before anything is counted. That
    // is why C ends up at index 0 despite its position 2.
    state.tabsScreens = Json{
        {"E", {{"pos", 0}, {"key", "E"}, {"link", ""}}},
        {"N", {{"pos", 1}, {"key", "N"}}},
        {"C", {{"pos", 2}, {"key", "C"}, {"link", "https://h.test/authenticateIOS/1/2/3/4?a=1"}}},
    };
    const auto tabs = planInitialTabs(state);
    ASSERT_EQ(screenIds(tabs), std::vector<std::string>{"C"});
    EXPECT_EQ(state.mainTabIndex, 0);
    EXPECT_EQ(state.contactsCaption, std::nullopt) << "C without a title leaves no caption";
    // The address set above goes into the added p parameter. Only the start of the link is
    // compared, since the encoding of that value has its own test.
    EXPECT_TRUE(tabs[0].link.starts_with("https://h.test/authenticateIOS/1/2/3/4?a=1&p="));
    // The keys leave out the marker, the last three path fields and p, so a tab can be recognised
    // even when the station data in its link differs.
    EXPECT_EQ(tabs[0].key2, "https://h.test/1?a=1");
    EXPECT_EQ(tabs[0].key3, "https://h.test/1/?a=1");
}

TEST(TabLinkKeys, AuthenticationLinkForms) {
    struct Case {
        const char* link;
        const char* key2;
        const char* key3;
    };
    const Case cases[] = {
        {"https://h.test/crm?a=1", "https://h.test/crm?a=1", "https://h.test/crm?a=1"},
        {"https://h.test/authenticateIOS/tok/u/v/w?a=1&p=Q", "https://h.test/tok?a=1",
         "https://h.test/tok/?a=1"},
        // Three fields after the marker: no token.
        {"https://h.test/authenticateIOS/tok/u/v?a=1&p=Q", "https://h.test/?a=1",
         "https://h.test//?a=1"},
        // Not exactly two parameters: no parameter.
        {"https://h.test/authenticateIOS/tok/u/v/w?a=1&b=2&p=Q", "https://h.test/tok?",
         "https://h.test/tok/?"},
        // No query, or a second "?": neither part.
        {"https://h.test/authenticateIOS/tok/u/v/w", "/?", "//?"},
        {"https://h.test/authenticateIOS/t/u/v/w?a=1?b&p", "/?", "//?"},
    };
    for (const auto& c : cases) {
        const TabLinkKeys k = tabLinkKeys(c.link);
        EXPECT_EQ(k.key2, c.key2) << c.link;
        EXPECT_EQ(k.key3, c.key3) << c.link;
    }
}

}  // namespace
}  // namespace zv

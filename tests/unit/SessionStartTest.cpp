// The session start from the login page's commands through the parameter record to the tab
// window, the blocked session's exit window, and the quit request, on the fakes.
#include "tests/support/CoreFixture.h"
#include "tests/support/FakeExitWindow.h"
#include "tests/support/FakeTabStrip.h"

#include "core/app/Application.h"
#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"
#include "core/util/Text.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/MyTabContents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zv {
namespace {

namespace fs = std::filesystem;

// The requests go to the fake HTTP object, so no server has to listen here; the address just has
// to match between the record and the expected loads.
constexpr const char* kBase = "http://127.0.0.1:8765";

// The caller's outer key and the inner key are separate values, as in the real record, which
// repeats the screen id inside.
Json screen(int pos, const std::string& key, const std::string& title, const std::string& link,
            const std::string& menu) {
    return {{"pos", pos}, {"key", key}, {"title", title}, {"link", link}, {"menu", menu}};
}

// A session parameter record as the service sends it: C at position 2, D at 1, X at 3.
Json sessionRecord() {
    const std::string zone = std::string(kBase) + "/ZorvT/users/zv_mac.php?page=";
    Json r;
    r["captions"] = {
        {"510", "Zorvane CRM"}, {"3340", "Home dashboard"}, {"54", "OK"}, {"2777", "Close all?"}};
    r["allow_tabs_tearing"] = 1;
    r["hd_main"] = 0;
    r["is_blocked"] = 0;
    // Object keys sort as C, D, X, so only sorting by position gives the expected Dashboard, CRM,
    // Extra.
    r["tabs_screens"] = {
        {"C", screen(2, "C", "CRM", zone + "crm/crm&from_login=yes", "tm_goto_contacts")},
        {"D", screen(1, "D", "Dashboard", zone + "crm/loader", "tm_goto_home_dashboard")},
        {"X", screen(3, "X", "Extra", zone + "extra/extra", "tm_goto_extra")},
    };
    r["web_pages"] = Json::object();
    return r;
}

class SessionStart : public CoreTest {
  protected:
    SessionStart() : app(ctx.settings, fakes.platform) {
        // Installed before the application starts, so that no request goes unanswered.
        fakes.http.responder = [this](const HttpRequest& request) {
            if (request.url.ends_with("/init-mac")) {
                // An unset answer stands for a failing service, not for an empty record.
                if (!initAnswer)
                    return HttpResponse{500, "", ""};
                return HttpResponse{200, Json{{"status", 200}, {"data", *initAnswer}}.dump(), ""};
            }
            // Other endpoints, the logout among them, succeed with empty data.
            return HttpResponse{200, R"({"status":200,"data":{}})", ""};
        };
        app.start();
        // The login page has loaded in the start window.
        state().loginWindowPending = false;
    }

    SessionState& state() { return app.context().state; }
    WindowRegistry& windows() { return app.documents().windows(); }
    FakeWindow& startWindow() { return *fakes.windows.windows.at(0); }
    void page(const std::string& message) { startWindow().view.raiseAlert(message); }
    std::vector<const HttpRequest*> requestsTo(const std::string& endpoint) const {
        std::vector<const HttpRequest*> out;
        for (const auto& r : fakes.http.requests) {
            if (r.url.ends_with("/" + endpoint))
                out.push_back(&r);
        }
        return out;
    }
    FakeTabStrip* tabWindow() {
        return fakes.tabStrips.created.empty() ? nullptr : fakes.tabStrips.created.front();
    }
    std::vector<std::string> tabLoads() {
        std::vector<std::string> loads;
        for (const auto& t : tabWindow()->tabs) {
            const auto* view = dynamic_cast<FakeWebView*>(t.view);
            loads.push_back(view->loads.empty() ? "" : view->loads.front());
        }
        return loads;
    }

    // Declared before the application and so destroyed after it: the responder can still read the
    // answer while the application shuts down.
    std::optional<Json> initAnswer = sessionRecord();
    Application app;
};

TEST_F(SessionStart, SuccessloginOpensTheInitialTabsInPosOrderAndTakesOverFromTheStartWindow) {
    // Scans lying around are not reported by this command.
    fs::create_directories(localRoot() + "/scans");
    std::ofstream(localRoot() + "/scans/a.pdf") << "x";

    page("mac::successlogin::12|7|demo@zorvane.test|http://zone.test/ZorvT");

    SessionState& s = state();
    EXPECT_EQ(s.cid, "12");
    EXPECT_EQ(s.werk, "7");
    EXPECT_EQ(s.zvZone, "http://zone.test/ZorvT");
    EXPECT_EQ(fakes.defaults.get("LastZVUser"), "demo@zorvane.test");
    EXPECT_FALSE(s.onLoginScreen);
    EXPECT_TRUE(s.zorvaneInitDone);
    EXPECT_FALSE(s.userHash.empty());
    EXPECT_TRUE(fs::is_directory(localRoot() + "/fm"));
    EXPECT_TRUE(fs::is_directory(localRoot() + "/scans_queue"));

    const auto init = requestsTo("init-mac");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(Json::parse(init[0]->body).at("files"), "backup=0, bestanden=0, scans=0, scans_q=0");

    FakeTabStrip* strip = tabWindow();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->titles(), (std::vector<std::string>{"Dashboard", "CRM", "Extra"}));
    EXPECT_EQ(strip->tabs[0].icon, "D");
    EXPECT_EQ(strip->tabs[1].icon, "C");
    const std::string zone = std::string(kBase) + "/ZorvT/users/zv_mac.php?page=";
    EXPECT_EQ(tabLoads(),
              (std::vector<std::string>{zone + "crm/loader", zone + "crm/crm&from_login=yes",
                                        zone + "extra/extra"}));
    EXPECT_EQ(s.mainTabIndex, 1);
    EXPECT_EQ(s.openTabCount, 3);
    EXPECT_FALSE(s.loadingInitialTabs);
    EXPECT_EQ(s.screenOrdinals.at("C"), "2");
    EXPECT_EQ(s.menuCaptions.at("tm_goto_extra"), "Extra");
    const auto crm = windows().tabsBrowser->tabAtIndex(1);
    EXPECT_EQ(crm->m_key, "C");
    EXPECT_TRUE(crm->m_alreadySetTitle);
    EXPECT_EQ(windows().urlTabs.at(zone + "crm/crm&from_login=yes").lock(), crm);

    EXPECT_EQ(strip->activeIndex(), 0);
    EXPECT_TRUE(strip->shown);
    EXPECT_TRUE(startWindow().closed);
    EXPECT_EQ(fakes.desktop.quitRequests, 0);
    EXPECT_EQ(fakes.loop.quitCalls, 0);
    EXPECT_TRUE(log.has("[zv] init params>>>"));
    EXPECT_TRUE(log.has("[zv] adding tab: D"));
    EXPECT_TRUE(log.has("[zv] load initial tab: D='Dashboard' [" + zone + "crm/loader]"));
    EXPECT_TRUE(log.has("[zv] <<<init params"));
}

TEST_F(SessionStart, ASessionStartsOncePerRun) {
    // This record has ids but no screens, which is enough for a session to start and leave the
    // login screen.
    page("mac::init::" + base64(Json{{"data",
                                      {{"cid", 1234},
                                       {"werk", "8"},
                                       {"login_email", "init@zorvane.test"},
                                       {"zv_zone", "http://z/ZorvT"}}}}
                                    .dump()));
    ASSERT_FALSE(state().onLoginScreen);
    const std::string cidAfterFirst = state().cid;
    // Remembered so that a later command is noticed even if all it does is send a request.
    const std::size_t requests = fakes.http.requests.size();

    // The login screen has been left, so these commands must change neither the ids and the zone
    // nor the stored user, and no second tab window may appear.
    page("mac::successlogin::99|9|other@zorvane.test|http://other/ZorvT");
    page("mac::login::98|x|9");
    page("mac::init::" + base64(sessionRecord().dump()));
    EXPECT_EQ(state().cid, cidAfterFirst);
    EXPECT_EQ(state().zvZone, "http://z/ZorvT");
    EXPECT_EQ(fakes.defaults.get("LastZVUser"), "init@zorvane.test");
    EXPECT_EQ(fakes.http.requests.size(), requests);
    EXPECT_EQ(fakes.tabStrips.created.size(), 1u);
}

TEST_F(SessionStart, InitCarriesTheRecordItselfAndCallsNoService) {
    Json data = sessionRecord();
    // The ids sit in the same data object as the parameters, so this one command supplies what
    // successlogin gets from its fields and the service together.
    data["cid"] = 1234;
    data["werk"] = "8";
    data["login_email"] = "init@zorvane.test";
    data["zv_zone"] = "http://z/ZorvT";
    page("mac::init::" + base64(Json{{"data", data}}.dump()));

    EXPECT_EQ(state().cid, "1234");
    EXPECT_EQ(state().werk, "8");
    // The record came with the command, so it is not fetched a second time.
    EXPECT_TRUE(requestsTo("init-mac").empty());
    ASSERT_NE(tabWindow(), nullptr);
    EXPECT_EQ(tabWindow()->titles(), (std::vector<std::string>{"Dashboard", "CRM", "Extra"}));
    EXPECT_TRUE(startWindow().closed);
}

TEST_F(SessionStart, ArgumentsThatCannotStartASessionLeaveTheLoginPage) {
    // Three fields where successlogin needs four: the parse error ends up in the log and goes no
    // further.
    page("mac::successlogin::12|7|demo");
    EXPECT_TRUE(log.contains("[zv] runJavaScriptAlertPanelWithMessage exception: "));
    page("mac::init::not base64!");
    page("mac::init::" + base64(R"({"nodata":1})"));
    // The application still waits on the login screen, so the page can send a correct command
    // afterwards.
    EXPECT_TRUE(state().onLoginScreen);
    EXPECT_TRUE(requestsTo("init-mac").empty());
    EXPECT_TRUE(fakes.tabStrips.created.empty());
}

TEST_F(SessionStart, LoginStartsWithoutATabWindowAndCountsTheScans) {
    fs::create_directories(localRoot() + "/scans");
    std::ofstream(localRoot() + "/scans/a.pdf") << "x";

    page("mac::login::12|anything|9");
    EXPECT_EQ(state().cid, "12");
    EXPECT_EQ(state().werk, "9");
    // This flag separates the two commands: successlogin sets it and login does not, which decides
    // on the tab window here and on the main timers in the schedule test.
    EXPECT_FALSE(state().zorvaneInitDone);
    // The login command carries no login name, so there is nothing to remember.
    EXPECT_FALSE(fakes.defaults.get("LastZVUser"));
    const auto init = requestsTo("init-mac");
    ASSERT_EQ(init.size(), 1u);
    // Here the scan is counted, unlike after successlogin with the same file in place.
    EXPECT_EQ(Json::parse(init[0]->body).at("files"), "backup=0, bestanden=0, scans=1, scans_q=0");

    // The page flow brings the screens later; the contacts screen's caption is kept for it.
    EXPECT_TRUE(fakes.tabStrips.created.empty());
    EXPECT_EQ(state().menuCaptions.at("tm_goto_contacts"), "CRM");
    EXPECT_FALSE(startWindow().closed);
}

TEST_F(SessionStart, WithoutARecordTheSessionRunsOnTheBuiltInValuesInTheStartWindow) {
    // The service now answers 500, which is handled as a session without a record rather than as a
    // failed login.
    initAnswer.reset();
    page("mac::successlogin::12|7|demo@zorvane.test|http://zone.test/ZorvT");
    EXPECT_TRUE(log.has("[zv] exit(noparams)"));
    ASSERT_NE(tabWindow(), nullptr);
    // The tab window is created but has no screens to show. It stays hidden, and the start window
    // remains open so that the user still has a window.
    EXPECT_EQ(tabWindow()->count(), 0);
    EXPECT_FALSE(tabWindow()->shown);
    EXPECT_FALSE(startWindow().closed);
    EXPECT_EQ(state().okCaption, "Ok");
}

TEST_F(SessionStart, TheHomeDashboardAsMainScreenTitlesTabZero) {
    (*initAnswer)["hd_main"] = 1;
    page("mac::successlogin::12|7|demo@zorvane.test|http://zone.test/ZorvT");
    FakeTabStrip* strip = tabWindow();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->titles(), (std::vector<std::string>{"Dashboard", "CRM", "Extra"}));
    EXPECT_EQ(strip->tabs[0].icon, "dashboard");
    EXPECT_EQ(state().currentModule, "home_dashboard");
    EXPECT_EQ(windows().mainDocument.lock()->m_webPageTitle, "Dashboard");
}

TEST_F(SessionStart, ABlockedSessionShowsOnlyTheExitWindow) {
    (*initAnswer)["is_blocked"] = 1;
    page("mac::successlogin::13|1|blocked@zorvane.test|http://zone.test/ZorvT");

    FakeExitWindow* exit = fakes.exitWindows.last();
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(exit->visible);
    EXPECT_EQ(exit->notAllowedText, "This account may not use the desktop client.");
    EXPECT_EQ(exit->linkText, "Continue in the web version");
    // The tab window exists at this point, but a blocked session neither fills nor shows it.
    EXPECT_EQ(tabWindow()->count(), 0);
    EXPECT_FALSE(tabWindow()->shown);
    // No timers run, so a blocked session does no background sync, scans or backup.
    EXPECT_EQ(fakes.loop.timerCount(), 0u);
    EXPECT_FALSE(log.has("[zv] <<<init params"));

    // Closing the window is the user's way out: both closing flags are set before the quit
    // request, so the termination check below passes without a question.
    exit->userClose();
    EXPECT_TRUE(state().autoClosing);
    EXPECT_TRUE(state().forceCloseScreen);
    EXPECT_EQ(fakes.desktop.quitRequests, 1);
    EXPECT_TRUE(app.applicationShouldTerminate());  // nothing asks on the way out
}

TEST_F(SessionStart, TheExitWindowsLinkOpensTheWebVersionAndEndsTheApplication) {
    (*initAnswer)["is_blocked"] = 1;
    page("mac::successlogin::13|1|blocked@zorvane.test|http://zone.test/ZorvT");
    // The link leads to the web login page from the settings and then quits, just as closing the
    // window does.
    fakes.exitWindows.last()->userClickLink();
    EXPECT_EQ(fakes.desktop.openedUrls, std::vector<std::string>{ctx.settings.webLoginPage});
    // The window may already be destroyed or merely closed. The empty list has to be tested first,
    // because last() has no window to return in that case.
    EXPECT_TRUE(fakes.exitWindows.alive.empty() || fakes.exitWindows.last()->closed);
    EXPECT_EQ(fakes.desktop.quitRequests, 1);
}

TEST_F(SessionStart, TheQuitRequestAsksTheTabWindowAndLogsOut) {
    EXPECT_TRUE(app.applicationShouldTerminate());  // the login page: nothing to ask
    EXPECT_TRUE(requestsTo("logout-mac").empty());

    page("mac::successlogin::12|7|demo@zorvane.test|http://zone.test/ZorvT");
    // The second button declines. The tabs must all survive, and no logout may be sent, since the
    // session goes on.
    fakes.dialogs.answers = {kSecondButton};
    EXPECT_FALSE(app.applicationShouldTerminate());
    EXPECT_EQ(tabWindow()->count(), 3);
    EXPECT_EQ(state().openTabCount, 3);
    EXPECT_TRUE(requestsTo("logout-mac").empty());

    // The same request with the first button ends the session, and the logout is sent once.
    fakes.dialogs.answers = {kFirstButton};
    EXPECT_TRUE(app.applicationShouldTerminate());
    EXPECT_EQ(requestsTo("logout-mac").size(), 1u);
    // The question's text is caption 2777 of the record, not a built-in one.
    EXPECT_EQ(fakes.dialogs.ofKind(FakeDialogs::Kind::Question).at(0).text, "Close all?");
}

TEST(SessionTimers, TheScheduleFollowsTheStartCommandAndTheRecordsFlags) {
    struct Case {
        const char* name;
        std::string command;
        int syncSnapshot;
        bool heartbeats;
    };
    const Case cases[] = {
        {"successlogin with snapshots", "mac::successlogin::12|7|demo@zorvane.test|http://z", 1,
         true},
        {"login without snapshots", "mac::login::12|x|9", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreFixture f;
        Json record = sessionRecord();
        record["sync_snapshot"] = c.syncSnapshot;
        record["autoclose_during_night"] = 0;
        f.fakes.http.responder = [&record](const HttpRequest& request) {
            const Json data = request.url.ends_with("/init-mac") ? record : Json::object();
            return HttpResponse{200, Json{{"status", 200}, {"data", data}}.dump(), ""};
        };
        Application app(f.ctx.settings, f.fakes.platform);
        app.start();
        app.context().state.loginWindowPending = false;
        f.fakes.windows.windows.at(0)->view.raiseAlert(c.command);

        const auto doc = app.documents().windows().mainDocument.lock();
        ASSERT_NE(doc, nullptr);
        const auto interval = [&f](TimerId id) { return f.fakes.loop.timerInterval(id); };
        EXPECT_EQ(interval(doc->timerSyncFiles), 5);
        EXPECT_EQ(interval(doc->timerBackup), 1200);
        EXPECT_EQ(interval(doc->timerMainTimerOperations),
                  c.heartbeats ? std::optional<double>(20) : std::nullopt);
        EXPECT_EQ(interval(doc->timerMainTimerFast),
                  c.heartbeats ? std::optional<double>(4) : std::nullopt);
        EXPECT_EQ(interval(doc->timerMainTimerLong),
                  c.heartbeats ? std::optional<double>(120) : std::nullopt);
        EXPECT_EQ(interval(doc->timerSnapshot),
                  c.syncSnapshot ? std::optional<double>(900) : std::nullopt);
        EXPECT_EQ(doc->timerNightCountdown, 0u);
        // The timers keep to the order of the schedule: the check-in pass is made first.
        EXPECT_LT(doc->timerSyncFiles, doc->timerBackup);
        if (c.heartbeats) {
            EXPECT_LT(doc->timerSyncFiles, doc->timerMainTimerOperations);
            EXPECT_LT(doc->timerMainTimerLong, doc->timerBackup);
        }
    }
}

// None of these commands needs a session: they are sent while the login page is still showing.
TEST_F(SessionStart, SmallSessionCommands) {
    page("mac::setlastzvuser::someone@zorvane.test");
    EXPECT_EQ(fakes.defaults.get("LastZVUser"), "someone@zorvane.test");
    page("mac::setzvversionzone::7.1::http://zone2/ZorvT");
    EXPECT_EQ(state().zvZone, "http://zone2/ZorvT");
    // A missing second field clears the zone instead of keeping the earlier one.
    page("mac::setzvversionzone::7.1");
    EXPECT_EQ(state().zvZone, "");
    page("mac::forceexit::");
    EXPECT_EQ(fakes.desktop.quitRequests, 1);
}

}  // namespace
}  // namespace zv

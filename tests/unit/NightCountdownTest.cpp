// The night auto-close under the virtual clock: the half-hourly check, the countdown window, its
// ticks from the wall clock, the close at zero, the button and the cancel on a clock moved back.
#include "tests/support/RemoteSessionFixture.h"

#include "core/app/MyDocument.h"
#include "core/schedule/NightCountdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zv {
namespace {

// The fake loop starts at 09:30 UTC: this offset makes that moment the local time `hhmm`.
long offsetForLocal(int hours, int minutes) {
    return (hours * 3600L + minutes * 60L) - (9 * 3600L + 30 * 60L);
}

class NightClose : public RemoteSessionFixture {
  public:
    // A session started at the local time hh:mm, with the night auto-close on or off.
    void startAt(int hours, int minutes, bool feature = true) {
        fakes.host.utcOffset = offsetForLocal(hours, minutes);
        Json data = sessionData();
        data["autoclose_during_night"] = feature ? 1 : 0;
        startSession(data);
        doc = app.documents().windows().mainDocument.lock();
        ASSERT_NE(doc, nullptr);
    }

    // The activities sent to the service's log, in order, as "action|info".
    std::vector<std::string> activities() const {
        std::vector<std::string> out;
        for (const HttpRequest* r : requestsTo("log-user-activity")) {
            const Json body = Json::parse(r->body);
            out.push_back(body.at("action").get<std::string>() + "|" +
                          body.at("info").get<std::string>());
        }
        return out;
    }
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const std::string& a : activities()) out.push_back(a.substr(0, a.find('|')));
        return out;
    }

    FakeCountdownWindow* window() { return fakes.countdowns.last(); }

    std::shared_ptr<MyDocument> doc;
};

// One more session inside a table-driven test.
struct NightRun : NightClose {
    void TestBody() override {}
};

TEST_F(NightClose, StartedAt0145TheCheckAt0215OpensTheCountdownAndTheClientClosesTenMinutesLater) {
    startAt(1, 45);
    ASSERT_NE(doc->timerNightCountdown, 0u);
    fakes.loop.advance(1799);
    EXPECT_EQ(fakes.countdowns.created, 0);

    fakes.loop.advance(1);  // 02:15:00, the first check
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->visible);
    EXPECT_EQ(window()->noticeText,
              "Click the button below to prevent Zorvane from closing for safety reasons.");
    EXPECT_EQ(window()->buttonTitle, "Resume work");
    EXPECT_TRUE(state().nightCountdownOpen);
    EXPECT_EQ(state().lastCountdownDay, "20260302");
    EXPECT_EQ(doc->timerNightCountdown, 0u) << "the night check stops once a countdown opens";
    EXPECT_EQ(activities().at(0), "Open countdown to auto-close app|2026-03-02 02:15:00");
    EXPECT_EQ(activities().at(1), "Starting auto-close app countdown|2026-03-02 02:15:00");

    fakes.loop.advance(600);  // the first tick at 02:15:01 shows 10:00: 600 s to go
    EXPECT_EQ(fakes.loop.quitCalls, 0);
    EXPECT_FALSE(state().applicationClosing);
    fakes.loop.advance(1);
    EXPECT_EQ(fakes.loop.quitCalls, 1);
    EXPECT_TRUE(state().applicationClosing);
    EXPECT_TRUE(state().autoClosing);
    EXPECT_TRUE(state().forceCloseScreen);
    EXPECT_FALSE(window() && window()->visible);
    EXPECT_FALSE(requestsTo("logout-mac").empty()) << "the orderly shutdown logs off";

    std::vector<std::string> expected = {"Open countdown to auto-close app",
                                         "Starting auto-close app countdown"};
    for (int minute = 9; minute >= 0; --minute) expected.push_back("Countdown minute");
    expected.push_back("Auto-close app");
    // The shutdown's own activities (the backups) follow.
    auto got = actions();
    ASSERT_GE(got.size(), expected.size());
    got.resize(expected.size());
    EXPECT_EQ(got, expected);
    const auto all = activities();
    EXPECT_EQ(all.at(2), "Countdown minute|9");
    EXPECT_EQ(all.at(11), "Countdown minute|0");
    EXPECT_EQ(all.at(12), "Auto-close app|Due of INACTIVITY (Mac)");
}

TEST_F(NightClose, TheCheckOpensTheCountdownOnlyInTheNightHourOncePerRun) {
    struct Case {
        const char* name;
        int hours, minutes;
        bool feature;
        double until;          // seconds after the start
        int countdowns;        // windows opened by then
        const char* openedAt;  // the first activity's time, when one opened
    };
    const Case cases[] = {
        // The check at 03:20 finds hour 3; the next night's check at 02:20 opens it.
        {"started at 02:50", 2, 50, true, 1800, 0, nullptr},
        {"started at 02:50, next night", 2, 50, true, 1800 * 47, 1, "2026-03-03 02:20:00"},
        {"started at 01:45, the feature off", 1, 45, false, 1800 * 2, 0, nullptr},
        {"started at 23:00, two nights", 23, 0, true, 1800 * 100, 1, "2026-03-03 02:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NightRun t;
        t.startAt(c.hours, c.minutes, c.feature);
        if (!c.feature) {
            EXPECT_EQ(t.doc->timerNightCountdown, 0u) << "no night timer without the feature";
        }
        // In steps, pressing the button whenever a countdown is up, so that the run goes on.
        for (double done = 0; done < c.until; done += 600) {
            t.fakes.loop.advance(600);
            if (auto* w = t.window(); w && w->visible)
                w->userPressResume();
        }
        EXPECT_EQ(t.fakes.countdowns.created, c.countdowns);
        EXPECT_EQ(t.fakes.loop.quitCalls, 0);
        if (c.openedAt) {
            EXPECT_EQ(t.activities().at(0),
                      std::string("Open countdown to auto-close app|") + c.openedAt);
        } else {
            EXPECT_TRUE(t.activities().empty());
        }
    }
}

TEST_F(NightClose, TheButtonAt0731CancelsWithMinute7AndTheClientStaysOpen) {
    startAt(1, 45);
    fakes.loop.advance(1800);
    ASSERT_NE(window(), nullptr);
    fakes.loop.advance(1);    // first tick: 10:00
    fakes.loop.advance(149);  // 07:31 left
    EXPECT_EQ(window()->countdownText, "07:31");
    window()->userPressResume();
    window()->userPressResume();  // a second press changes nothing
    fakes.loop.runPending();
    EXPECT_FALSE(window()->visible);
    EXPECT_FALSE(state().nightCountdownOpen);
    EXPECT_FALSE(state().autoClosing);
    EXPECT_EQ(activities().back(),
              "User manually cancelled countdown, minute 7!|Pressed Resume button (Mac)");
    const auto sent = activities().size();

    fakes.loop.advance(86400);
    EXPECT_EQ(fakes.loop.quitCalls, 0);
    EXPECT_FALSE(state().applicationClosing);
    EXPECT_EQ(fakes.countdowns.created, 1) << "one countdown per run";
    EXPECT_EQ(activities().size(), sent);
}

TEST_F(NightClose, TheLabelFollowsTheWallClockAndTurnsRedBelowAMinute) {
    startAt(1, 45);
    fakes.loop.advance(1800);
    auto* w = window();
    ASSERT_NE(w, nullptr);
    struct Step {
        double after;  // seconds since the last step
        const char* text;
        bool red;
    };
    const Step steps[] = {
        {1, "10:00", false}, {1, "09:59", false}, {538, "01:01", false},
        {1, "01:00", false}, {1, "00:59", true},  {50, "00:09", true},
    };
    for (const Step& s : steps) {
        fakes.loop.advance(s.after);
        EXPECT_EQ(w->countdownText, s.text);
        EXPECT_EQ(w->urgent, s.red) << s.text;
    }
    // A machine asleep past the end closes on its first tick after waking.
    fakes.loop.jumpWallClock(3600);
    fakes.loop.advance(1);
    EXPECT_EQ(fakes.loop.quitCalls, 1);
    const auto all = activities();
    EXPECT_NE(std::find(all.begin(), all.end(), "Auto-close app|Due of INACTIVITY (Mac)"),
              all.end());
}

TEST_F(NightClose, AClockMovedBackAMinuteOrMoreCancelsTheCountdown) {
    startAt(1, 45);
    fakes.loop.advance(1801);  // first tick: 10:00
    fakes.loop.jumpWallClock(-59);
    fakes.loop.advance(1);  // 10:58 left: still minute 10
    EXPECT_TRUE(state().nightCountdownOpen);
    EXPECT_EQ(window()->countdownText, "10:58");
    fakes.loop.jumpWallClock(-10);
    fakes.loop.advance(1);  // 11:07 left
    fakes.loop.runPending();
    EXPECT_FALSE(state().nightCountdownOpen);
    EXPECT_FALSE(window()->visible);
    EXPECT_EQ(activities().back(), "Auto-cancelled countdown, minute 11!|Auto-cancel");
    fakes.loop.advance(3600);
    EXPECT_EQ(fakes.loop.quitCalls, 0);
}

// The end of the desktop session (a signal, the session manager) runs the same orderly shutdown
// without a question: nobody is there to answer one.
TEST_F(NightClose, TheSessionsEndShutsDownInOrderWithoutAskingAndOnTheLoginPageDoesNothing) {
    app.endSession();
    EXPECT_TRUE(requestsTo("logout-mac").empty()) << "the login page has no session to end";
    EXPECT_FALSE(state().applicationClosing);

    startAt(10, 0);
    fakes.loop.advance(30);
    app.endSession();  // an unscripted question would fail the test
    EXPECT_TRUE(state().applicationClosing);
    EXPECT_TRUE(state().autoClosing);
    EXPECT_TRUE(state().forceCloseScreen);
    EXPECT_EQ(requestsTo("logout-mac").size(), 1u);
    app.endSession();  // once only
    EXPECT_EQ(requestsTo("logout-mac").size(), 1u);
}

TEST(NightCountdownText, MinutesAndSecondsWithLeadingZeros) {
    const std::pair<int, const char*> cases[] = {
        {600, "10:00"}, {599, "09:59"}, {60, "01:00"},  {9, "00:09"},
        {0, "00:00"},   {-5, "00:05"},  {667, "11:07"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(CountdownController::countdownText(seconds), text) << seconds;
}

}  // namespace
}  // namespace zv

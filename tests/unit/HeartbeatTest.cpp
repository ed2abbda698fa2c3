// The heartbeats and the remote operations: the session's schedule under the virtual clock,
// the queue of operation batches, the operation table and the two long-heartbeat variants.
#include "tests/support/CoreFixture.h"
#include "tests/support/RemoteSessionFixture.h"

#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/schedule/Heartbeats.h"
#include "core/session/SessionIdentity.h"
#include "core/session/Utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv {
namespace {

using Kind = RemoteOperation::Kind;

// Builds an answer with an empty error text. The status here is the HTTP one, separate from the
// status inside the JSON body.
HttpResponse answer(const std::string& body, int status = 200) {
    return {status, body, ""};
}

// ---- The schedule of a running session

class HeartbeatSchedule : public RemoteSessionFixture {
  protected:
    // A session is already running when a test body begins, so the times in these tests count from
    // there.
    HeartbeatSchedule() { startSession(); }

    std::size_t fastCalls() const { return requestsTo("main-timer-fast").size(); }
    // Company 12 has the legacy long heartbeat.
    std::size_t longCalls() const { return requestsTo("zvapi_main_timer_long.php").size(); }
    // Answers the fast heartbeat in flight.
    void answerFast(const std::string& body = R"({"status":200,"data":{}})") {
        auto& pending = fakes.http.pendingAsync;
        const auto it = std::find_if(pending.begin(), pending.end(), [](const auto& p) {
            return p.first.url.ends_with("/main-timer-fast");
        });
        // A failed ASSERT_NE returns from this helper only, not from the calling test, and keeps
        // the end iterator from being used below.
        ASSERT_NE(it, pending.end()) << "no fast heartbeat in flight";
        // The callback is moved out and its entry erased before the call, because the callback may
        // send another request and so change pendingAsync, which would invalidate the iterator.
        auto done = std::move(it->second);
        pending.erase(it);
        done(answer(body));
    }
};

TEST_F(HeartbeatSchedule, TheFastHeartbeatGoesOutOnTheFirstTickThenOnEveryOtherTick) {
    // Ticks come every 4 s, but a call needs a longer gap than one tick: it is sent at 4 s, not at
    // 8 s, and again at 12 s.
    fakes.loop.advance(4);
    ASSERT_EQ(fastCalls(), 1u);
    const Json body = Json::parse(requestsTo("main-timer-fast")[0]->body);
    EXPECT_EQ(body.at("station"), state().station);
    EXPECT_EQ(body.at("mac_address"), state().macAddress);
    EXPECT_EQ(body.at("net_ips"), state().netIps);
    EXPECT_EQ(body.at("user_hash"), state().userHash);
    EXPECT_EQ(body.at("check_hash"), state().checkHash);
    answerFast();

    fakes.loop.advance(4);  // 4 s after the first call: too soon
    EXPECT_EQ(fastCalls(), 1u);
    fakes.loop.advance(4);  // 8 s after it
    EXPECT_EQ(fastCalls(), 2u);

    // While a call is in flight no other starts, however long it takes.
    fakes.loop.advance(40);
    // The clock is now at 52 s. The interval is long past, so it is the unanswered call that holds
    // the next one back until the tick at 56 s.
    EXPECT_EQ(fastCalls(), 2u);
    answerFast();
    fakes.loop.advance(4);
    EXPECT_EQ(fastCalls(), 3u);
}

TEST_F(HeartbeatSchedule, ATransferHoldsTheFastHeartbeatButNotTheLongOne) {
    state().transferBusy = true;
    // Thirty fast ticks pass in this time without a call, while the long heartbeat goes out once.
    fakes.loop.advance(120);
    EXPECT_EQ(fastCalls(), 0u);
    EXPECT_EQ(longCalls(), 1u);

    state().transferBusy = false;
    fakes.loop.advance(4);
    EXPECT_EQ(fastCalls(), 1u);
}

TEST_F(HeartbeatSchedule, BatchesAreCarriedOutOnePerOperationsTickInArrivalOrder) {
    // Two heartbeats bring a batch each; the forced log-off shows when a batch has run.
    fakes.loop.advance(4);
    answerFast(R"({"status":200,"data":{"operations":{"nosuch":"a"}}})");
    fakes.loop.advance(8);
    answerFast(R"({"status":200,"data":{"operations":{"forcelogoff":""}}})");
    // The calls went out at 4 and 12 s. Both batches are still waiting, as the first operations
    // tick comes at 20 s.
    ASSERT_EQ(state().operationsQueue.size(), 2u);

    fakes.loop.advance(8);  // t = 20: the first batch
    EXPECT_EQ(state().operationsQueue.size(), 1u);
    // An unknown name is logged and skipped, yet its batch is used up.
    EXPECT_TRUE(log.has("[zv] remote operation nosuch ignored: not an operation of this client"));
    EXPECT_TRUE(fakes.processes.started.empty());

    fakes.loop.advance(20);  // t = 40: the second
    EXPECT_EQ(state().operationsQueue.size(), 0u);
    ASSERT_EQ(fakes.processes.started.size(), 1u);
    EXPECT_EQ(fakes.processes.started[0].program, "/opt/zorvane/bin/zorvane-utils");
}

class LoginSessionSchedule : public RemoteSessionFixture {};

TEST_F(LoginSessionSchedule, ASessionStartedByLoginHasNoHeartbeats) {
    startWindow().view.raiseAlert("mac::login::12|x|7");
    ASSERT_FALSE(state().zorvaneInitDone);
    // The batch is queued by hand because no heartbeat will bring one. It has to be there still
    // after 600 s, thirty times the 20 s between operations ticks.
    state().operationsQueue.enqueue(Json{{"forcelogoff", ""}});
    fakes.loop.advance(600);
    for (const auto& r : fakes.http.requests) {
        // The REST route is spelled with hyphens and the legacy script with underscores, so both
        // spellings are looked for.
        EXPECT_EQ(r.url.find("main-timer"), std::string::npos) << r.url;
        EXPECT_EQ(r.url.find("main_timer"), std::string::npos) << r.url;
    }
    EXPECT_EQ(state().operationsQueue.size(), 1u);  // nobody takes batches
}

// ---- The heartbeats on their own

class HeartbeatCalls : public CoreTest {
  protected:
    // The identity is filled in by hand and the tests call the heartbeats directly. cid and werk
    // are set before applySessionHashes, which is given the state as it then stands.
    HeartbeatCalls() {
        SessionState& s = ctx.state;
        s.cid = "12";
        s.werk = "7";
        applySessionHashes(s, ctx.settings);
        s.station = "station-1";
    }

    const HttpRequest& lastRequest() const { return fakes.http.requests.back(); }

    Heartbeats hb{ctx};
};

TEST_F(HeartbeatCalls, OnlyAnObjectUnderOperationsBecomesABatch) {
    // An empty object still counts as a batch. The refused case has HTTP status 200 but 401 in its
    // body, and the http error case is the reverse, so both levels must report success before the
    // operations are taken.
    const struct {
        const char* name;
        HttpResponse response;
        bool queued;
    } cases[] = {
        {"object",
         answer(R"({"status":200,"data":{"operations":{"openfile":"zvbestanden/12/1.docx"}}})"),
         true},
        {"empty object", answer(R"({"status":200,"data":{"operations":{}}})"), true},
        {"array", answer(R"({"status":200,"data":{"operations":["openfile"]}})"), false},
        {"text", answer(R"({"status":200,"data":{"operations":"openfile"}})"), false},
        {"null", answer(R"({"status":200,"data":{"operations":null}})"), false},
        {"no member", answer(R"({"status":200,"data":{}})"), false},
        {"refused", answer(R"({"status":401,"data":{"operations":{"forcelogoff":""}}})"), false},
        {"http error", answer(R"({"status":200,"data":{"operations":{"forcelogoff":""}}})", 500),
         false},
        {"no answer", HttpResponse{0, "", "no route"}, false},
    };
    for (const auto& c : cases) {
        ctx.state.operationsQueue.clear();
        // Without the reset, the interval since the previous case's call would hold this one back,
        // because the clock does not move in this loop.
        ctx.state.lastMainTimerFast.reset();
        hb.updateTimerMainTimerFast();
        ASSERT_FALSE(ctx.state.mainTimerFastReady.load()) << c.name;
        fakes.http.completeAsync(c.response);
        // The gate has to open again after failures too, or one lost answer would end the fast
        // heartbeat for good.
        EXPECT_TRUE(ctx.state.mainTimerFastReady.load()) << c.name << ": the gate stays closed";
        EXPECT_EQ(ctx.state.operationsQueue.size(), c.queued ? 1u : 0u) << c.name;
    }
}

// The application (or a test) may go away while calls are in flight; their completions arrive
// later on a worker thread and must find nothing of it to touch (under the address sanitizer a
// write into the freed state aborts here).
TEST_F(HeartbeatCalls, CompletionsArrivingAfterTheContextIsGoneDoNothing) {
    auto gone = std::make_unique<AppContext>(ctx.settings, fakes.platform);
    gone->state.cid = "20001";  // the REST long heartbeat
    gone->state.werk = "7";
    applySessionHashes(gone->state, gone->settings);
    Heartbeats beats(*gone);
    beats.updateTimerMainTimerFast();
    beats.updateTimerMainTimerLong();
    gone->state.mainTimerLongReady.store(true);  // and the legacy one beside it
    beats.MainTimerLongVPC();
    Tindlemoor_ZVAPI_Calls api(*gone);
    bool ran = false;
    api.LogFileAsync("345", "1mdesk", "1", [&ran](std::optional<Json>) { ran = true; });
    api.LogUserActivityAsync("open", "345", [&ran](std::optional<Json>) { ran = true; });
    ASSERT_EQ(fakes.http.pendingAsync.size(), 5u);
    gone.reset();
    fakes.http.completeAllAsync();
    EXPECT_FALSE(ran);
}

TEST_F(HeartbeatCalls, AClockSetBackDoesNotSilenceTheFastHeartbeat) {
    // The last call seems to lie two hours ahead, so now minus last is negative. Compared plainly
    // with the interval, that would block calls until the clock had caught up.
    ctx.state.lastMainTimerFast = fakes.loop.now() + std::chrono::hours(2);
    hb.updateTimerMainTimerFast();
    EXPECT_EQ(fakes.http.requests.size(), 1u);
}

TEST_F(HeartbeatCalls, TheLongHeartbeatGoesOverRestForTheCompaniesThatAllowIt) {
    // The boundary lies between 15000 and 15001; 8379 goes over REST although it is lower. A cid
    // that is no number takes the legacy route.
    const struct {
        const char* cid;
        bool rest;
    } cases[] = {{"8379", true},   {"20000", true}, {"15001", true},
                 {"15000", false}, {"500", false},  {"x", false}};
    for (const auto& c : cases) {
        fakes.http.requests.clear();
        ctx.state.cid = c.cid;
        ctx.state.lastMainTimerLong.reset();
        hb.updateTimerMainTimerLong();
        ASSERT_EQ(fakes.http.requests.size(), 1u) << c.cid;
        if (c.rest) {
            EXPECT_EQ(lastRequest().url, ctx.settings.appApiRoot + "main-timer-long") << c.cid;
        } else {
            EXPECT_EQ(lastRequest().url, ctx.settings.legacyWebRoot +
                                             "/ZorvT/users/ajax/crm/zvapi_main_timer_long.php")
                << c.cid;
        }
        // Ends the call so that the next company's heartbeat is not held back as still in flight.
        fakes.http.completeAllAsync();
    }
}

TEST_F(HeartbeatCalls, TheFirstLongHeartbeatOfTheRunSaysSoInBothVariants) {
    for (const std::string cid : {"20001", "500"}) {
        ctx.state.cid = cid;
        // The first pass leaves this flag false, so it is set again for the second company.
        ctx.state.mainTimerLongFirstTime = true;
        ctx.state.lastMainTimerLong.reset();
        fakes.http.requests.clear();

        hb.updateTimerMainTimerLong();
        // In flight: the next tick sends nothing, even after the interval.
        fakes.loop.advance(120);
        hb.updateTimerMainTimerLong();
        ASSERT_EQ(fakes.http.requests.size(), 1u) << cid;
        fakes.http.completeAsync(HttpResponse{0, "", "no route"});  // a failure ends it too
        EXPECT_FALSE(ctx.state.mainTimerLongFirstTime.load()) << cid;

        // This call goes out at once. The failed one began 120 s ago and ended just now, so the
        // interval counts from its start and not from its end.
        hb.updateTimerMainTimerLong();
        ASSERT_EQ(fakes.http.requests.size(), 2u) << cid;
        const HttpRequest& first = fakes.http.requests[0];
        const HttpRequest& second = fakes.http.requests[1];
        if (cid == "20001") {
            EXPECT_EQ(Json::parse(first.body).at("mainTimerLongFirstTime"), "1");
            EXPECT_EQ(Json::parse(second.body).at("mainTimerLongFirstTime"), "0");
            EXPECT_EQ(Json::parse(first.body).at("user_hash"), ctx.state.userHash);
        } else {
            // The legacy form carries the first-time flag inside a hash: ccc is the MD5 of the
            // second label followed by 1 or 0, while c covers the first label and the cid.
            const std::string c = Utils::MD5(ctx.settings.heartbeatLabel1 + cid);
            const std::string cc = ctx.state.legacyUserHash;
            EXPECT_EQ(first.method, "POST");
            EXPECT_FALSE(first.cookies);
            EXPECT_EQ(first.body, "c=" + c + "&cc=" + cc +
                                      "&ccc=" + Utils::MD5(ctx.settings.heartbeatLabel2 + "1"));
            EXPECT_EQ(second.body, "c=" + c + "&cc=" + cc +
                                       "&ccc=" + Utils::MD5(ctx.settings.heartbeatLabel2 + "0"));
        }
        fakes.http.completeAllAsync();
    }
}

TEST_F(HeartbeatCalls, TheLongHeartbeatWaitsItsMinimumInterval) {
    ctx.state.cid = "20001";
    hb.updateTimerMainTimerLong();
    // The answer comes at once, so the interval alone holds back the call at 119 s; 120 s is
    // exactly enough.
    fakes.http.completeAllAsync();
    fakes.loop.advance(119);
    hb.updateTimerMainTimerLong();
    EXPECT_EQ(fakes.http.requests.size(), 1u);
    fakes.loop.advance(1);
    hb.updateTimerMainTimerLong();
    EXPECT_EQ(fakes.http.requests.size(), 2u);
}

// ---- Remote operations

TEST(RemoteOperationTable, EachNameBecomesItsAction) {
    // In the batch's own order, which is not the alphabetical one.
    const OrderedJson batch = {
        {"printtmpfile", "label.pdf"},
        {"openfile", "zvbestanden/12/4.docx"},
        {"reboot", "now"},
        {"printfile", "zvbestanden/12/5.pdf"},
        {"opentmpfile", "report.pdf"},
        {"forcelogoff", 17},  // its value is not read
    };
    const std::vector<RemoteOperation> expected = {
        {Kind::Download, "printtmpfile", "zvtmp/label.pdf", false, false, true},
        {Kind::Download, "openfile", "zvbestanden/12/4.docx", true, true, false},
        {Kind::PrintFile, "printfile", "zvbestanden/12/5.pdf", false, false, false},
        {Kind::Download, "opentmpfile", "zvtmp/report.pdf", false, true, false},
        {Kind::ForceLogoff, "forcelogoff", "", false, false, false},
    };
    EXPECT_EQ(planOperations(batch), expected);
}

TEST(RemoteOperationTable, ValuesThatCannotNameTheirFileAreIgnored) {
    LogCapture log;
    for (const OrderedJson& batch :
         {OrderedJson{{"openfile", 12}}, OrderedJson{{"printfile", nullptr}},
          OrderedJson{{"opentmpfile", "../fm/sync.zv"}}, OrderedJson{{"printtmpfile", "a/b.pdf"}},
          OrderedJson{{"opentmpfile", "..\\x"}}, OrderedJson{{"opentmpfile", ""}},
          OrderedJson{{"printtmpfile", ".."}}}) {
        EXPECT_TRUE(planOperations(batch).empty()) << batch.dump();
    }
    EXPECT_TRUE(
        log.has("[zv] remote operation opentmpfile ignored: not a file name: ../fm/sync.zv"));
}

class OperationsTick : public CoreTest {
  protected:
    std::vector<std::string> ran;
    // Takes the place of carrying out an operation. The name is recorded before the throw, so a
    // failing operation shows in ran as well.
    Heartbeats::OperationRunner recorder = [this](const RemoteOperation& op) {
        ran.push_back(op.name + " " + op.serverPath);
        if (op.serverPath == "zvbestanden/12/bad.docx")
            throw std::runtime_error("no such file");
    };
    Heartbeats hb{ctx};
};

TEST_F(OperationsTick, OneBatchPerTickOldestFirst) {
    ctx.state.operationsQueue.enqueue(Json{{"openfile", "zvbestanden/12/1.docx"}});
    ctx.state.operationsQueue.enqueue(Json{{"printfile", "zvbestanden/12/2.pdf"}});
    hb.updateTimerMainTimerOperations(recorder);
    EXPECT_EQ(ran, std::vector<std::string>{"openfile zvbestanden/12/1.docx"});
    hb.updateTimerMainTimerOperations(recorder);
    hb.updateTimerMainTimerOperations(recorder);  // nothing left
    EXPECT_EQ(ran, (std::vector<std::string>{"openfile zvbestanden/12/1.docx",
                                             "printfile zvbestanden/12/2.pdf"}));
}

TEST_F(OperationsTick, ABatchRunsInTheOrderTheServiceSentIt) {
    ctx.state.cid = "12";
    ctx.state.werk = "7";
    applySessionHashes(ctx.state, ctx.settings);
    hb.updateTimerMainTimerFast();
    fakes.http.completeAsync(
        answer(R"({"status":200,"data":{"operations":{"openfile":"zvbestanden/12/1.docx",)"
               R"("printfile":"zvbestanden/12/2.pdf","forcelogoff":""}}})"));
    hb.updateTimerMainTimerOperations(recorder);
    // Sorted by name the log-off would come first and drop the two others.
    EXPECT_EQ(ran, (std::vector<std::string>{"openfile zvbestanden/12/1.docx",
                                             "printfile zvbestanden/12/2.pdf", "forcelogoff "}));
}

TEST_F(OperationsTick, AFailingOperationDoesNotStopTheOthers) {
    ctx.state.operationsQueue.enqueue(OrderedJson{{"openfile", "zvbestanden/12/bad.docx"},
                                                  {"printfile", "zvbestanden/12/2.pdf"}});
    hb.updateTimerMainTimerOperations(recorder);
    EXPECT_EQ(ran, (std::vector<std::string>{"openfile zvbestanden/12/bad.docx",
                                             "printfile zvbestanden/12/2.pdf"}));
    EXPECT_TRUE(log.has("[zv] updateTimerMainTimerOperations openfile exception: no such file"));
}

TEST_F(OperationsTick, NothingRunsAfterAForcedLogoff) {
    ctx.state.operationsQueue.enqueue(
        OrderedJson{{"forcelogoff", ""}, {"openfile", "zvbestanden/12/1.docx"}});
    hb.updateTimerMainTimerOperations(recorder);
    EXPECT_EQ(ran, std::vector<std::string>{"forcelogoff "});

    // Nor once the application is closing for another reason.
    ran.clear();
    ctx.state.applicationClosing = true;
    ctx.state.operationsQueue.enqueue(Json{{"openfile", "zvbestanden/12/1.docx"}});
    hb.updateTimerMainTimerOperations(recorder);
    EXPECT_TRUE(ran.empty());
}

}  // namespace
}  // namespace zv

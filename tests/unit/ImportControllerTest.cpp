// The batched import under the virtual clock: the announce, batches of 500 (with the empty last
// batch of an exact multiple), the one-second delay, the close after every batch has been
// answered, the retries of a request that fails in transport, and the outcome handed back.
#include "tests/support/CoreFixture.h"

#include "core/imports/ImportController.h"
#include "core/imports/ImportRequests.h"
#include "core/imports/Imports.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zv {
namespace {

const HttpResponse kOk{200, R"({"status":200,"data":{}})", ""};
const HttpResponse kRefused{200, R"({"status":500})", ""};
const HttpResponse kNoConnection{0, "", "Could not connect"};

Json records(std::size_t n) {
    Json items = Json::array();
    for (std::size_t i = 0; i < n; ++i) items.push_back({{"n", i}});
    return items;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class ImportDriver : public CoreTest {
  protected:
    ImportRequests requests{ctx};
    ImportController controller{ctx, requests};
    std::optional<ImportOutcome> outcome;

    void start(std::size_t n, const std::string& kind = "contacts") {
        controller.initWithParams(kind, "K1", records(n),
                                  [this](const ImportOutcome& o) { outcome = o; });
    }
    // Answers every request in flight with `answerFor` (by URL), and the ones those lead to,
    // running the main thread's work between; the clock moves on to due timers.
    void settle(const std::function<HttpResponse(const HttpRequest&)>& answerFor) {
        for (int round = 0; round < 100; ++round) {
            bool any = false;
            while (!fakes.http.pendingAsync.empty()) {
                const HttpRequest r = fakes.http.pendingAsync.front().first;
                fakes.http.completeAsync(answerFor(r));
                any = true;
            }
            fakes.loop.runPending();
            if (!any && fakes.http.pendingAsync.empty()) {
                if (fakes.loop.timerCount() == 0)
                    return;
                fakes.loop.advance(ImportController::kBatchDelaySeconds);
            }
        }
        FAIL() << "the import did not settle";
    }
    std::vector<HttpRequest> posted(const std::string& pathTail) const {
        std::vector<HttpRequest> out;
        for (const auto& r : fakes.http.requests)
            if (endsWith(r.url, pathTail))
                out.push_back(r);
        return out;
    }
    static Json body(const HttpRequest& r) { return Json::parse(r.body); }
};

TEST_F(ImportDriver, CutsTheRecordsIntoBatchesAndClosesAfterTheLastAnswer) {
    struct Case {
        std::size_t items;
        bool announceFails;
        std::vector<std::size_t> batches;
        bool closed;
    } cases[] = {
        {1234, false, {500, 500, 234}, true},
        {1000, false, {500, 500, 0}, true},  // the "+ 1" gives an empty last batch
        {0, false, {0}, true},
        // A failed announce counts as the one batch: the close follows without any batch.
        {499, true, {}, true},
        // With more batches a failed announce ends the import there.
        {501, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        fakes.http.requests.clear();
        outcome.reset();
        start(c.items);
        settle([&](const HttpRequest& r) {
            return c.announceFails && endsWith(r.url, "/start-collect-contacts") ? kNoConnection
                                                                                 : kOk;
        });

        const auto announce = posted("contacts/start-collect-contacts");
        ASSERT_EQ(announce.size(), c.announceFails ? 3u : 1u);
        EXPECT_EQ(body(announce[0])["contacts_cnt"], std::to_string(c.items));
        EXPECT_EQ(body(announce[0])["import_key"], "K1");

        const auto batches = posted("contacts/collect-contacts");
        ASSERT_EQ(batches.size(), c.batches.size());
        std::size_t first = 0;
        for (std::size_t i = 0; i < batches.size(); ++i) {
            const Json b = body(batches[i]);
            ASSERT_EQ(b["contacts"].size(), c.batches[i]);
            if (c.batches[i] > 0) {
                EXPECT_EQ(b["contacts"][0]["n"], first) << "batches go out in order";
            }
            first += c.batches[i];
        }

        const auto close = posted("contacts/collect-contacts-done");
        ASSERT_EQ(close.size(), c.closed ? 1u : 0u);
        if (c.closed) {
            EXPECT_EQ(body(close[0])["contacts_cnt"], std::to_string(c.items));
        }

        ASSERT_TRUE(outcome) << "the outcome reaches the caller";
        EXPECT_EQ(outcome->succeeded(), !c.announceFails);
        EXPECT_FALSE(controller.busy());
    }
}

TEST_F(ImportDriver, BatchesLeaveOneSecondAfterTheAnnounceWasAccepted) {
    start(1200);
    fakes.http.completeAsync(kOk);
    fakes.loop.runPending();
    fakes.loop.advance(0.9);
    EXPECT_TRUE(posted("/collect-contacts").empty());
    fakes.loop.advance(0.1);
    EXPECT_EQ(posted("/collect-contacts").size(), 3u) << "all at once, without waiting";
}

TEST_F(ImportDriver, ABatchThatFailsInTransportIsSentAgainUpToThreeTries) {
    struct Case {
        int failures;  // of the second batch, before it is answered
        bool delivered;
    } cases[] = {{2, true}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        fakes.http.requests.clear();
        log.clear();
        outcome.reset();
        start(1100);
        int failuresLeft = c.failures;
        settle([&](const HttpRequest& r) {
            if (endsWith(r.url, "/collect-contacts") && body(r)["contacts"][0]["n"] == 500 &&
                failuresLeft > 0) {
                --failuresLeft;
                return kNoConnection;
            }
            return kOk;
        });
        // Three batches, the second one tried three times either way.
        EXPECT_EQ(posted("/collect-contacts").size(), 5u);
        EXPECT_TRUE(log.has("[zv] Importcontacts error 1/3: Could not connect"));
        EXPECT_EQ(log.has("[zv] Importcontacts error 3/3: Could not connect"), !c.delivered);
        // A batch that never got through still counts as answered: the import is closed.
        EXPECT_EQ(posted("/collect-contacts-done").size(), 1u);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->succeeded(), c.delivered);
        EXPECT_EQ(outcome->batchesFailed, c.delivered ? 0u : 1u);
        EXPECT_EQ(outcome->itemsAccepted, c.delivered ? 1100u : 600u);
    }
}

TEST_F(ImportDriver, ARefusedAnswerIsLoggedAndStopsThePhaseItBelongsTo) {
    // A refused announce: nothing more is sent.
    start(10);
    settle([](const HttpRequest&) { return kRefused; });
    EXPECT_TRUE(log.has(R"([zv] ImportItems response={"status":500})"));
    EXPECT_TRUE(posted("/collect-contacts").empty());
    EXPECT_TRUE(posted("/collect-contacts-done").empty());
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->announceAccepted);

    // A refused batch: the close is never sent, and the outcome says so once all are answered.
    fakes.http.requests.clear();
    outcome.reset();
    start(700);
    settle([&](const HttpRequest& r) {
        return endsWith(r.url, "/collect-contacts") && body(r)["contacts"].size() == 200 ? kRefused
                                                                                         : kOk;
    });
    EXPECT_EQ(posted("/collect-contacts").size(), 2u);
    EXPECT_TRUE(posted("/collect-contacts-done").empty());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->batchesRefused, 1u);
    EXPECT_EQ(outcome->itemsAccepted, 500u);
    EXPECT_TRUE(log.has("[zv] ImportItems response ok."));
}

TEST_F(ImportDriver, EventsUseTheirOwnPathsAndMembers) {
    start(3, "events");
    settle([](const HttpRequest&) { return kOk; });
    ASSERT_EQ(posted("events/start-collect-events").size(), 1u);
    EXPECT_EQ(body(posted("events/start-collect-events")[0])["events_cnt"], "3");
    ASSERT_EQ(posted("events/collect-events").size(), 1u);
    EXPECT_EQ(body(posted("events/collect-events")[0])["events"].size(), 3u);
    EXPECT_EQ(posted("events/collect-events-done").size(), 1u);
}

TEST_F(ImportDriver, ANewImportReplacesTheRunningOneAndItsLateAnswersAreIgnored) {
    start(600);  // two batches
    fakes.http.completeAsync(kOk);
    fakes.loop.runPending();
    fakes.loop.advance(1.0);
    ASSERT_EQ(fakes.http.pendingAsync.size(), 2u);  // the old import's batches in flight
    controller.initWithParams("contacts", "K2", records(1), {});
    settle([](const HttpRequest&) { return kOk; });
    // The old batches' answers did not count toward the new import: exactly one close, its own.
    const auto close = posted("/collect-contacts-done");
    ASSERT_EQ(close.size(), 1u);
    EXPECT_EQ(body(close[0])["import_key"], "K2");
    EXPECT_EQ(ctx.state.importBatchesDone, 1u);
}

TEST_F(ImportDriver, AnswersArrivingAfterTheImporterIsGoneAreDropped) {
    auto later = std::make_unique<ImportRequests>(ctx);
    bool called = false;
    later->ImportItems_init("contacts", "K", "1", {[&] { called = true; }, {}, {}});
    later.reset();
    fakes.http.completeAsync(kOk);
    fakes.loop.runPending();
    EXPECT_FALSE(called);
}

TEST_F(ImportDriver, TheContactsCommandSendsTheAddressBooksAndTellsTheUser) {
    fakes.addressBook.contents.vcards = {
        "BEGIN:VCARD\r\nUID:b\r\nN:Baker;Bob;;;\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nUID:a\r\nN:Adams;Ann;;;\r\nEND:VCARD\r\n"};
    Imports imports{ctx};
    imports.setBackgroundExecutor([](std::function<void()> work) { work(); });
    imports.import_ab("ab_1");
    fakes.loop.runPending();
    settle([](const HttpRequest&) { return kOk; });
    ASSERT_EQ(posted("contacts/collect-contacts").size(), 1u);
    const Json batch = body(posted("contacts/collect-contacts")[0])["contacts"];
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0]["source_contact_id"], "a");
    ASSERT_EQ(fakes.notifications.delivered.size(), 1u);
    EXPECT_EQ(fakes.notifications.delivered[0].body, "2 contacts sent.");

    // A book that cannot be read still gives an (empty) import, announced with "0".
    fakes.http.requests.clear();
    fakes.addressBook.contents = {false, {}};
    imports.import_ab("ab_2");
    fakes.loop.runPending();
    settle([](const HttpRequest&) { return kOk; });
    EXPECT_EQ(body(posted("start-collect-contacts")[0])["contacts_cnt"], "0");
}

TEST_F(ImportDriver, AContactsReadOnItsThreadEndsSafelyWhenTheImporterGoes) {
    fakes.addressBook.contents.vcards = {"BEGIN:VCARD\r\nUID:a\r\nEND:VCARD\r\n"};
    {
        Imports imports{ctx};
        imports.import_ab("ab_3");
    }  // waits for the read; its records are not handed to an importer that is gone
    fakes.loop.runPending();
    EXPECT_TRUE(posted("start-collect-contacts").empty());
}

TEST(ImportOutcomeText, SaysWhatWasSentAndWhatFailed) {
    ImportOutcome o;
    o.kind = "contacts";
    o.items = 1234;
    o.batches = 3;
    o.announceAccepted = true;
    o.batchesAccepted = 3;
    o.itemsAccepted = 1234;
    o.closeSent = o.closeAccepted = true;
    EXPECT_EQ(Imports::outcomeText(o), "1234 contacts sent.");
    o.batchesAccepted = 2;
    o.batchesFailed = 1;
    o.itemsAccepted = 1000;
    EXPECT_EQ(Imports::outcomeText(o), "1000 of 1234 contacts sent; 1 of 3 batches failed.");
    o.announceAccepted = false;
    EXPECT_EQ(Imports::outcomeText(o),
              "0 of 1234 contacts sent: the service did not accept the import.");
}

}  // namespace
}  // namespace zv

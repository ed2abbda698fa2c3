// What the service keeps of the client's reports: check-outs, remote operations, imports,
// heartbeats, activity, snapshots and log-outs.
#include "ServiceFixture.h"

namespace zvs::test {
namespace {

using RecordsTest = ServiceTest;

// Asks as user 7 of company 12. Indexing a mutable json adds an absent member as null, so an error
// answer without details also reads as "no holder"; where the difference matters, a test has to
// check the status instead.
json holderOf(const std::string& fileId) {
    return ServiceTest::restAs("12", "7", "get-file-checkedout",
                               {{"file_id", fileId}})["data"]["details"];
}

// The action repeats the flag ahead of the platform letter and the station: a check-out at Desk-1
// sends "1mDesk-1" with checkedout "1", a check-in sends "0mDesk-1" with "0".
json logFile(const std::string& cid, const std::string& werk, const std::string& fileId,
             const std::string& flag, const std::string& station) {
    return ServiceTest::restAs(
        cid, werk, "log-file",
        {{"file_id", fileId}, {"action", flag + "m" + station}, {"checkedout", flag}});
}

TEST_F(RecordsTest, CheckOutsFollowTheFileLog) {
    EXPECT_TRUE(holderOf("345").is_null());
    ASSERT_EQ(logFile("12", "7", "345", "1", "Desk-1")["status"], 200);
    EXPECT_EQ(holderOf("345"), (json{{"login", "demo@zorvane.test"},
                                     {"user", "7"},
                                     {"platform", "m"},
                                     {"station", "Desk-1"}}));
    // Checking in from another station, or as another user, does not release the hold.
    logFile("12", "7", "345", "0", "Laptop");
    logFile("12", "8", "345", "0", "Desk-1");
    EXPECT_FALSE(holderOf("345").is_null());
    // The station is the name the client reports, compared exactly.
    logFile("12", "7", "345", "0", "desk-1");
    EXPECT_FALSE(holderOf("345").is_null());
    logFile("12", "7", "345", "0", "Desk-1");
    EXPECT_TRUE(holderOf("345").is_null());

    // A take-over: the new holder keeps the document when the old one checks in.
    logFile("12", "7", "346", "1", "Desk-1");
    logFile("12", "8", "346", "1", "Desk-2");
    logFile("12", "7", "346", "0", "Desk-1");
    EXPECT_EQ(holderOf("346")["user"], "8");

    const json log = adminGet("file-log");
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[0]["action"], "1mDesk-1");
    EXPECT_EQ(log[0]["station"], "Desk-1");
    EXPECT_EQ(adminGet("files/346")["checked_out"]["station"], "Desk-2");

    EXPECT_EQ(logFile("12", "7", "900", "1", "Desk-1")["status"], 404);
    EXPECT_EQ(restAs("12", "7", "get-file-checkedout", {{"file_id", "900"}})["status"], 404);
}

TEST_F(RecordsTest, ResetAllCheckedOutClearsOnlyThatStation) {
    logFile("12", "7", "345", "1", "Desk-1");
    logFile("12", "7", "346", "1", "Desk-1");
    logFile("12", "8", "347", "1", "Desk-2");
    EXPECT_EQ(restAs("12", "7", "reset-all-checkedout",
                     {{"platform", "mac"}, {"station", "DESK-1"}})["data"]["cleared"],
              0)
        << "another station's name";
    const json answer =
        restAs("12", "7", "reset-all-checkedout", {{"platform", "mac"}, {"station", "Desk-1"}});
    EXPECT_EQ(answer["data"]["cleared"], 2);
    EXPECT_TRUE(holderOf("345").is_null());
    EXPECT_TRUE(holderOf("346").is_null());
    EXPECT_EQ(holderOf("347")["station"], "Desk-2");
}

TEST_F(RecordsTest, DescriptionsComeFromTheStoredDocuments) {
    EXPECT_EQ(restAs("12", "7", "get-file-desc",
                     {{"platform", "mac"}, {"file_id", "345"}})["data"]["desc"],
              "Offer");
    EXPECT_EQ(
        restAs("12", "7", "get-file-desc", {{"platform", "mac"}, {"file_id", "404"}})["status"],
        404);
}

TEST_F(RecordsTest, OperationsAreHandedOutOncePerStationInOrder) {
    adminPost("operations",
              {{"station", "Desk-1"}, {"operations", {{"openfile", "zvbestanden/12/345.docx"}}}});
    adminPost("operations", {{"station", "Desk-1"}, {"operations", {{"forcelogoff", ""}}}});
    adminPost("operations", {{"station", "desk-1"}, {"operations", {{"printfile", "y"}}}});
    adminPost("operations", {{"station", "Other"}, {"operations", {{"printfile", "x"}}}});
    auto beat = [](const std::string& station) {
        return restAs("12", "7", "main-timer-fast",
                      {{"mac_address", "00:11:22:33:44:55"},
                       {"net_ips", "203.0.113.7"},
                       {"station", station}});
    };
    json a = beat("Desk-1");
    ASSERT_EQ(a["status"], 200);
    EXPECT_EQ(a["data"]["operations"], (json{{"openfile", "zvbestanden/12/345.docx"}}));
    EXPECT_FALSE(beat("DESK-1")["data"].contains("operations")) << "another station's name";
    EXPECT_EQ(beat("Desk-1")["data"]["operations"], (json{{"forcelogoff", ""}}));
    a = beat("Desk-1");
    EXPECT_EQ(a["status"], 200);
    EXPECT_FALSE(a["data"].contains("operations"));

    EXPECT_EQ(adminPost("operations", {{"station", "x"}, {"operations", json::array()}})["error"]
                  .is_string(),
              true);
    const json beats = adminGet("heartbeats");
    ASSERT_EQ(beats.size(), 4u);
    EXPECT_EQ(beats[0]["kind"], "fast");
    EXPECT_EQ(beats[0]["mac_address"], "00:11:22:33:44:55");
    EXPECT_EQ(beats[0]["net_ips"], "203.0.113.7");
}

TEST_F(RecordsTest, ImportGoesThroughItsThreePhases) {
    // The import endpoints sit directly under "/api/", so restAs(), which adds "/api/app/", does
    // not fit. The result is the status inside the JSON body, or null when no answer came, which
    // equals none of the expected codes.
    auto call = [](const std::string& path, json members) {
        json body = envelope("12", "7");
        body.update(members);
        auto res = postJson("/api/" + path, body);
        return res ? json::parse(res->body, nullptr, false)["status"] : json();
    };
    EXPECT_EQ(
        call("contacts/collect-contacts", {{"import_key", "k1"}, {"contacts", json::array()}}), 404)
        << "a batch before the announcement";
    EXPECT_EQ(
        call("contacts/start-collect-contacts", {{"import_key", "k1"}, {"contacts_cnt", "3"}}),
        200);
    EXPECT_EQ(call("contacts/collect-contacts",
                   {{"import_key", "k1"}, {"contacts", {{{"name", "Ann"}}, {{"name", "Bob"}}}}}),
              200);
    EXPECT_EQ(
        call("contacts/collect-contacts", {{"import_key", "k1"}, {"contacts", {{{"name", "Cy"}}}}}),
        200);
    // The key k1 is known but was announced for contacts, so the answer is 409, unlike the 404 for
    // a key not yet announced.
    EXPECT_EQ(call("events/collect-events", {{"import_key", "k1"}, {"events", json::array()}}), 409)
        << "a batch of another kind";
    EXPECT_EQ(call("contacts/collect-contacts", {{"import_key", "k1"}, {"contacts", "not a list"}}),
              400);
    EXPECT_EQ(call("contacts/collect-contacts-done", {{"import_key", "k1"}, {"contacts_cnt", "3"}}),
              200);
    EXPECT_EQ(
        call("contacts/collect-contacts", {{"import_key", "k1"}, {"contacts", json::array()}}), 409)
        << "a batch after the close";

    const json state = adminGet("imports/k1");
    EXPECT_EQ(state["kind"], "contacts");
    EXPECT_EQ(state["announced"], 3);
    EXPECT_EQ(state["closed"], true);
    // Two contacts from the first batch and one from the second, in order of arrival. The refused
    // batches in between added nothing and did not close the import.
    ASSERT_EQ(state["items"].size(), 3u);
    EXPECT_EQ(state["items"][2]["name"], "Cy");

    EXPECT_EQ(call("events/start-collect-events", {{"import_key", "k2"}, {"events_cnt", "x"}}),
              400);
    // Only the secret is wrong here, the count "0" being a valid number, so the 401 must come from
    // the secret. The lookup afterwards shows that the refused call did not create k3.
    json wrong = envelope("12", "7");
    wrong["api_secret"] = "x";
    wrong["import_key"] = "k3";
    wrong["events_cnt"] = "0";
    EXPECT_EQ(json::parse(postJson("/api/events/start-collect-events", wrong)->body)["status"],
              401);
    EXPECT_EQ(adminGet("imports/k3")["error"].is_string(), true);
}

TEST_F(RecordsTest, LegacyLongHeartbeatIdentifiesCompanyUserAndFirstCall) {
    // The ids do not travel in clear: c hashes a label with the cid, cc hashes the cid, a word and
    // the werk, and ccc hashes a second label with the first-call flag "1" or "0". The service has
    // to work out which values give these hashes.
    const std::string c = md5(setting("HeartbeatLabel1") + "12");
    const std::string cc = md5("12" + setting("LegacyWord") + "7");
    auto beat = [](const std::string& body) {
        return client().Post("/ZorvT/users/ajax/crm/zvapi_main_timer_long.php", body,
                             "application/x-www-form-urlencoded");
    };
    ASSERT_EQ(beat("c=" + c + "&cc=" + cc + "&ccc=" + md5(setting("HeartbeatLabel2") + "1"))->body,
              "OK");
    ASSERT_EQ(beat("c=" + c + "&cc=" + cc + "&ccc=" + md5(setting("HeartbeatLabel2") + "0"))->body,
              "OK");
    // Each body has exactly one wrong hash, in the order c, cc, ccc, so the test shows that each
    // of the three is checked on its own.
    for (const std::string& bad :
         {"c=" + md5("12") + "&cc=" + cc + "&ccc=" + md5(setting("HeartbeatLabel2") + "1"),
          "c=" + c + "&cc=" + md5("x") + "&ccc=" + md5(setting("HeartbeatLabel2") + "1"),
          "c=" + c + "&cc=" + cc + "&ccc=" + md5("1")}) {
        EXPECT_NE(beat(bad)->body, "OK") << bad;
    }
    EXPECT_EQ(restAs("20001", "1", "main-timer-long", {{"mainTimerLongFirstTime", "1"}})["status"],
              200);
    const json beats = adminGet("heartbeats");
    // Two legacy heartbeats and one REST heartbeat; the three refused bodies left no record.
    ASSERT_EQ(beats.size(), 3u);
    EXPECT_EQ(beats[0]["kind"], "legacy");
    EXPECT_EQ(beats[0]["first_time"], "1");
    EXPECT_EQ(beats[1]["first_time"], "0");
    EXPECT_EQ(beats[0]["werk"], "7");
    EXPECT_EQ(beats[2]["kind"], "long");
    EXPECT_EQ(beats[2]["cid"], "20001");
}

TEST_F(RecordsTest, ActivitySnapshotsAndLogoutsAreKeptWithTheirSender) {
    restAs("12", "7", "log-user-activity",
           {{"action", "File aready open! Continue=NO"}, {"info", "x (id=345)"}});
    restAs("12", "7", "log-syncfile",
           {{"content", nullptr}, {"files", "/a|/b<<>>"}, {"status", "start"}});
    restAs("12", "7", "logout-mac", {{"station", "Desk-1"}});
    const json activity = adminGet("activity");
    ASSERT_EQ(activity.size(), 1u);
    EXPECT_EQ(activity[0]["action"], "File aready open! Continue=NO");
    // The login was not among the members sent; the service finds it from the user's hashes in the
    // envelope.
    EXPECT_EQ(activity[0]["login"], "demo@zorvane.test");
    EXPECT_EQ(adminGet("snapshots")[0]["status"], "start");
    EXPECT_EQ(adminGet("snapshots")[0]["files"], "/a|/b<<>>");
    EXPECT_EQ(adminGet("logouts")[0]["station"], "Desk-1");
    // A report with a bad envelope is not kept.
    json bad = envelope("12", "7");
    // Replacing user_hash also makes check_hash wrong, as that was computed from the old value.
    // The count staying at 1 shows that the forged action was dropped.
    bad["user_hash"] = md5("x");
    bad["action"] = "forged";
    EXPECT_EQ(rest("log-user-activity", bad)["status"], 401);
    EXPECT_EQ(adminGet("activity").size(), 1u);
}

}  // namespace
}  // namespace zvs::test

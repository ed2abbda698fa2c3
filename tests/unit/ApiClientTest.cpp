// The REST client against the scripted HTTP client: how requests are built, which endpoint gets
// which members, the preconditions and gates, and the two answer rules.
#include "core/api/ApplicationController.h"
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/session/SessionIdentity.h"
#include "tests/support/CoreFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace zv {
namespace {

// Used both as the configured hash key and in the hashes the envelope test works out itself, so
// the two sides can be compared.
constexpr const char* kKey = "K3yK3yK3yK3yK3yK3yK3yK3yK3yK3yK3";

// Base classes are built before members, so `ctx` from CoreFixture exists by the time `api` takes
// it.
class ApiTest : public ::testing::Test, public CoreFixture {
  protected:
    ApiTest()
        : CoreFixture([](Settings& s) {
              s.appApiRoot = "https://svc.test/api/app/";
              // LARAVELZONE marks the place where getLaravelApiRoot() puts the zone word; with
              // zone "P" it becomes "prod".
              s.laravelApiRootTemplate = "https://LARAVELZONE.svc.test/api/";
              s.apiKey = "apikeyapikeyapikeyapikeyapikeyapikeyapikeyapikeyapikeyapikey0001";
              s.apiSecret = "apisecretapisecretapisecretapisecretapisecretapisecretapisecret01";
              s.hashKey = kKey;
              s.legacyWord = "Wxyz";
          }) {}

    void logIn(const std::string& cid = "12", const std::string& werk = "7") {
        ctx.state.cid = cid;
        ctx.state.werk = werk;
        // Has to follow the two assignments, because the hashes are derived from the ids. A test
        // that changes an id later must apply them again.
        applySessionHashes(ctx.state, ctx.settings);
    }

    FakeHttp& http() { return fakes.http; }
    // Needs at least one recorded request, and parse throws when its body is not JSON.
    Json lastBody() const { return Json::parse(fakes.http.requests.back().body); }

    Tindlemoor_ZVAPI_Calls api{ctx};
};

// Gives the member names without their values. As a set holds each name once, count() on the
// result is 0 or 1.
std::set<std::string> keysOf(const Json& object) {
    std::set<std::string> keys;
    for (const auto& [k, v] : object.items()) keys.insert(k);
    return keys;
}

// ---- Request building

TEST_F(ApiTest, PostRequestCarriesJsonHeadersAndByteLengthOfCompactBody) {
    // Non-ASCII values: the length is counted in UTF-8 bytes, not characters.
    const Json params = {{"info", "Größe €"}, {"n", {1, 2}}};
    const HttpRequest r = api.postLARAVELApiRequest("https://svc.test/x", params);

    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, "https://svc.test/x");
    // A vector of pairs, so the comparison covers the order of the headers as well. The later look
    // at headers.back() relies on Content-Length being last.
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Accept", "application/json"},
        {"Content-Type", "application/json"},
        {"Data-Type", "json"},
        {"Content-Length", std::to_string(r.body.size())}};
    EXPECT_EQ(r.headers, headers);
    EXPECT_EQ(r.body, R"({"info":"Größe €","n":[1,2]})");
    // The letters ö and ß add one byte each and the euro sign adds two: 28 + 1 + 1 + 2 = 32.
    EXPECT_EQ(r.headers.back().second,
              "32");  // 28 characters, three of them two or three bytes long
    EXPECT_EQ(r.timeoutSeconds, 120);
    EXPECT_TRUE(r.reloadIgnoringCache);
    EXPECT_FALSE(r.cookies);
    EXPECT_FALSE(r.bodyFile);
}

TEST_F(ApiTest, GetRequestPutsEscapedMembersInTheQueryOnly) {
    // The value "7&x=1" would end the member and start another one named x if it were not escaped.
    // The second value covers a space (%20, not a plus), a real plus (%2B), a slash and a two-byte
    // letter (%C3%A9).
    const HttpRequest r = api.getLARAVELApiRequest("https://svc.test/api/app/upload",
                                                   {{"file_id", "7&x=1"}, {"name", "a b+c/é"}});
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.url, "https://svc.test/api/app/upload?file_id=7%26x%3D1&name=a%20b%2Bc%2F%C3%A9");
    EXPECT_TRUE(r.headers.empty());
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.timeoutSeconds, 120);
    EXPECT_FALSE(r.cookies);
}

TEST_F(ApiTest, LaravelRootTakesTheZoneWord) {
    // S and P count in either case; any other text, the empty one included, falls back to "dev".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"S", "stag"}, {"s", "stag"}, {"P", "prod"}, {"p", "prod"},
        {"D", "dev"},  {"x", "dev"},  {"", "dev"}};
    for (const auto& [zone, word] : cases) {
        ctx.state.laravelZone = zone;
        EXPECT_EQ(api.getLaravelApiRoot(), "https://" + word + ".svc.test/api/") << "zone " << zone;
    }
}

TEST(ApplicationControllerTest, LaravelLongHeartbeatForCompany8379AndIdsAbove15000) {
    // Two rules meet here. The company 8379 is matched as text, since "08379" is the same number
    // and yet gives false. Other ids are compared as numbers above 15000: 15001 passes, 15000 does
    // not, and the leading space in " 16000" is skipped. Text without a number gives false.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"8379", true},   {"20000", true}, {"15001", true}, {"15000", false}, {"500", false},
        {"08379", false}, {"abc", false},  {"", false},     {" 16000", true}};
    for (const auto& [cid, expected] : cases) {
        EXPECT_EQ(ApplicationController::allowLaravelMainTimerLong(cid), expected) << "cid " << cid;
    }
}

// ---- The endpoint table

struct EndpointCase {
    const char* name;
    // Takes the client as its argument, so the rows can be written without capturing the fixture.
    std::function<void(Tindlemoor_ZVAPI_Calls&)> call;
    std::string path;
    Json members;       // beyond the envelope
    bool fullEnvelope;  // false: only the credentials
    bool async;
};

TEST_F(ApiTest, EveryEndpointPostsItsMembersToItsPath) {
    // Without the session hashes, calls such as Logout send nothing, and the count of one request
    // below would fail.
    logIn();
    // Expected again as "station" in the Logout and ResetAllCheckedoutAsync rows.
    ctx.state.station = "desk-01";
    const std::vector<EndpointCase> cases = {
        {"Logout",
         [](auto& a) { a.Logout(); },
         "logout-mac",
         {{"station", "desk-01"}},
         true,
         false},
        {"LogSyncFileAsync",
         [](auto& a) { a.LogSyncFileAsync("c", "f", "s"); },
         "log-syncfile",
         {{"content", "c"}, {"files", "f"}, {"status", "s"}},
         true,
         true},
        {"LogUserActivityAsync",
         [](auto& a) { a.LogUserActivityAsync("act", "inf"); },
         "log-user-activity",
         {{"action", "act"}, {"info", "inf"}},
         true,
         true},
        {"ResetAllCheckedoutAsync",
         [](auto& a) { a.ResetAllCheckedoutAsync(); },
         "reset-all-checkedout",
         {{"platform", "mac"}, {"station", "desk-01"}},
         true,
         true},
        {"LogFileAsync",
         [](auto& a) { a.LogFileAsync("41", "open", "1"); },
         "log-file",
         {{"file_id", "41"}, {"action", "open"}, {"checkedout", "1"}},
         true,
         true},
        {"GetFileCheckedout",
         [](auto& a) { a.GetFileCheckedout("41"); },
         "get-file-checkedout",
         {{"file_id", "41"}},
         true,
         false},
        {"GetFileDesc",
         [](auto& a) { a.GetFileDesc("41"); },
         "get-file-desc",
         {{"platform", "mac"}, {"file_id", "41"}},
         true,
         false},
        {"Init",
         [](auto& a) { a.Init("backup=1, bestanden=2, scans=3, scans_q=4"); },
         "init-mac",
         {{"files", "backup=1, bestanden=2, scans=3, scans_q=4"}},
         true,
         false},
        {"Menu", [](auto& a) { a.Menu(""); }, "menu", {{"module", ""}}, true, false},
        {"CheckIPWebsites", [](auto& a) { a.CheckIPWebsites(); }, "check-ip-websites",
         Json::object(), false, false},
        {"Ver", [](auto& a) { a.Ver(); }, "ver-macdd", Json::object(), false, false},
        {"LoginSize", [](auto& a) { a.LoginSize(); }, "loginsize-mac", Json::object(), false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves only this row's request, so front() and lastBody() below look at the same one.
        http().requests.clear();
        c.call(api);
        // Answers whatever the row left pending, so no call is still in flight when the next row
        // starts; for a synchronous row there is nothing to answer.
        http().completeAllAsync();
        ASSERT_EQ(http().requests.size(), 1u);
        const HttpRequest& r = http().requests.front();
        EXPECT_EQ(r.url, "https://svc.test/api/app/" + c.path);
        EXPECT_EQ(r.method, "POST");
        const Json body = lastBody();
        Json expected = c.fullEnvelope ? api.envelope() : api.credentials();
        // Lays the row's own members over the shared ones. The comparison that follows is of whole
        // objects, so a member too many fails just like a missing one.
        for (const auto& [k, v] : c.members.items()) expected[k] = v;
        EXPECT_EQ(body, expected);
        // The expected body comes from the client's own envelope() and credentials(), so a mistake
        // in those would show up on both sides. This check tells the two kinds apart
        // independently.
        EXPECT_EQ(keysOf(body).count("user_hash"), c.fullEnvelope ? 1u : 0u);
    }
    EXPECT_TRUE(http().pendingAsync.empty());
}

TEST_F(ApiTest, EnvelopeCarriesCredentialsAndTheSessionHashes) {
    logIn("12", "7");
    const Json e = api.envelope();
    EXPECT_EQ(e["api_key"], ctx.settings.apiKey);
    EXPECT_EQ(e["api_secret"], ctx.settings.apiSecret);
    // The hashes are worked out here from their parts. For company 12 and user 7 the user hash
    // covers key + "7", the company hash key + "12User7", and the check hash the two hex texts
    // joined in that order.
    EXPECT_EQ(e["user_hash"], md5Hex(std::string(kKey) + "7"));
    EXPECT_EQ(e["company_user_hash"], md5Hex(std::string(kKey) + "12User7"));
    EXPECT_EQ(e["check_hash"],
              md5Hex(md5Hex(std::string(kKey) + "7") + md5Hex(std::string(kKey) + "12User7")));
}

TEST_F(ApiTest, TransferRequestsAreReturnedUnsent) {
    logIn();
    struct Case {
        HttpRequest request;
        Json members;
    };
    // The calls in this table only build requests; the check for an empty request list at the end
    // covers them too.
    const std::vector<Case> posts = {
        {api.DownloadFile("41"), {{"file_id", "41"}}},
        {api.DownloadTemplate("offer"), {{"template_id", "offer"}}},
        {api.DownloadFileVersion("42", "report.docx"),
         {{"version_id", "42"}, {"filename_zvfile", "report.docx"}}},
        {api.DownloadFileSyncVersion("42", "report.docx"),
         {{"version_id", "42"}, {"filename_sync", "report.docx"}}},
        {api.DownloadTempFile("x.pdf"), {{"temp", "x.pdf"}}},
    };
    for (const auto& c : posts) {
        // All five share one path, so the members alone tell the service what to deliver: file_id,
        // template_id, temp, or version_id with one of two file name members.
        EXPECT_EQ(c.request.url, "https://svc.test/api/app/download");
        Json expected = api.envelope();
        for (const auto& [k, v] : c.members.items()) expected[k] = v;
        EXPECT_EQ(Json::parse(c.request.body), expected);
    }
    const HttpRequest up = api.GetUploadFileLink("41");
    EXPECT_EQ(up.method, "GET");
    // rfind with position 0 can match only at the start, which makes this a starts-with test.
    EXPECT_EQ(up.url.rfind("https://svc.test/api/app/upload?", 0), 0u) << up.url;
    EXPECT_NE(up.url.find("file_id=41"), std::string::npos);
    // A hash in hex has nothing to escape, so it can be looked for in the URL as it is.
    EXPECT_NE(up.url.find("check_hash=" + ctx.state.checkHash), std::string::npos);
    EXPECT_NE(api.GetUploadTemplateLink("offer").url.find("template_id=offer"), std::string::npos);
    EXPECT_TRUE(http().requests.empty());
}

TEST_F(ApiTest, ImportRequestsGoToTheZoneRootWithTheKindsMembers) {
    logIn();
    // Sends the imports to the "prod" root, which differs from the fixed appApiRoot the other
    // calls use.
    ctx.state.laravelZone = "P";
    const HttpRequest init = api.ImportItemsInitRequest("contacts", "k1", "1234");
    EXPECT_EQ(init.url, "https://prod.svc.test/api/contacts/start-collect-contacts");
    // The kind appears in both the path and the member name: "contacts" gives
    // start-collect-contacts and contacts_cnt. The count stays text.
    EXPECT_EQ(Json::parse(init.body)["contacts_cnt"], "1234");
    const HttpRequest batch =
        api.ImportItemsCollectRequest("events", "k2", Json::array({{{"title", "x"}}}));
    EXPECT_EQ(batch.url, "https://prod.svc.test/api/events/collect-events");
    // The batch travels under a member named after its kind, next to the import_key that ties it
    // to its run.
    EXPECT_EQ(Json::parse(batch.body)["events"], Json::array({{{"title", "x"}}}));
    EXPECT_EQ(Json::parse(batch.body)["import_key"], "k2");
    const HttpRequest done = api.ImportItemsStartRequest("events", "k2", "0");
    EXPECT_EQ(done.url, "https://prod.svc.test/api/events/collect-events-done");
    // A count of "0" is sent like any other and not left out.
    EXPECT_EQ(Json::parse(done.body)["events_cnt"], "0");
    EXPECT_EQ(Json::parse(done.body)["check_hash"], ctx.state.checkHash);
}

// ---- Preconditions and gates

TEST_F(ApiTest, CallsNeedingAnIdentitySendNothingWithout) {
    struct Identity {
        const char* name;
        std::function<void(SessionState&)> set;
    };
    // Two ways to lack an identity: the hashes were never applied, or they were applied while both
    // ids were empty. Neither may lead to a request.
    const std::vector<Identity> identities = {
        {"no hashes", [](SessionState&) {}},
        {"empty ids",
         [this](SessionState& s) {
             s.cid.clear();
             s.werk.clear();
             applySessionHashes(s, ctx.settings);
         }},
    };
    for (const auto& id : identities) {
        SCOPED_TRACE(id.name);
        id.set(ctx.state);
        api.Logout();
        api.LogUserActivityAsync("a", "b");
        api.ResetAllCheckedoutAsync();
        EXPECT_TRUE(http().requests.empty());
        // A call that sends nothing gets no completion to reopen its gate, so leaving it closed
        // would block every later reset.
        EXPECT_TRUE(ctx.state.resetAllCheckedoutReady.load()) << "the gate stays open";
    }
    // Doing nothing is the normal course before a login, so it leaves no trace in the log either.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ApiTest, MenuNeedsOneOfWerkAndCid) {
    ctx.state.cid.clear();
    ctx.state.werk.clear();
    // With both ids empty the call answers without a value and sends nothing.
    EXPECT_FALSE(api.Menu("crm"));
    EXPECT_TRUE(http().requests.empty());
    // The user id alone is enough; cid is still empty when the next call goes out.
    ctx.state.werk = "7";
    api.Menu("crm");
    EXPECT_EQ(http().requests.size(), 1u);
}

struct GatedCase {
    const char* name;
    // A pointer to member, so one loop can read a different flag of the session state for each row
    // through `ctx.state.*c.gate`.
    std::atomic<bool> SessionState::*gate;
    std::function<void(Tindlemoor_ZVAPI_Calls&)> call;
};

TEST_F(ApiTest, GatedCallsAllowOneInFlightAndDropTheRest) {
    // The gate matters only once a call has an identity; without it nothing would be sent and no
    // gate would close.
    logIn();
    const std::vector<GatedCase> cases = {
        {"LogFileAsync", &SessionState::logFileReady,
         [](auto& a) { a.LogFileAsync("1", "open", "1"); }},
        {"LogSyncFileAsync", &SessionState::logSyncFileReady,
         [](auto& a) { a.LogSyncFileAsync("c", "f", "s"); }},
        {"ResetAllCheckedoutAsync", &SessionState::resetAllCheckedoutReady,
         [](auto& a) { a.ResetAllCheckedoutAsync(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http().requests.clear();
        c.call(api);
        // The fake holds the asynchronous call until the test completes it, which is what makes
        // the closed gate visible here.
        EXPECT_FALSE((ctx.state.*c.gate).load()) << "closed while in flight";
        c.call(api);  // dropped, and never sent later
        EXPECT_EQ(http().requests.size(), 1u);
        // A failed call reopens the gate as well as a successful one.
        http().completeAsync(HttpResponse{0, "", "Could not connect"});
        EXPECT_TRUE((ctx.state.*c.gate).load());
        EXPECT_TRUE(http().pendingAsync.empty());
        c.call(api);
        http().completeAsync();
        // Three calls, two requests: the first and third were sent, and the second was dropped,
        // not queued behind the open gate.
        EXPECT_EQ(http().requests.size(), 2u);
        EXPECT_TRUE((ctx.state.*c.gate).load());
    }
}

TEST_F(ApiTest, ActivityLogHasNoGate) {
    logIn();
    api.LogUserActivityAsync("a", "1");
    api.LogUserActivityAsync("a", "2");
    // Both calls are in flight together, where a gated call would have dropped the second.
    EXPECT_EQ(http().pendingAsync.size(), 2u);
}

// ---- Answer rules

struct AnswerCase {
    const char* name;
    HttpResponse response;
    std::optional<Json> sync;   // what the synchronous path returns
    std::optional<Json> async;  // what the asynchronous completion receives
    // Expected for an HTTP error status or no response at all, not for an answer that arrived and
    // was refused.
    bool asyncLogsError;
};

TEST_F(ApiTest, SynchronousAndAsynchronousAnswerRules) {
    const Json data = {{"a", 1}};
    // An answer is accepted when its body is an object with status 200, as number or text, and
    // with data that is not null. Every other body gives nothing. The two paths part only where
    // the HTTP status is 500 while the body is acceptable.
    const std::vector<AnswerCase> cases = {
        {"accepted", {200, R"({"status":200,"data":{"a":1}})", ""}, data, data, false},
        {"status as text", {200, R"({"status":"200","data":{"a":1}})", ""}, data, data, false},
        {"data null",
         {200, R"({"status":200,"data":null})", ""},
         std::nullopt,
         std::nullopt,
         false},
        {"data missing", {200, R"({"status":200})", ""}, std::nullopt, std::nullopt, false},
        {"refused", {200, R"({"status":401,"data":null})", ""}, std::nullopt, std::nullopt, false},
        {"status not 200",
         {200, R"({"status":500,"data":{"a":1}})", ""},
         std::nullopt,
         std::nullopt,
         false},
        {"not json", {200, "<html>oops</html>", ""}, std::nullopt, std::nullopt, false},
        {"json array", {200, R"([{"status":200}])", ""}, std::nullopt, std::nullopt, false},
        {"empty body", {200, "", ""}, std::nullopt, std::nullopt, false},
        // The synchronous path never looks at the HTTP status; the asynchronous one does.
        {"HTTP 500 with accepted body",
         {500, R"({"status":200,"data":{"a":1}})", ""},
         data,
         std::nullopt,
         true},
        {"no response", {0, "", "Could not connect to svc.test"}, std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same scripted response serves both calls of this round; the next round replaces it.
        http().responder = [&c](const HttpRequest&) { return c.response; };
        log.clear();
        EXPECT_EQ(api.process_LARAVEL_Api_Request("https://svc.test/api/app/x", Json::object()),
                  c.sync);
        // Has to come before the asynchronous call below, which may log this very name.
        EXPECT_FALSE(log.contains("process_LARAVEL_Api_RequestAsync"));

        int calls = 0;
        // A marker that no case expects. Without it, a completion given no payload would look the
        // same as one that never stored anything.
        std::optional<Json> received = Json("unset");
        api.process_LARAVEL_Api_RequestAsync("https://svc.test/api/app/x", Json::object(),
                                             [&](std::optional<Json> payload) {
                                                 ++calls;
                                                 received = std::move(payload);
                                             });
        http().completeAsync();
        // The completion must run once in the failing cases too, since callers such as the gated
        // ones wait for it to reopen.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(received, c.async);
        EXPECT_EQ(log.has("[zv] process_LARAVEL_Api_RequestAsync Error"), c.asyncLogsError);
    }
}

TEST_F(ApiTest, CompletionThatThrowsIsLoggedAndTheGateStillReopens) {
    logIn();
    api.LogFileAsync("1", "open", "1",
                     [](std::optional<Json>) { throw std::runtime_error("boom"); });
    http().completeAsync();
    // A gate left closed by the exception would drop every later LogFileAsync call.
    EXPECT_TRUE(ctx.state.logFileReady.load());
    EXPECT_TRUE(log.contains("exception: boom"));
}

// ---- Secrets

TEST_F(ApiTest, CredentialsAndHashesAreMaskedInLoggedUrls) {
    logIn();
    // An upload link is a suitable probe, as it carries the whole envelope in its query and so
    // puts every one of these values into a URL.
    const HttpRequest up = api.GetUploadFileLink("41");
    logText("upload " + up.url);
    // Stops the test before lines[0] is read from an empty log.
    ASSERT_EQ(log.lines.size(), 1u);
    for (const std::string& secret :
         {ctx.settings.apiKey, ctx.settings.apiSecret, ctx.state.userHash,
          ctx.state.companyUserHash, ctx.state.checkHash}) {
        EXPECT_EQ(log.lines[0].find(secret), std::string::npos) << secret;
    }
    // The ordinary member survives, so the masking replaces the secret values and not the whole
    // query.
    EXPECT_NE(log.lines[0].find("file_id=41"), std::string::npos);
}

}  // namespace
}  // namespace zv

// Every REST endpoint through the real HTTP client against the reference service: what arrived
// on the wire (the service's request log), and what the caller gets back.
#include "ServiceClientFixture.h"

#include "core/api/StartupLookups.h"
#include "core/api/Tindlemoor_ZVAPI_Calls.h"

#include <glib.h>

#include <future>
#include <thread>

namespace zv::it {
namespace {

using Api = Tindlemoor_ZVAPI_Calls;

// A header of a logged request, looked up without regard to case.
std::optional<std::string> headerOf(const Json& request, const std::string& name) {
    // The first header whose name matches wins, and a missing one gives nullopt, which compares
    // unequal to any string, so an expectation on an absent header fails instead of throwing.
    for (const auto& [key, value] : request["headers"].items()) {
        if (g_ascii_strcasecmp(key.c_str(), name.c_str()) == 0)
            return value.get<std::string>();
    }
    return std::nullopt;
}

// Waits for an asynchronous call's completion (it runs on the client's worker thread).
class Completion {
  public:
    // The callback keeps a pointer to this object, so the Completion has to stay alive until
    // wait() has returned. It serves one call: a second set_value on the same promise would throw.
    Api::Completion callback() {
        return [this](std::optional<Json> payload) {
            // Stored before the promise is fulfilled, so a thread that has returned from wait()
            // reads the id without a race.
            thread = std::this_thread::get_id();
            result.set_value(std::move(payload));
        };
    }
    // Can be called once per object, because get_future() throws the second time.
    std::optional<Json> wait() {
        auto f = result.get_future();
        if (f.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
            ADD_FAILURE() << "no completion";
            // A timeout yields a JSON string rather than nullopt, so a test that expects an empty
            // payload cannot mistake a missing completion for a refusal.
            return Json("no completion");
        }
        return f.get();
    }
    std::thread::id thread;

  private:
    std::promise<std::optional<Json>> result;
};

class ApiEndpointsTest : public ServiceClientTest {};

// One row of the endpoint table: the call to make, the request it must produce and the check on
// what the caller receives.
struct EndpointCase {
    const char* name;
    // Makes the call; answers what the caller got (asynchronous calls: the completion's payload).
    std::function<std::optional<Json>(Api&)> call;
    // Relative to "/api/app/", which the loop puts in front.
    std::string path;
    Json members;       // beyond the envelope
    bool fullEnvelope;  // false: only the credentials
    std::function<void(const std::optional<Json>&)> checkResult;
};

TEST_F(ApiEndpointsTest, EveryEndpointMatchesOnTheWireAndAnswers) {
    logInDemo();
    ctx->state.station = "desk-01";
    // Turns an asynchronous call into a blocking one, so that both kinds fit EndpointCase::call.
    // The Completion lives on this stack frame while wait() blocks. `start` is captured by value
    // because the returned lambda outlives this one's parameter.
    auto async = [](std::function<void(Api&, Api::Completion)> start) {
        return [start](Api& api) {
            Completion c;
            start(api, c.callback());
            auto payload = c.wait();
            EXPECT_NE(c.thread, std::this_thread::get_id()) << "completions run on a worker thread";
            return payload;
        };
    };
    auto hasMember = [](const char* member) {
        // ASSERT_TRUE leaves only this lambda on failure, which is enough to keep the dereference
        // below it from touching an empty optional.
        return [member](const std::optional<Json>& r) {
            ASSERT_TRUE(r);
            EXPECT_TRUE(r->contains(member)) << r->dump();
        };
    };
    auto accepted = [](const std::optional<Json>& r) { EXPECT_TRUE(r && r->is_object()); };
    auto none = [](const std::optional<Json>& r) { EXPECT_FALSE(r); };

    // The order of the rows matters: GetFileCheckedout reads back the state that the LogFileAsync
    // row before it left in the service for document 345.
    const std::vector<EndpointCase> cases = {
        {"Logout",
         [](Api& a) {
             // Logout hands back no payload, so the row supplies an empty one for `none`. The
             // request log is read straight afterwards, so the request must have arrived by the
             // time Logout returns.
             a.Logout();
             return std::optional<Json>();
         },
         "logout-mac",
         {{"station", "desk-01"}},
         true,
         none},
        {"LogSyncFileAsync",
         async([](Api& a, auto done) { a.LogSyncFileAsync("start", "3 files", "1", done); }),
         "log-syncfile",
         {{"content", "start"}, {"files", "3 files"}, {"status", "1"}},
         true,
         accepted},
        {"LogUserActivityAsync",
         async([](Api& a, auto done) {
             // The info text is split before its last "e" because a hex escape takes in every hex
             // digit that follows, and \x9fe would not fit a char. The text has 13 characters but
             // 17 bytes in UTF-8, which gives the Content-Length check below something to catch.
             a.LogUserActivityAsync("Opened",
                                    "Offer \xe2\x80\x93 Gr\xc3\xb6\xc3\x9f"
                                    "e",
                                    done);
         }),
         "log-user-activity",
         {{"action", "Opened"},
          {"info",
           "Offer \xe2\x80\x93 Gr\xc3\xb6\xc3\x9f"
           "e"}},
         true,
         accepted},
        {"ResetAllCheckedoutAsync",
         async([](Api& a, auto done) { a.ResetAllCheckedoutAsync(done); }),
         "reset-all-checkedout",
         {{"platform", "mac"}, {"station", "desk-01"}},
         true,
         hasMember("cleared")},
        {"LogFileAsync",
         async([](Api& a, auto done) { a.LogFileAsync("345", "1mdesk-01", "1", done); }),
         "log-file",
         {{"file_id", "345"}, {"action", "1mdesk-01"}, {"checkedout", "1"}},
         true,
         accepted},
        {"GetFileCheckedout",
         [](Api& a) { return a.GetFileCheckedout("345"); },
         "get-file-checkedout",
         {{"file_id", "345"}},
         true,
         [](const std::optional<Json>& r) {
             // The file log above reported the document checked out on this station.
             ASSERT_TRUE(r);
             EXPECT_EQ((*r)["details"]["station"], "desk-01") << r->dump();
         }},
        {"GetFileDesc",
         [](Api& a) { return a.GetFileDesc("346"); },
         "get-file-desc",
         {{"platform", "mac"}, {"file_id", "346"}},
         true,
         [](const std::optional<Json>& r) {
             ASSERT_TRUE(r);
             EXPECT_EQ((*r)["desc"], "Budget 2024");
         }},
        {"Init",
         [](Api& a) { return a.Init("backup=0, bestanden=1, scans=0, scans_q=0"); },
         "init-mac",
         {{"files", "backup=0, bestanden=1, scans=0, scans_q=0"}},
         true,
         hasMember("captions")},
        {"Menu", [](Api& a) { return a.Menu(""); }, "menu", {{"module", ""}}, true, accepted},
        {"CheckIPWebsites", [](Api& a) { return a.CheckIPWebsites(); }, "check-ip-websites",
         Json::object(), false, hasMember("list")},
        {"Ver", [](Api& a) { return a.Ver(); }, "ver-macdd", Json::object(), false,
         hasMember("version")},
        {"LoginSize", [](Api& a) { return a.LoginSize(); }, "loginsize-mac", Json::object(), false,
         [](const std::optional<Json>& r) {
             ASSERT_TRUE(r);
             EXPECT_EQ((*r)["size"], "1000|600");
         }},
    };

    Api api(*ctx);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/api/app/" + c.path;
        // Counted before the call so that only the difference matters. Exactly one new request is
        // allowed, so a silent retry or a duplicate fails as well.
        const std::size_t before = requestsTo(path).size();
        c.checkResult(c.call(api));
        const auto seen = requestsTo(path);
        // Fatal, because back() on an empty list would be undefined.
        ASSERT_EQ(seen.size(), before + 1);
        const Json& r = seen.back();
        EXPECT_EQ(r["method"], "POST");
        EXPECT_EQ(r["query"], "");
        EXPECT_EQ(headerOf(r, "Accept"), "application/json");
        EXPECT_EQ(headerOf(r, "Content-Type"), "application/json");
        EXPECT_EQ(headerOf(r, "Data-Type"), "json");
        const std::string body = r["body"].get<std::string>();
        EXPECT_EQ(headerOf(r, "Content-Length"), std::to_string(body.size()))
            << "bytes, not characters";
        EXPECT_EQ(headerOf(r, "Cookie"), std::nullopt);
        // Parsing and dumping again reproduces the body only if it carries no spare whitespace and
        // leaves non-ASCII text unescaped.
        EXPECT_EQ(body, Json::parse(body).dump()) << "compact JSON";
        // The expectation starts from the Api's own envelope or credentials, so this proves which
        // of the two an endpoint sends, not that their contents are right. Whole objects are
        // compared: an extra member fails just like a missing one.
        Json expected = c.fullEnvelope ? api.envelope() : api.credentials();
        for (const auto& [k, v] : c.members.items()) expected[k] = v;
        EXPECT_EQ(Json::parse(body), expected);
    }
}

TEST_F(ApiEndpointsTest, PreconditionsKeepRequestsOffTheWire) {
    Api api(*ctx);
    // No identity yet.
    api.Logout();
    api.LogUserActivityAsync("a", "b");
    api.ResetAllCheckedoutAsync();
    ctx->state.cid.clear();
    ctx->state.werk.clear();
    EXPECT_FALSE(api.Menu(""));
    // A closed gate.
    logInDemo();
    ctx->state.logFileReady = false;
    api.LogFileAsync("345", "open", "1");
    // An asynchronous call that slipped through would reach the service from another thread, so it
    // gets time to show up before the count is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(requestsSinceStart().size(), 0u);
    // A call turned away for lack of identity must not leave its gate closed, or later calls would
    // be held back too.
    EXPECT_TRUE(ctx->state.resetAllCheckedoutReady.load());
}

TEST_F(ApiEndpointsTest, TheServiceRefusesAWrongIdentityAndTheCallYieldsNothing) {
    logInDemo();
    // Changed after the login, so the request is still sent and it is the service that turns it
    // down.
    ctx->state.checkHash = "0123456789abcdef0123456789abcdef";
    Api api(*ctx);
    EXPECT_FALSE(api.GetFileDesc("346"));
    Completion c;
    api.LogFileAsync("345", "open", "1", c.callback());
    EXPECT_FALSE(c.wait());
    // Read as soon as the completion has been seen, so the gate has to be open again by then,
    // after a refusal too.
    EXPECT_TRUE(ctx->state.logFileReady.load());
    EXPECT_FALSE(log.contains("process_LARAVEL_Api_RequestAsync Error"))
        << "HTTP 200 with status 401";
}

TEST_F(ApiEndpointsTest, StartUpLookupsAgainstTheService) {
    Api api(*ctx);
    EXPECT_EQ(loginSizeText(api), "1000|600");
    // The service answers the caller's address at the configured lookup.
    EXPECT_EQ(externalAddressFallback(*ctx), "127.0.0.1");
    EXPECT_TRUE(log.has("[zv] External IP=127.0.0.1 detected from URL=" +
                        ctx->settings.externalIpLookupUrl));

    // With the configured lookup gone, the service's own list is asked.
    Settings s = ctx->settings;
    s.externalIpLookupUrl = baseUrl() + "/no/such/lookup";
    AppContext other(s, fakes.platform);
    EXPECT_EQ(externalAddressFallback(other), "127.0.0.1");
    // The list is asked once in the whole test: the first lookup succeeded without it.
    EXPECT_EQ(requestsTo("/api/app/check-ip-websites").size(), 1u);
    const auto lookups = requestsTo("/geoip/getip.php");
    // One request came from the configured lookup and one from the fallback through the list. The
    // failed attempt went to another path and is not counted here.
    ASSERT_EQ(lookups.size(), 2u);
    EXPECT_EQ(lookups.back()["method"], "GET");
    EXPECT_EQ(headerOf(lookups.back(), "Cookie"), std::nullopt);
}

TEST_F(ApiEndpointsTest, ImportRequestsReachTheZoneRoot) {
    logInDemo();
    ctx->state.laravelZone = "P";
    Api api(*ctx);
    const std::string root = api.getLaravelApiRoot();
    EXPECT_NE(root.find("prod.localhost"), std::string::npos) << root;
    // The three requests are built before the first is sent, then go out in the order init,
    // collect, start under the same key. The "2" matches the two collected items.
    for (const HttpRequest& r : {api.ImportItemsInitRequest("contacts", "k-1", "2"),
                                 api.ImportItemsCollectRequest(
                                     "contacts", "k-1", Json::array({{{"n", "A"}}, {{"n", "B"}}})),
                                 api.ImportItemsStartRequest("contacts", "k-1", "2")}) {
        const HttpResponse answer = http->send(r);
        EXPECT_EQ(answer.status, 200) << r.url << " " << answer.error;
        // Parsing with exceptions off turns a body that is not JSON into a discarded value, so the
        // check fails with the URL and body printed instead of throwing.
        EXPECT_TRUE(api::statusIs200(Json::parse(answer.body, nullptr, false)))
            << r.url << " " << answer.body;
    }
    // Reads the import back by its key, to show that the service stored it and did not merely
    // answer 200.
    const Json state = admin("GET", "imports/k-1");
    EXPECT_EQ(state["kind"], "contacts") << state.dump();
}

}  // namespace
}  // namespace zv::it

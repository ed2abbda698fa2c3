// The service refuses the requests the desktop client never sends, as the real service does,
// and keeps a record of each refusal for the tests: a member of the wrong type, a missing
// member, other headers. A request of the client's own form is answered.
#include "ServiceFixture.h"

namespace zvs::test {
namespace {

using StrictFormTest = ServiceTest;

httplib::Result postWith(const std::string& endpoint, const json& body,
                         const httplib::Headers& headers, const std::string& contentType) {
    return ServiceTest::client().Post("/api/app/" + endpoint, headers, body.dump(), contentType);
}

TEST_F(StrictFormTest, RequestsOfAnotherFormAreRefusedAndRecorded) {
    const httplib::Headers clientHeaders = {{"Accept", "application/json"}, {"Data-Type", "json"}};
    const json good = [] {
        json b = envelope("12", "7");
        b["platform"] = "mac";
        b["file_id"] = "345";
        return b;
    }();
    struct Case {
        const char* name;
        std::string endpoint;
        json body;
        httplib::Headers headers;
        std::string contentType;
        std::string reason;  // empty: answered
    };
    auto with = [&good](const char* key, json value) {
        json b = good;
        b[key] = std::move(value);
        return b;
    };
    auto without = [&good](const char* key) {
        json b = good;
        b.erase(key);
        return b;
    };
    const json fast = [] {
        json b = envelope("12", "7");
        b["mac_address"] = "00:11:22:33:44:55";
        b["net_ips"] = "203.0.113.7";
        b["station"] = "Desk-1";
        return b;
    }();
    json fastWithoutStation = fast;
    fastWithoutStation.erase("station");
    json longBeat = envelope("20001", "1");
    longBeat["mainTimerLongFirstTime"] = 1;
    const std::vector<Case> cases = {
        {"the client's form", "get-file-desc", good, clientHeaders, "application/json", ""},
        {"a number for a text", "get-file-desc", with("file_id", 345), clientHeaders,
         "application/json", "the member \"file_id\" is not a text"},
        {"a missing member", "get-file-desc", without("platform"), clientHeaders,
         "application/json", "the member \"platform\" is missing"},
        {"no Accept header",
         "get-file-desc",
         good,
         {{"Data-Type", "json"}},
         "application/json",
         "the header Accept is not application/json"},
        {"no Data-Type header",
         "get-file-desc",
         good,
         {{"Accept", "application/json"}},
         "application/json",
         "the header Data-Type is missing"},
        {"another content type", "get-file-desc", good, clientHeaders, "text/plain",
         "the header Content-Type is not application/json"},
        {"a heartbeat without its station", "main-timer-fast", fastWithoutStation, clientHeaders,
         "application/json", "the member \"station\" is missing"},
        {"a number for the first-time flag", "main-timer-long", longBeat, clientHeaders,
         "application/json", "the member \"mainTimerLongFirstTime\" is not a text"},
        {"a download that names nothing", "download", envelope("12", "7"), clientHeaders,
         "application/json", "the download names no document"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json before = adminGet("refused");
        const auto res = postWith(c.endpoint, c.body, c.headers, c.contentType);
        ASSERT_TRUE(res);
        const json after = adminGet("refused");
        if (c.reason.empty()) {
            EXPECT_EQ(json::parse(res->body)["status"], 200);
            EXPECT_EQ(after.size(), before.size());
            continue;
        }
        if (c.endpoint == "download") {
            EXPECT_EQ(res->body, "400|Bad request");  // a download's refusal is framed
        } else {
            EXPECT_EQ(json::parse(res->body), (json{{"status", 400}, {"data", nullptr}}));
        }
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(after.back()["path"], "/api/app/" + c.endpoint);
        EXPECT_EQ(after.back()["reason"], c.reason);
    }
}

TEST_F(StrictFormTest, AnUnknownCallerIsRefusedAsSuchWhateverTheForm) {
    json body = credentialsOnly();
    body["file_id"] = 345;
    EXPECT_EQ(rest("get-file-desc", body)["status"], 401);
}

}  // namespace
}  // namespace zvs::test

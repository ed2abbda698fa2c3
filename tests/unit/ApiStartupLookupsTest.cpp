// The start-up's service calls: the login size and the external-address lookups.
#include "core/api/API_Calls.h"
#include "core/api/StartupLookups.h"
#include "tests/support/CoreFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace zv {
namespace {

// Checks the lookups made at start-up against a fake HTTP client that answers from a table of
// URLs. A test fills the table with answers(), runs a lookup and compares its result, then reads
// the recorded requests to see what was asked and in which order. Requests pile up over a test, so
// a list of asked URLs covers the calls since the start or since the last clear().
class StartupLookupsTest : public ::testing::Test, public CoreFixture {
  protected:
    StartupLookupsTest()
        : CoreFixture([](Settings& s) {
              // The root ends in a slash because the tests expect an endpoint name directly behind
              // it, as in ".../api/app/loginsize-mac".
              s.appApiRoot = "https://svc.test/api/app/";
              s.externalIpLookupUrl = "https://geo.test/geoip/getip.php";
              s.apiKey = "key0123456789";
              s.apiSecret = "secret0123456789";
          }) {}

    // Answers by URL; anything else is refused.
    void answers(std::map<std::string, HttpResponse> byUrl) {
        // The table is moved into the responder, so it outlives this call. A second answers()
        // replaces the whole table, and URLs known earlier are refused again.
        fakes.http.responder = [byUrl = std::move(byUrl)](const HttpRequest& r) {
            const auto it = byUrl.find(r.url);
            // Status 0 with an error text stands for a connection that failed, unlike the 404 used
            // below, where a server did answer.
            return it == byUrl.end() ? HttpResponse{0, "", "Could not connect"} : it->second;
        };
    }
    std::vector<std::string> urlsAsked() const {
        std::vector<std::string> urls;
        for (const auto& r : fakes.http.requests) urls.push_back(r.url);
        return urls;
    }
};

TEST_F(StartupLookupsTest, LoginSizeIsAskedWithTheCredentialsOnly) {
    answers({{"https://svc.test/api/app/loginsize-mac",
              {200, R"({"status":200,"data":{"size":"1000|600"}})", ""}}});
    Tindlemoor_ZVAPI_Calls api(ctx);
    EXPECT_EQ(loginSizeText(api), "1000|600");
    // Stops the test here if the count is wrong, since the next check indexes the first request.
    ASSERT_EQ(fakes.http.requests.size(), 1u);
    // Comparing parsed JSON ignores key order and spacing, but one extra field in the body would
    // fail the test.
    EXPECT_EQ(Json::parse(fakes.http.requests[0].body),
              Json({{"api_key", "key0123456789"}, {"api_secret", "secret0123456789"}}));

    // A size sent as a number instead of text gives no value, just as the refused connection below
    // does.
    answers({{"https://svc.test/api/app/loginsize-mac",
              {200, R"({"status":200,"data":{"size":1000}})", ""}}});
    EXPECT_EQ(loginSizeText(api), std::nullopt);
    answers({});
    EXPECT_EQ(loginSizeText(api), std::nullopt);
}

TEST_F(StartupLookupsTest, LookupTakesTheFirstAddressThatAnswers) {
    // The first URL succeeds with an empty body and the second fails with a body; neither counts
    // as an address. The fourth would answer too, but the search has ended by then.
    answers({{"https://a.test/ip", {200, "", ""}},
             {"https://b.test/ip", {404, "<html>not found</html>", ""}},
             {"https://c.test/ip", {200, "203.0.113.7", ""}},
             {"https://d.test/ip", {200, "198.51.100.1", ""}}});
    // The doubled ";" leaves an empty entry in the list, which is skipped without a request.
    EXPECT_EQ(
        queryExternalIp(fakes.http,
                        "https://a.test/ip;https://b.test/ip;;https://c.test/ip;https://d.test/ip"),
        "203.0.113.7");
    EXPECT_EQ(urlsAsked(), (std::vector<std::string>{"https://a.test/ip", "https://b.test/ip",
                                                     "https://c.test/ip"}));
    EXPECT_TRUE(log.has("[zv] External IP=203.0.113.7 detected from URL=https://c.test/ip"));
    for (const auto& r : fakes.http.requests) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.timeoutSeconds, 6);
        EXPECT_FALSE(r.cookies);
        EXPECT_TRUE(r.reloadIgnoringCache);
    }
    // An address that refuses and an empty list both end in "", so a caller sees no error beyond
    // the empty text.
    EXPECT_EQ(queryExternalIp(fakes.http, "https://x.test/none"), "");
    EXPECT_EQ(queryExternalIp(fakes.http, ""), "");
}

TEST_F(StartupLookupsTest, AnswerThatIsNotUtf8IsNoAddress) {
    // These two bytes can't occur in UTF-8, so the answer is dropped despite its status 200 and
    // non-empty body.
    answers({{"https://a.test/ip", {200, "\xff\xfe", ""}}});
    EXPECT_EQ(API_Calls::WebRequest_GetIPFromURL(fakes.http, "https://a.test/ip"), "");
}

TEST_F(StartupLookupsTest, FallbackAsksTheConfiguredLookupThenTheServicesList) {
    // The configured lookup answers, so the service is not asked for its list at all.
    answers({{"https://geo.test/geoip/getip.php", {200, "192.0.2.5", ""}}});
    EXPECT_EQ(externalAddressFallback(ctx), "192.0.2.5");
    EXPECT_EQ(urlsAsked(), std::vector<std::string>{"https://geo.test/geoip/getip.php"});

    // Without this the request from the first part would still head the list compared below.
    fakes.http.requests.clear();
    // The configured lookup is missing from this table and is therefore refused. That leads to the
    // service's list, where a.test is refused as well and b.test gives the address.
    answers({{"https://svc.test/api/app/check-ip-websites",
              {200, R"({"status":200,"data":{"list":"https://a.test/ip;https://b.test/ip"}})", ""}},
             {"https://b.test/ip", {200, "203.0.113.9", ""}}});
    EXPECT_EQ(externalAddressFallback(ctx), "203.0.113.9");
    EXPECT_EQ(urlsAsked(), (std::vector<std::string>{"https://geo.test/geoip/getip.php",
                                                     "https://svc.test/api/app/check-ip-websites",
                                                     "https://a.test/ip", "https://b.test/ip"}));

    fakes.http.requests.clear();
    answers({{"https://svc.test/api/app/check-ip-websites",
              {200, R"({"status":200,"data":{"list":""}})", ""}}});
    EXPECT_EQ(externalAddressFallback(ctx), "");
    // The two requests are the configured lookup and the service's list; an empty list adds none.
    EXPECT_EQ(fakes.http.requests.size(), 2u);
}

TEST_F(StartupLookupsTest, StartUpHooksAskTheService) {
    answers({{"https://svc.test/api/app/loginsize-mac",
              {200, R"({"status":200,"data":{"size":"900|500"}})", ""}},
             {"https://geo.test/geoip/getip.php", {200, "192.0.2.5", ""}}});
    StartUpHooks hooks;
    connectStartUpHooks(hooks, ctx);
    ASSERT_TRUE(hooks.loginSize && hooks.externalIps);
    EXPECT_EQ(hooks.loginSize(), "900|500");
    EXPECT_EQ(hooks.externalIps(), "192.0.2.5");
    EXPECT_FALSE(hooks.checkForUpdate) << "left to the update check";
    // Both have a default: a stalled service holds the start window only for the short
    // deadline (5 s), never the 120 s of the other calls.
    for (const HttpRequest& r : fakes.http.requests) EXPECT_EQ(r.timeoutSeconds, 5) << r.url;
}

TEST(StartupDeadline, TheSettingBoundsTheStartUpCallsAndTheLookupsKeepTheirOwnShorterOne) {
    const struct {
        const char* value;
        double loginSize, lookup;
    } cases[] = {{"2", 2, 2}, {"30", 30, 6}, {"nonsense", 5, 5}, {"-1", 5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CoreFixture f([&](Settings& s) {
            const auto parsed = Settings::parse(
                std::string("[zorvane]\nStartupCallTimeoutSeconds=") + c.value + "\n", s.localRoot);
            ASSERT_TRUE(parsed.settings);
            s = *parsed.settings;
        });
        StartUpHooks hooks;
        connectStartUpHooks(hooks, f.ctx);
        hooks.loginSize();
        hooks.externalIps();
        const auto& r = f.fakes.http.requests;
        ASSERT_GE(r.size(), 2u);
        EXPECT_EQ(r[0].timeoutSeconds, c.loginSize) << r[0].url;
        EXPECT_EQ(r[1].timeoutSeconds, c.lookup) << r[1].url;
    }
}

}  // namespace
}  // namespace zv

// The REST client's answer rules under the faults the reference service injects: each call ends
// in its documented result ("nothing", or a null completion with its log line), within its
// deadline, and its gate opens again.
#include "ServiceClientFixture.h"

#include "core/api/Tindlemoor_ZVAPI_Calls.h"

#include <future>

namespace zv::it {
namespace {

using Api = Tindlemoor_ZVAPI_Calls;

class ApiFaultsTest : public ServiceClientTest {
  protected:
    void SetUp() override {
        ServiceClientTest::SetUp();
        logInDemo();
    }

    // LogFileAsync through its gate; answers what its completion received.
    std::optional<Json> logFile(Api& api) {
        auto promise = std::make_shared<std::promise<std::optional<Json>>>();
        auto future = promise->get_future();
        api.LogFileAsync("345", "1mdesk", "1",
                         [promise](std::optional<Json> p) { promise->set_value(std::move(p)); });
        EXPECT_FALSE(ctx->state.logFileReady.load());
        if (future.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
            ADD_FAILURE() << "no completion";
            return Json("no completion");
        }
        return future.get();
    }
};

struct FaultCase {
    const char* name;
    std::string mode;
    double seconds;
    std::uint64_t bytes;
    bool syncGetsPayload;   // the synchronous call still yields the payload
    bool asyncGetsPayload;  // the asynchronous completion still receives it
    bool asyncLogsError;    // "process_LARAVEL_Api_RequestAsync Error"
};

TEST_F(ApiFaultsTest, EachFaultEndsInTheDocumentedResult) {
    const std::vector<FaultCase> cases = {
        {"connection dropped", "refuse", 0, 0, false, false, true},
        {"stalled past the deadline", "stall", 8, 0, false, false, true},
        {"body cut short", "cut", 0, 5, false, false, true},
        // The synchronous path never looks at the HTTP status; the asynchronous one does.
        {"HTTP 500 with a 200 body", "http500", 0, 0, true, false, true},
        {"stalled within the deadline", "stall", 0.3, 0, true, true, false},
    };
    Api api(*ctx);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        admin("DELETE", "faults");
        armFault({{"endpoint", "get-file-desc"},
                  {"mode", c.mode},
                  {"seconds", c.seconds},
                  {"bytes", c.bytes}});
        armFault({{"endpoint", "log-file"},
                  {"mode", c.mode},
                  {"seconds", c.seconds},
                  {"bytes", c.bytes}});
        log.clear();

        const auto started = std::chrono::steady_clock::now();
        const auto desc = api.GetFileDesc("346");
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_LT(waited, kTestDeadlineSeconds + 1.5) << "the deadline holds";
        EXPECT_EQ(desc.has_value(), c.syncGetsPayload);
        if (desc) {
            EXPECT_EQ((*desc)["desc"], "Budget 2024");
        }

        const auto payload = logFile(api);
        EXPECT_EQ(payload.has_value(), c.asyncGetsPayload);
        EXPECT_TRUE(ctx->state.logFileReady.load()) << "the gate opens again whatever the outcome";
        EXPECT_EQ(log.has("[zv] process_LARAVEL_Api_RequestAsync Error"), c.asyncLogsError);
    }
}

TEST_F(ApiFaultsTest, NoServiceListening) {
    Settings s = ctx->settings;
    s.appApiRoot = "http://127.0.0.1:1/api/app/";
    AppContext nowhere(s, fakes.platform);
    logInDemo();
    nowhere.state.userHash = ctx->state.userHash;
    nowhere.state.companyUserHash = ctx->state.companyUserHash;
    Api api(nowhere);
    EXPECT_FALSE(api.LoginSize());
    EXPECT_TRUE(log.contains("Could not connect"));

    auto promise = std::make_shared<std::promise<std::optional<Json>>>();
    api.LogFileAsync("345", "1mdesk", "1",
                     [promise](std::optional<Json> p) { promise->set_value(std::move(p)); });
    auto future = promise->get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(future.get());
    EXPECT_TRUE(nowhere.state.logFileReady.load());
    EXPECT_TRUE(log.has("[zv] process_LARAVEL_Api_RequestAsync Error"));
}

}  // namespace
}  // namespace zv::it

#pragma once
// The real HTTP client and the REST client against the reference service, started in-process on
// an ephemeral loopback port once per test suite and restored to its seed before every test. The
// service's admin API is reached through a separate plain HTTP client, so that what the service
// received is checked independently of the client under test.
#include "Service.h"
#include "core/session/AppContext.h"
#include "platform/linux/SoupHttpClient.h"
#include "tests/support/CoreFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace zv::it {

class ServiceClientTest : public ::testing::Test {
  public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Every call waits at most this long, so that the stalled-service cases end in seconds.
    static constexpr double kTestDeadlineSeconds = 2.5;

    static std::string baseUrl();
    // The admin API: `method` "GET", "POST" or "DELETE"; the parsed JSON answer.
    static Json admin(const std::string& method, const std::string& path,
                      const Json& body = nullptr);
    // The raw body of an admin GET (a document's bytes).
    static std::string adminRaw(const std::string& path);
    // Arms a fault: {"endpoint", "mode", "count", "seconds", "bytes"}.
    static void armFault(const Json& fault) { admin("POST", "faults", fault); }

    // The requests the service logged since this test began, oldest first.
    Json requestsSinceStart() const;
    // Those whose path is `path`.
    std::vector<Json> requestsTo(const std::string& path) const;

    // Identity of the seed's demo user: company "12", user "7".
    void logInDemo();

    // Turns the main context until `done` answers true or `seconds` pass; answers `done()`.
    static bool pumpUntil(const std::function<bool()>& done, double seconds = 10);

  protected:
    LogCapture log;
    TempDir temp;
    FakePlatform fakes;  // its HTTP client forwards to `http`
    std::unique_ptr<SoupHttpClient> http;
    std::unique_ptr<AppContext> ctx;

  private:
    std::int64_t lastRequestAtStart_ = 0;
};

}  // namespace zv::it

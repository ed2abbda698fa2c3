#include "ServiceClientFixture.h"

#include "core/session/SessionIdentity.h"

#include <glib.h>
#include <httplib.h>

#include <thread>

namespace zv::it {
namespace {

// The data folder is declared before the service, so it is destroyed after it: the service never
// outlives the files it works on.
struct SuiteState {
    TempDir data;
    std::unique_ptr<zvs::Service> service;
    std::string settingsText;
    int port = 0;
};

// Null outside a running suite. A holder inside a function is created on first use, which avoids
// depending on the order of static initialisation.
std::unique_ptr<SuiteState>& suite() {
    static std::unique_ptr<SuiteState> s;
    return s;
}

}  // namespace

void ServiceClientTest::SetUpTestSuite() {
    auto s = std::make_unique<SuiteState>();
    zvs::ServiceOptions options;
    options.dataDir = s->data.path().string();
    s->service = std::make_unique<zvs::Service>(options);
    s->port = s->service->start();
    s->settingsText = s->service->clientSettingsText();
    // Stored last, so a failed start leaves the holder empty and not half filled.
    suite() = std::move(s);
}

void ServiceClientTest::TearDownTestSuite() {
    suite().reset();
}

std::string ServiceClientTest::baseUrl() {
    return suite()->service->baseUrl();
}

Json ServiceClientTest::admin(const std::string& method, const std::string& path,
                              const Json& body) {
    httplib::Client client("127.0.0.1", suite()->port);
    client.set_read_timeout(30, 0);
    const httplib::Headers headers = {{"X-Admin-Token", suite()->service->adminToken()}};
    const std::string url = "/admin/" + path;
    // Any method other than GET and DELETE is sent as a POST, and a null body goes out as an empty
    // JSON object.
    httplib::Result r =
        method == "GET" ? client.Get(url.c_str(), headers)
        : method == "DELETE"
            ? client.Delete(url.c_str(), headers)
            : client.Post(url.c_str(), headers, body.is_null() ? std::string("{}") : body.dump(),
                          "application/json");
    if (!r) {
        ADD_FAILURE() << "admin " << method << " " << path << ": no answer";
        return Json();
    }
    if (r->status != 200)
        ADD_FAILURE() << "admin " << method << " " << path << ": " << r->status << " " << r->body;
    // A status other than 200 is recorded as a failure, but its body is still parsed. Text that is
    // not JSON gives a discarded value instead of an exception.
    return Json::parse(r->body, nullptr, false);
}

std::string ServiceClientTest::adminRaw(const std::string& path) {
    httplib::Client client("127.0.0.1", suite()->port);
    client.set_read_timeout(30, 0);
    const httplib::Headers headers = {{"X-Admin-Token", suite()->service->adminToken()}};
    httplib::Result r = client.Get(("/admin/" + path).c_str(), headers);
    if (!r || r->status != 200) {
        ADD_FAILURE() << "admin GET " << path << " failed";
        return "";
    }
    return r->body;
}

void ServiceClientTest::SetUp() {
    admin("POST", "reset");
    const Json all = admin("GET", "requests");
    // The id of the newest request, or 0 for an empty log. If it is 41, requestsSinceStart asks
    // for those after 41.
    lastRequestAtStart_ = all.is_array() && !all.empty() ? all.back()["id"].get<std::int64_t>() : 0;

    SoupHttpClient::Options options;
    options.maxTimeoutSeconds = kTestDeadlineSeconds;
    http = std::make_unique<SoupHttpClient>(options);
    fakes.http.forwardTo = http.get();
    auto parsed = Settings::parse(suite()->settingsText, temp / "Zorvane");
    ASSERT_TRUE(parsed.settings) << parsed.error;
    ctx = std::make_unique<AppContext>(*parsed.settings, fakes.platform);
}

void ServiceClientTest::TearDown() {
    // Transfers still running hold on to their callbacks until their next turn of the loop.
    pumpUntil([] { return false; }, 0.05);
    // The context goes first because it uses the client; the fake then drops its plain pointer
    // before the client is destroyed.
    ctx.reset();
    fakes.http.forwardTo = nullptr;
    http.reset();
}

Json ServiceClientTest::requestsSinceStart() const {
    return admin("GET", "requests?after=" + std::to_string(lastRequestAtStart_));
}

std::vector<Json> ServiceClientTest::requestsTo(const std::string& path) const {
    std::vector<Json> out;
    for (const auto& r : requestsSinceStart()) {
        if (r.value("path", "") == path)
            out.push_back(r);
    }
    return out;
}

void ServiceClientTest::logInDemo() {
    // The ids are set before the hashes are applied to the same state.
    ctx->state.cid = "12";
    ctx->state.werk = "7";
    applySessionHashes(ctx->state, ctx->settings);
}

// Asks done before looking at the clock, so a condition that already holds succeeds without
// turning the loop. The iteration does not block; the thread sleeps for a millisecond only when
// nothing was ready. A done that stays false makes this a run of fixed length.
bool ServiceClientTest::pumpUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace zv::it

#pragma once
// One reference service per test suite, in-process on an ephemeral loopback port, restored to
// its seed before every test. Calls go through a plain HTTP client, as a real client's would.
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "Service.h"

namespace zvs::test {

using nlohmann::json;

std::string md5(const std::string& text);
std::string sha256(const std::string& bytes);

// The upload body a client sends: one part "file" between the fixed boundary lines.
inline constexpr const char* kBoundary = "0xKhTmLbOuNdArY";
std::string multipartBody(const std::string& fileName, const std::string& bytes);

class ServiceTest : public ::testing::Test {
  public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // The helpers are public so that the tests' own small functions can use them too.
    static const std::string& setting(const std::string& key) { return settings_->at(key); }
    static std::string baseUrl() { return service_->baseUrl(); }
    static std::string dataDir() { return *dataDir_; }
    static httplib::Client client();

    // The envelope of a user as the client derives it from cid and werk.
    static json envelope(const std::string& cid, const std::string& werk);
    static json credentialsOnly();

    // POSTs a JSON body; the raw result.
    static httplib::Result postJson(const std::string& path, const json& body);
    // A REST call under "/api/app/"; the parsed answer (a discarded value when not JSON).
    static json rest(const std::string& endpoint, const json& body);
    static json restAs(const std::string& cid, const std::string& werk, const std::string& endpoint,
                       json members = json::object());
    // The raw body of a "download" call for the demo user.
    static std::string download(const json& members);
    // Uploads through "/api/app/upload" with the envelope and `ident` in the query.
    static httplib::Result upload(
        const json& queryMembers, const std::string& body,
        const std::string& contentType = std::string("multipart/form-data; boundary=") + kBoundary);

    static json adminGet(const std::string& path);
    static json adminPost(const std::string& path, const json& body);
    static std::string adminToken() { return service_->adminToken(); }

  private:
    static std::unique_ptr<Service> service_;
    static std::unique_ptr<std::map<std::string, std::string>> settings_;
    static std::unique_ptr<std::string> dataDir_;
};

}  // namespace zvs::test

#include "ServiceFixture.h"

#include <openssl/evp.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

namespace zvs::test {

// Held by pointer so that nothing is built until a suite starts; the tests of a suite share these
// objects.
std::unique_ptr<Service> ServiceTest::service_;
std::unique_ptr<std::map<std::string, std::string>> ServiceTest::settings_;
std::unique_ptr<std::string> ServiceTest::dataDir_;

namespace {

std::string digest(const EVP_MD* md, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
    std::string hex;
    char buf[3];
    for (unsigned i = 0; i < len; ++i) {
        // Two digits per byte keep leading zeros: byte 10 gives "0a", so an MD5 always has 32
        // characters. The buffer's third byte is for the terminating zero.
        std::snprintf(buf, sizeof buf, "%02x", out[i]);
        hex += buf;
    }
    return hex;
}

// Values must be strings, as get<std::string>() throws on other types. Encoding keeps separators
// inside a value apart from the real ones: a = "x&y" and b = "1" give "a=x%26y&b=1".
std::string query(const json& members) {
    std::string q;
    for (const auto& [key, value] : members.items()) {
        if (!q.empty())
            q += '&';
        q += httplib::detail::encode_query_param(key) + "=" +
             httplib::detail::encode_query_param(value.get<std::string>());
    }
    return q;
}

}  // namespace

std::string md5(const std::string& text) {
    return digest(EVP_md5(), text);
}
std::string sha256(const std::string& bytes) {
    return digest(EVP_sha256(), bytes);
}

// Nothing is escaped: a quote in the name or the boundary inside the bytes would break the part.
std::string multipartBody(const std::string& fileName, const std::string& bytes) {
    return std::string("--") + kBoundary +
           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
           "\"\r\n\r\n" + bytes + "\r\n--" + kBoundary + "--\r\n";
}

void ServiceTest::SetUpTestSuite() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvs-test-XXXXXX").string();
    // mkdtemp() replaces the X's in place, so the path may be copied only after this call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dataDir_ = std::make_unique<std::string>(tmpl);
    ServiceOptions options;
    options.dataDir = tmpl + "/data";
    options.autoLogin = "init@zorvane.test";
    service_ = std::make_unique<Service>(options);
    service_->start();
    settings_ = std::make_unique<std::map<std::string, std::string>>();
    std::istringstream in(service_->clientSettingsText());
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // Splits at the first '=' only, so "A=b=c" gives key "A" and value "b=c"; lines without
        // '=' are skipped.
        if (eq != std::string::npos)
            (*settings_)[line.substr(0, eq)] = line.substr(eq + 1);
    }
}

void ServiceTest::TearDownTestSuite() {
    // The service goes first, so that it no longer uses the folder when that is deleted. The
    // error_code overload keeps a failed removal from throwing.
    service_.reset();
    std::error_code ec;
    std::filesystem::remove_all(*dataDir_, ec);
}

void ServiceTest::SetUp() {
    // A fatal assertion here keeps the test body from running on data left by an earlier test.
    ASSERT_TRUE(adminPost("reset", json::object()).value("ok", false));
}

httplib::Client ServiceTest::client() {
    httplib::Client c(baseUrl());
    c.set_read_timeout(20);
    return c;
}

json ServiceTest::credentialsOnly() {
    return {{"api_key", setting("ApiKey")}, {"api_secret", setting("ApiSecret")}};
}

json ServiceTest::envelope(const std::string& cid, const std::string& werk) {
    const std::string k = setting("HashKey");
    const std::string userHash = md5(k + werk);
    // For cid 12 and werk 7 the hashed text is the key followed by "12User7". check_hash then
    // covers both hex digests, so changing either one alone invalidates it too.
    const std::string companyUserHash = md5(k + cid + "User" + werk);
    json e = credentialsOnly();
    e["user_hash"] = userHash;
    e["company_user_hash"] = companyUserHash;
    e["check_hash"] = md5(userHash + companyUserHash);
    return e;
}

httplib::Result ServiceTest::postJson(const std::string& path, const json& body) {
    // The desktop client's headers; the library adds Content-Type and Content-Length.
    return client().Post(path, {{"Accept", "application/json"}, {"Data-Type", "json"}}, body.dump(),
                         "application/json");
}

json ServiceTest::rest(const std::string& endpoint, const json& body) {
    auto res = postJson("/api/app/" + endpoint, body);
    if (!res)
        return json(json::value_t::discarded);
    return json::parse(res->body, nullptr, false);
}

json ServiceTest::restAs(const std::string& cid, const std::string& werk,
                         const std::string& endpoint, json members) {
    json body = envelope(cid, werk);
    // The test's members win over envelope members of the same name.
    body.update(members);
    return rest(endpoint, body);
}

std::string ServiceTest::download(const json& members) {
    json body = envelope("12", "7");
    body.update(members);
    auto res = postJson("/api/app/download", body);
    return res ? res->body : std::string("<no answer>");
}

// The body is taken up by the file, so the envelope travels in the query and the added members
// must be strings.
httplib::Result ServiceTest::upload(const json& queryMembers, const std::string& body,
                                    const std::string& contentType) {
    json q = envelope("12", "7");
    q.update(queryMembers);
    return client().Post("/api/app/upload?" + query(q), body, contentType);
}

json ServiceTest::adminGet(const std::string& path) {
    auto res = client().Get("/admin/" + path, {{"X-Admin-Token", adminToken()}});
    if (!res)
        return json(json::value_t::discarded);
    return json::parse(res->body, nullptr, false);
}

json ServiceTest::adminPost(const std::string& path, const json& body) {
    auto res = client().Post("/admin/" + path, {{"X-Admin-Token", adminToken()}}, body.dump(),
                             "application/json");
    if (!res)
        return json(json::value_t::discarded);
    return json::parse(res->body, nullptr, false);
}

}  // namespace zvs::test

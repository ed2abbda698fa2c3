// Misbehaviour on request, the admin API's own rules, the request log, and how the web side
// maps addresses to page files.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ServiceFixture.h"

namespace zvs::test {
namespace {

using FaultsTest = ServiceTest;
using AdminTest = ServiceTest;

// Builds the body posted to the admin faults call. The members of extra are merged last, so they
// are added to the two fixed ones and win on a clash; extra has to be an object. For example,
// fault("download", "refuse", {{"count", 2}}) gives endpoint download, mode refuse and count 2.
json fault(const std::string& endpoint, const std::string& mode, json extra = json::object()) {
    json f = {{"endpoint", endpoint}, {"mode", mode}};
    f.update(extra);
    return f;
}

TEST_F(FaultsTest, RefuseClosesWithoutAnswerForCountCalls) {
    // Fatal on purpose: if the fault were not accepted, the refusals expected below would say
    // nothing.
    ASSERT_EQ(adminPost("faults", fault("download", "refuse", {{"count", 2}}))["ok"], true);
    json body = envelope("12", "7");
    body["file_id"] = "351";
    // A result converts to false only when no complete answer arrived. An error status such as 500
    // would still convert to true, so this checks for a dropped connection, not for an error
    // answer.
    EXPECT_FALSE(postJson("/api/app/download", body));
    EXPECT_FALSE(postJson("/api/app/download", body));
    auto res = postJson("/api/app/download", body);
    ASSERT_TRUE(res);
    // Searching backwards from index 0 can match only at index 0, so this is a starts-with test.
    // The same idiom is used throughout these tests.
    EXPECT_EQ(res->body.rfind("OK_|", 0), 0u);
}

TEST_F(FaultsTest, RefusedUploadStoresNothing) {
    adminPost("faults", fault("upload", "refuse"));
    EXPECT_FALSE(upload({{"file_id", "351"}}, multipartBody("a.txt", std::string(200000, 'x'))));
    // One version is the seeded state of document 351, so a count of 1 shows that nothing of the
    // 200,000 byte body was kept as a version.
    EXPECT_EQ(adminGet("files/351")["versions"].size(), 1u);
}

TEST_F(FaultsTest, CutSendsOnlyTheGivenBytes) {
    adminPost("faults", fault("download", "cut", {{"bytes", 10}}));
    httplib::Client c = client();
    std::string received;
    json body = envelope("12", "7");
    body["file_id"] = "345";
    httplib::Request req;
    req.method = "POST";
    req.path = "/api/app/download";
    req.body = body.dump();
    req.set_header("Content-Type", "application/json");
    req.set_header("Accept", "application/json");
    req.set_header("Data-Type", "json");
    req.content_receiver = [&received](const char* data, size_t n, uint64_t, uint64_t) {
        received.append(data, n);
        return true;
    };
    auto res = c.send(req);
    EXPECT_FALSE(res) << "the answer ends before its announced length";
    EXPECT_EQ(received.size(), 10u);
    EXPECT_EQ(received.rfind("OK_|", 0), 0u);
}

TEST_F(FaultsTest, Http500KeepsTheNormalBody) {
    adminPost("faults", fault("main-timer-fast", "http500"));
    adminPost("faults", fault("/ZorvLogin/mac_download.php", "http500"));
    json body = envelope("12", "7");
    body["station"] = "Desk-1";
    body["mac_address"] = "00:11:22:33:44:55";
    body["net_ips"] = "203.0.113.7";
    auto res = postJson("/api/app/main-timer-fast", body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    EXPECT_EQ(json::parse(res->body)["status"], 200);
    auto zip = client().Get("/ZorvLogin/mac_download.php?v=1_0_0");
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->status, 500);
    EXPECT_EQ(zip->body.rfind("OK_|", 0), 0u);
    EXPECT_EQ(postJson("/api/app/main-timer-fast", body)->status, 200) << "count defaults to 1";
}

TEST_F(FaultsTest, StallDelaysTheAnswer) {
    adminPost("faults", fault("init-mac", "stall", {{"seconds", 1}}));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(restAs("12", "7", "init-mac",
                     {{"files", "backup=0, bestanden=0, scans=0, scans_q=0"}})["status"],
              200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST_F(FaultsTest, MalformedFaultsAreRefused) {
    // In order: no endpoint, an unknown mode, a count below 1, and a body that is not an object.
    for (const json& f : {json{{"mode", "refuse"}}, fault("download", "explode"),
                          fault("download", "stall", {{"count", 0}}), json::array()}) {
        EXPECT_TRUE(adminPost("faults", f).contains("error")) << f.dump();
    }
    // Being answered with an error is not enough: a refused fault must not be left waiting to hit
    // a later call.
    EXPECT_TRUE(adminGet("faults").empty());
}

TEST_F(AdminTest, AnswersOnlyWithTheToken) {
    // No token, a wrong one, and the right one with a character added. The last would get through
    // a comparison that looked only at the length of the real token.
    for (const httplib::Headers& headers :
         {httplib::Headers{}, httplib::Headers{{"X-Admin-Token", "wrong"}},
          httplib::Headers{{"X-Admin-Token", adminToken() + "x"}}}) {
        auto res = client().Get("/admin/files", headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403);
        // The refusal must not carry any of the file listing along with its 403.
        EXPECT_EQ(res->body.find("server_path"), std::string::npos);
        EXPECT_EQ(client().Post("/admin/reset", headers, "{}", "application/json")->status, 403);
    }
}

TEST_F(AdminTest, ListsTheDocuments) {
    const json files = adminGet("files");
    // Maps each document's server path to its extension, so the checks below do not depend on the
    // order of the listing.
    std::map<std::string, std::string> extByPath;
    for (const auto& f : files) extByPath[f["server_path"]] = f["ext"];
    for (const char* ext : {"docx", "xlsx", "pptx", "odt", "pdf", "png", "txt"}) {
        bool found = false;
        for (const auto& [path, e] : extByPath) {
            // Both conditions have to hold for the same document: the extension, and a path in the
            // folder of company 12. A match in another company's folder does not count.
            found = found || (e == ext && path.rfind("zvbestanden/12/", 0) == 0);
        }
        EXPECT_TRUE(found) << ext;
    }
    // Indexing a path that is not in the map adds an empty string, so a missing template shows up
    // as a failed comparison and not as an exception.
    EXPECT_EQ(extByPath["zvtemplates/offer.dotx"], "dotx");
    const json offer = adminGet("files/345");
    EXPECT_EQ(offer["server_path"], "zvbestanden/12/345.docx");
    // The constant object cannot gain a member by being indexed, so checked_out has to be present,
    // with null meaning that nobody holds the document.
    EXPECT_TRUE(offer["checked_out"].is_null());
    EXPECT_EQ(adminGet("files/424242")["error"].is_string(), true);
}

TEST_F(AdminTest, ResetRestoresTheSeed) {
    // Three kinds of state are changed before the reset: a stored version, a log entry with a
    // check-out, and an operation queued for a station. The upload must succeed, or the version
    // count after the reset would prove nothing.
    ASSERT_EQ(json::parse(
                  upload({{"file_id", "351"}}, multipartBody("a.txt", "changed"))->body)["status"],
              200);
    restAs("12", "7", "log-file", {{"file_id", "351"}, {"action", "1mDesk"}, {"checkedout", "1"}});
    adminPost("operations", {{"station", "Desk"}, {"operations", {{"forcelogoff", ""}}}});
    ASSERT_EQ(adminPost("reset", json::object())["ok"], true);
    EXPECT_EQ(adminGet("files/351")["versions"].size(), 1u);
    EXPECT_TRUE(adminGet("files/351")["checked_out"].is_null());
    EXPECT_TRUE(adminGet("file-log").empty());
    json beat = envelope("12", "7");
    // The same station the operation was queued for. Had the queue survived the reset, this call
    // would be the one to receive it.
    beat["station"] = "Desk";
    EXPECT_FALSE(rest("main-timer-fast", beat)["data"].contains("operations"));
}

TEST_F(AdminTest, RequestLogShowsTheWire) {
    json body = envelope("12", "7");
    body["file_id"] = "345";
    // Characters outside ASCII make byte and character counts differ: this text has 7 characters
    // but 9 bytes in UTF-8. The Content-Length check below therefore holds only for a count in
    // bytes.
    body["desc"] = "Ünïcode";
    // Kept as text so that the logged body can be compared byte for byte with what was sent, not
    // merely as equal JSON.
    const std::string text = body.dump();
    client().Post("/api/app/get-file-desc", text, "application/json");
    upload({{"file_id", "351"}}, multipartBody("a.txt", "x"));
    client().Get("/ZorvLogin/login.php?small=1&addr=QUJD&usr=&wk=1&c=eA%3D%3D");
    // Made before the log is read, so that the count of three below also shows this call was left
    // out.
    adminGet("files");

    const json log = adminGet("requests");
    ASSERT_EQ(log.size(), 3u) << "admin calls are not part of the log";
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[0]["path"], "/api/app/get-file-desc");
    EXPECT_EQ(log[0]["body"], text);
    EXPECT_EQ(log[0]["headers"]["Content-Type"], "application/json");
    EXPECT_EQ(log[0]["headers"]["Content-Length"], std::to_string(text.size()));
    EXPECT_EQ(log[1]["path"], "/api/app/upload");
    // The body of an upload is logged as null, while its headers and query are still recorded.
    EXPECT_TRUE(log[1]["body"].is_null());
    EXPECT_EQ(log[1]["headers"]["Content-Type"],
              std::string("multipart/form-data; boundary=") + kBoundary);
    EXPECT_NE(log[1]["query"].get<std::string>().find("file_id=351"), std::string::npos);
    // The query is logged as it was sent: the %3D escapes are still there, not decoded to equals
    // signs.
    EXPECT_EQ(log[2]["query"], "small=1&addr=QUJD&usr=&wk=1&c=eA%3D%3D");
    // Entries are asked for by id, and after excludes the id given. Nothing is newer yet, so the
    // list is empty; the same id later singles out the sign-in call.
    const int64_t last = log[2]["id"];
    EXPECT_TRUE(adminGet("requests?after=" + std::to_string(last)).empty());

    // A password is masked; and the log, credentials and all, stays out of the database.
    postJson("/ZorvLogin/auth", {{"login", "demo@zorvane.test"}, {"password", "demo-secret"}});
    const json auth = adminGet("requests?after=" + std::to_string(last));
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(auth[0]["body"].get<std::string>().find("demo-secret"), std::string::npos);
    // The -wal file is searched too, because SQLite in write-ahead mode holds recent writes there
    // before they reach the main database file.
    for (const char* file : {"service.db", "service.db-wal"}) {
        std::ifstream in(dataDir() + "/data/" + file, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        const std::string bytes = content.str();
        EXPECT_EQ(bytes.find(setting("ApiSecret")), std::string::npos) << file;
        EXPECT_EQ(bytes.find("demo-secret"), std::string::npos) << file;
    }
}

// The web side against a pages folder of its own, so that the mapping is what is tested.
class PagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters inside the buffer it is given, so the template has
        // to be a writable string, and it is copied to dir_ only afterwards.
        std::string tmpl = (std::filesystem::temp_directory_path() / "zvs-pages-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        for (const char* f : {"login.html", "screens/crm_crm.html",
                              "screens/task_zv_show_tasks.html", "pages/chat/chat.html",
                              "QA/filters.html", "static/zv.js", "cloud/index.html", "404.html"}) {
            const auto path = std::filesystem::path(dir_) / "pages" / f;
            std::filesystem::create_directories(path.parent_path());
            // Each file holds its own name, for example "page login.html", so the body of an
            // answer tells which file was served.
            std::ofstream(path) << "page " << f;
        }
        // Lies one level above the pages folder. The addresses with ".." in the table below aim at
        // it, and its different content would give away a wrong answer.
        std::ofstream(std::filesystem::path(dir_) / "secret.html") << "outside";
        ServiceOptions o;
        o.dataDir = dir_ + "/data";
        o.pagesDir = dir_ + "/pages";
        service_ = std::make_unique<Service>(o);
        service_->start();
    }
    void TearDown() override {
        // The service goes first, because its data folder lies inside the directory removed next.
        service_.reset();
        std::filesystem::remove_all(dir_);
    }
    httplib::Result get(const std::string& target) {
        httplib::Client c(service_->baseUrl());
        return c.Get(target);
    }
    // Root of everything the test writes; the data and pages folders are both below it, so one
    // removal clears them.
    std::string dir_;
    std::unique_ptr<Service> service_;
};

TEST_F(PagesTest, AddressesMapToPageFilesAndNothingElse) {
    // The cases show the mapping: for zv_mac.php the page parameter names a file in screens with
    // its slash turned into an underscore, so crm/crm becomes crm_crm.html; other .php addresses
    // map to the .html file of the same name. A dot in the page parameter, a missing parameter and
    // any way out of the folder, plain or percent-encoded, end at the not-found page.
    const struct {
        const char* target;
        const char* page;  // nullptr: the not-found page
    } cases[] = {
        {"/ZorvLogin/login.php?small=1&c=abc", "login.html"},
        {"/ZorvT/users/zv_mac.php?page=crm/crm&cid=12", "screens/crm_crm.html"},
        {"/ZorvT/users/zv_mac.php?page=task/zv_show_tasks", "screens/task_zv_show_tasks.html"},
        {"/ZorvT/pages/chat/chat.php?x=1", "pages/chat/chat.html"},
        {"/ZorvT/QA/filters.php", "QA/filters.html"},
        {"/static/zv.js", "static/zv.js"},
        {"/cloud/", "cloud/index.html"},
        {"/ZorvT/users/zv_mac.php?page=../secret", nullptr},
        {"/ZorvT/users/zv_mac.php?page=crm.crm", nullptr},
        {"/ZorvT/users/zv_mac.php", nullptr},
        {"/ZorvT/../secret.php", nullptr},
        {"/static/../secret.html", nullptr},
        {"/static/%2e%2e/secret.html", nullptr},
        {"/nothing/here", nullptr},
    };
    for (const auto& c : cases) {
        auto res = get(c.target);
        ASSERT_TRUE(res) << c.target;
        if (c.page) {
            EXPECT_EQ(res->status, 200) << c.target;
            EXPECT_EQ(res->body, std::string("page ") + c.page) << c.target;
        } else {
            EXPECT_EQ(res->status, 404) << c.target;
            // The body is compared as well as the status, so a 404 that carried the content of
            // another file would still fail.
            EXPECT_EQ(res->body, "page 404.html") << c.target;
        }
    }
    EXPECT_EQ(get("/geoip/getip.php")->body, "127.0.0.1");
}

TEST_F(PagesTest, PageDataNeedsTheLegacyHash) {
    const std::string text = service_->clientSettingsText();
    // "LegacyWord=" is 11 characters long, so this lands on the first character of the value,
    // which is always four letters.
    const auto at = text.find("LegacyWord=") + 11;
    const std::string word = text.substr(at, 4);
    // The legacy hash is the MD5 of company, secret word and werk joined without separators, here
    // 12, the word and 7.
    const std::string h = md5("12" + word + "7");
    auto res = get("/ZorvT/users/ajax/page_data.php?what=documents&cid=12&werk=7&h=" + h);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const json docs = json::parse(res->body);
    bool offer = false, foreign = false;
    for (const auto& d : docs) {
        offer = offer || d["server_path"] == "zvbestanden/12/345.docx";
        // 20001 is another company, so its folder in any listed path means the list crossed the
        // company border.
        foreign =
            foreign || d["server_path"].get<std::string>().find("/20001/") != std::string::npos;
    }
    EXPECT_TRUE(offer);
    EXPECT_FALSE(foreign);
    EXPECT_EQ(
        json::parse(
            get("/ZorvT/users/ajax/page_data.php?what=user&cid=12&werk=7&h=" + h)->body)["login"],
        "demo@zorvane.test");
    // The hash was made for werk 7. Changing only the werk in the address must break the match, so
    // a user cannot reach another's data by editing the link.
    EXPECT_EQ(get("/ZorvT/users/ajax/page_data.php?what=documents&cid=12&werk=8&h=" + h)->status,
              403);

    httplib::Client c(service_->baseUrl());
    c.Post("/ZorvT/users/ajax/page_call.php",
           json{{"fn", "focusTab"}, {"args", {"C"}}, {"page", "http://x/y"}}.dump(),
           "application/json");
    // The call was posted by the page without a token, but reading it back goes through the admin
    // API and needs one.
    auto calls = c.Get("/admin/page-calls", {{"X-Admin-Token", service_->adminToken()}});
    const json list = json::parse(calls->body);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["fn"], "focusTab");
    EXPECT_EQ(list[0]["args"], json::array({"C"}));
}

}  // namespace
}  // namespace zvs::test

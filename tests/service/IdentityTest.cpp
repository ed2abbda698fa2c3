// The instance's secrets, the request envelope and the identity hashes, the session parameter
// record, menus and the login page's sign-in call.
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "ServiceFixture.h"

namespace zvs::test {
namespace {

using IdentityTest = ServiceTest;

TEST_F(IdentityTest, ClientSettingsCarryRandomSecretsOfTheRightShape) {
    // The patterns are matched against the whole value, so they fix the length as well as the
    // alphabet: one character more or less fails.
    const struct {
        const char* key;
        const char* pattern;
    } cases[] = {
        {"ApiKey", "[A-Za-z0-9]{64}"},       {"ApiSecret", "[A-Za-z0-9]{64}"},
        {"HashKey", "[A-Za-z0-9]{32}"},      {"LegacyWord", "[A-Za-z]{4}"},
        {"HeartbeatLabel1", "[A-Za-z]{26}"}, {"HeartbeatLabel2", "[A-Za-z]{10}"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(std::regex_match(setting(c.key), std::regex(c.pattern))) << c.key;
    }
    EXPECT_NE(setting("ApiKey"), setting("ApiSecret"));
    const std::string base = baseUrl();
    EXPECT_EQ(setting("AppApiRoot"), base + "/api/app/");
    EXPECT_EQ(setting("WebLoginPage"), base + "/ZorvLogin/login.php");
    EXPECT_EQ(setting("CloudWebRoot"), base + "/cloud/");
    EXPECT_EQ(setting("ServiceDomain"), base.substr(7));
    EXPECT_EQ(setting("NoUpdates"), "true");
    // The last colon is the one before the port; the first belongs to the scheme.
    const std::string port = base.substr(base.rfind(':') + 1);
    // The word LARAVELZONE stays in the setting as it is, since this is a template and not a
    // finished address.
    EXPECT_EQ(setting("LaravelApiRootTemplate"), "http://LARAVELZONE.localhost:" + port + "/api/");

    std::ifstream token(dataDir() + "/data/admin-token");
    std::string text;
    // Reads one line without its line end, so the comparison holds whether or not the file ends in
    // a newline.
    std::getline(token, text);
    EXPECT_EQ(text, adminToken());
}

TEST_F(IdentityTest, SecretsBelongToTheDataFolder) {
    // A second instance on the same folder answers the same client; one on a fresh folder has
    // secrets of its own.
    ServiceOptions same;
    // The folder the fixture's own service is using at this moment, so the second instance has to
    // find the secrets already there and not make new ones.
    same.dataDir = dataDir() + "/data";
    Service again(same);
    again.start();
    EXPECT_NE(again.clientSettingsText().find("ApiKey=" + setting("ApiKey")), std::string::npos);
    ServiceOptions fresh;
    fresh.dataDir = dataDir() + "/other";
    Service other(fresh);
    other.start();
    EXPECT_EQ(other.clientSettingsText().find("ApiKey=" + setting("ApiKey")), std::string::npos);
    // The admin token is tied to the data folder in the same way as the client's secrets.
    EXPECT_NE(other.adminToken(), adminToken());
}

TEST_F(IdentityTest, EnvelopeMustMatchAUserExactly) {
    const json good = envelope("12", "7");
    const json otherCompany = envelope("20001", "1");
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        int status;
    };
    const std::vector<Case> cases = {
        {"the demo user", [](json&) {}, 200},
        {"a wrong api_key",
         [](json& b) {
             // Change the first character, whatever the random key starts with.
             std::string k = b["api_key"];
             k[0] = k[0] == 'x' ? 'y' : 'x';
             b["api_key"] = k;
         },
         401},
        {"a wrong api_secret", [](json& b) { b["api_secret"] = "nope"; }, 401},
        {"no api_secret", [](json& b) { b.erase("api_secret"); }, 401},
        {"a user hash of another werk",
         [](json& b) { b["user_hash"] = md5(setting("HashKey") + "8"); }, 401},
        {"mixed users",
         [&](json& b) { b["company_user_hash"] = otherCompany["company_user_hash"]; }, 401},
        {"a wrong check hash", [](json& b) { b["check_hash"] = md5("x"); }, 401},
        {"upper-case hashes",
         [](json& b) {
             std::string h = b["user_hash"];
             for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             b["user_hash"] = h;
         },
         401},
        {"the empty identity",
         [](json& b) {
             const std::string k = setting("HashKey");
             b["user_hash"] = md5(k);
             b["company_user_hash"] = md5(k + "User");
             b["check_hash"] = md5(md5(k) + md5(k + "User"));
         },
         401},
    };
    for (const auto& c : cases) {
        json body = good;
        body["platform"] = "mac";
        body["file_id"] = "345";
        c.change(body);
        const json answer = rest("get-file-desc", body);
        ASSERT_TRUE(answer.is_object()) << c.what;
        EXPECT_EQ(answer["status"], c.status) << c.what;
        if (c.status != 200) {
            EXPECT_TRUE(answer["data"].is_null()) << c.what;
        }
    }
    auto res = client().Post("/api/app/get-file-desc", "{not json", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(json::parse(res->body)["status"], 400);
}

TEST_F(IdentityTest, CallsBeforeLoginCheckOnlyTheCredentials) {
    EXPECT_EQ(rest("ver-macdd", credentialsOnly())["data"]["version"], "1.0.0");
    EXPECT_EQ(rest("loginsize-mac", credentialsOnly())["data"]["size"], "1000|600");
    EXPECT_EQ(rest("check-ip-websites", credentialsOnly())["data"]["list"],
              baseUrl() + "/geoip/getip.php");
    json wrong = credentialsOnly();
    // A real secret of this instance in the wrong member. It must be refused, so each value counts
    // only in its own place.
    wrong["api_key"] = setting("ApiSecret");
    for (const char* endpoint : {"ver-macdd", "loginsize-mac", "check-ip-websites"}) {
        const json answer = rest(endpoint, wrong);
        EXPECT_EQ(answer["status"], 401) << endpoint;
        EXPECT_TRUE(answer["data"].is_null()) << endpoint;
    }
    // Every other call needs the hashes as well.
    EXPECT_EQ(rest("init-mac", credentialsOnly())["status"], 401);
}

TEST_F(IdentityTest, SessionRecordLinksCarryTheUsersLegacyHash) {
    const json answer =
        restAs("12", "7", "init-mac", {{"files", "backup=0, bestanden=0, scans=0, scans_q=0"}});
    ASSERT_EQ(answer["status"], 200);
    const json& r = answer["data"];
    const std::string h = md5("12" + setting("LegacyWord") + "7");
    const struct {
        const char* key;
        int pos;
        const char* page;
    } screens[] = {{"C", 2, "crm/crm"},
                   {"D", 1, "crm/loader"},
                   {"I", 3, "inbox/inbox"},
                   {"A", 4, "agenda/agenda"}};
    for (const auto& s : screens) {
        const json& e = r["tabs_screens"][s.key];
        EXPECT_EQ(e["pos"], s.pos) << s.key;
        EXPECT_EQ(e["key"], s.key);
        const std::string link = e["link"];
        EXPECT_EQ(link.rfind(baseUrl() + "/ZorvT/users/zv_mac.php?page=" + s.page + "&", 0), 0u)
            << link;
        EXPECT_NE(link.find("&cid=12&werk=7&h=" + h), std::string::npos) << link;
        EXPECT_FALSE(e.contains("page"));
    }
    EXPECT_EQ(r["internal_urls"], json::array({baseUrl()}));
    EXPECT_EQ(r["is_blocked"], 0);
    EXPECT_EQ(r["laravel_zone"], "D");
    EXPECT_EQ(r["web_pages"]["page=crm/crm"]["id"], 1);
    EXPECT_EQ(r["captions"]["54"], "Ok");
    EXPECT_TRUE(r["s1_menu"].is_object());

    EXPECT_EQ(
        restAs("13", "1", "init-mac",
               {{"files", "backup=0, bestanden=0, scans=0, scans_q=0"}})["data"]["is_blocked"],
        1);
}

// Collects what a client's menu builder relies on, at any depth.
void walkMenu(const json& menu, int depth, int& separators, int& submenus, int& shortcuts,
              int& ampersands, int& maxDepth) {
    // The counters are references shared by all levels of the recursion, so the caller has to set
    // them to zero once and reads the totals of the whole tree.
    maxDepth = std::max(maxDepth, depth);
    for (const auto& [key, e] : menu.items()) {
        // A fatal assertion leaves only the current level of the recursion. The levels above go
        // on, and the counts then cover just the entries visited so far.
        ASSERT_TRUE(e["caption"].is_string()) << key;
        ASSERT_TRUE(e["position"].is_number_integer()) << key;
        ASSERT_TRUE(e.contains("shortcut") && e.contains("has_separator") && e.contains("submenu"));
        if (e["has_separator"] == 1)
            ++separators;
        if (e["shortcut"].is_string())
            ++shortcuts;
        // Captions arrive with their ampersands escaped as in HTML, so a menu builder has to turn
        // them back before showing them.
        if (e["caption"].get<std::string>().find("&amp;") != std::string::npos)
            ++ampersands;
        // An entry without a submenu still has the member, but not as an object; that is what ends
        // the recursion.
        if (e["submenu"].is_object()) {
            ++submenus;
            walkMenu(e["submenu"], depth + 1, separators, submenus, shortcuts, ampersands,
                     maxDepth);
        }
    }
}

TEST_F(IdentityTest, MenusPerModule) {
    const json main = restAs("12", "7", "menu", {{"module", ""}});
    ASSERT_EQ(main["status"], 200);
    int separators = 0, submenus = 0, shortcuts = 0, ampersands = 0, depth = 0;
    walkMenu(main["data"], 0, separators, submenus, shortcuts, ampersands, depth);
    EXPECT_GT(separators, 0);
    EXPECT_GT(submenus, 0);
    EXPECT_GT(shortcuts, 0);
    EXPECT_GT(ampersands, 0);
    // The top level counts as 0, so 2 means at least one submenu inside another submenu.
    EXPECT_GE(depth, 2);
    EXPECT_EQ(restAs("12", "7", "menu", {{"module", "home_dashboard"}})["status"], 200);
    // An unknown module is refused and not answered with an empty menu.
    EXPECT_EQ(restAs("12", "7", "menu", {{"module", "no-such-module"}})["status"], 404);
}

std::string decodeBase64(const std::string& text) {
    // Every four characters decode to at most three bytes, so a buffer as long as the input is
    // large enough. The input has to be valid base64.
    std::string out(text.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    // OpenSSL counts padding as zero bytes: "eA==" reports 3 bytes, an x and two zeros, and the
    // loop below trims that to "x". This suits text such as JSON, not data that may itself end in
    // zero bytes.
    out.resize(static_cast<size_t>(n));
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

TEST_F(IdentityTest, SignInAnswersTheUsersStartCommand) {
    const std::string zone = baseUrl() + "/ZorvT";
    // Gives null when no answer came, and parses without throwing, so a broken answer surfaces in
    // the expectations on its members.
    auto signIn = [](const json& body) {
        auto res = postJson("/ZorvLogin/auth", body);
        return res ? json::parse(res->body, nullptr, false) : json();
    };
    json a = signIn({{"login", "demo@zorvane.test"}, {"password", "demo"}});
    EXPECT_EQ(a["command"], "successlogin");
    // Company, werk, login name and web zone, separated by bars.
    EXPECT_EQ(a["arg"], "12|7|demo@zorvane.test|" + zone);

    a = signIn({{"login", "LOGIN@zorvane.test"}, {"password", "demo"}});
    EXPECT_EQ(a["command"], "login");
    EXPECT_EQ(a["arg"], "12|x|9");

    a = signIn({{"login", "init@zorvane.test"}, {"password", "demo"}});
    // Fatal, because the argument is decoded next and only the init command carries base64 here.
    ASSERT_EQ(a["command"], "init");
    const json init = json::parse(decodeBase64(a["arg"]), nullptr, false);
    ASSERT_TRUE(init.is_object());
    EXPECT_EQ(init["data"]["cid"], 12);
    // The company is a number but the werk is a string, and the comparison tells the two apart.
    EXPECT_EQ(init["data"]["werk"], "8");
    EXPECT_EQ(init["data"]["login_email"], "init@zorvane.test");
    EXPECT_EQ(init["data"]["zv_zone"], zone);
    EXPECT_TRUE(init["data"]["tabs_screens"].contains("C"));

    // A wrong password, the automatic sign-in for a user it is not configured for, and an unknown
    // user with a password valid for others.
    for (const json& bad : {json{{"login", "demo@zorvane.test"}, {"password", "wrong"}},
                            json{{"login", "demo@zorvane.test"}, {"auto", true}},
                            json{{"login", "nobody@zorvane.test"}, {"password", "demo"}}}) {
        const json r = signIn(bad);
        EXPECT_EQ(r["ok"], false) << bad.dump();
        // A refusal has no argument at all, so it gives away neither company nor werk.
        EXPECT_FALSE(r.contains("arg")) << bad.dump();
    }
    // This instance was started with the auto-login user init@zorvane.test: the login page
    // learns it from the configuration and signs in without a password.
    auto config = client().Get("/ZorvLogin/config");
    ASSERT_TRUE(config);
    EXPECT_EQ(json::parse(config->body)["autoLogin"], "init@zorvane.test");
    EXPECT_EQ(signIn({{"login", "init@zorvane.test"}, {"auto", true}})["command"], "init");
}

}  // namespace
}  // namespace zvs::test

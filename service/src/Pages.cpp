/*
 * Serves the HTML pages and their assets from the pages folder and answers the sign-in, page data,
 * call report and heartbeat requests. A page request has its path checked by safeSegments, is
 * mapped to a file name and ends in pageFile, which falls back to notFound. signIn checks a login
 * and password and returns the command and argument to start with, whereas pageData and
 * legacyHeartbeat recognise a user by the legacy hash that deriveHashes computes. Sign-in
 * attempts, page calls and accepted heartbeats are recorded as events in the store.
 */
#include "Pages.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "Identity.h"
#include "RestApi.h"
#include "Store.h"

namespace zvs {
using nlohmann::json;

namespace {

// Goes by the text after the last dot and is case-sensitive: "app.min.js" is JavaScript, while
// "A.PNG" or a name without a dot is sent as plain bytes.
std::string contentTypeOf(const std::string& path) {
    const auto dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    if (ext == "html")
        return "text/html; charset=utf-8";
    if (ext == "js")
        return "application/javascript; charset=utf-8";
    if (ext == "css")
        return "text/css; charset=utf-8";
    if (ext == "json")
        return "application/json";
    if (ext == "png")
        return "image/png";
    if (ext == "svg")
        return "image/svg+xml";
    if (ext == "ico")
        return "image/x-icon";
    if (ext == "txt")
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

// Page names become file names only when every segment is made of these characters, so no
// request can reach outside the pages folder.
bool safeSegments(const std::string& path, bool allowDots) {
    if (path.empty())
        return false;
    size_t start = 0;
    // The bound includes the end of the text so that a trailing slash is seen: "a/" gives the
    // segments "a" and "", and the empty one is refused.
    while (start <= path.size()) {
        const auto end = path.find('/', start);
        const std::string seg = path.substr(start, end == std::string::npos ? end : end - start);
        // A leading dot is refused even where dots are allowed, which rules out ".." and hidden
        // files while "logo.v2.png" passes.
        if (seg.empty() || seg[0] == '.')
            return false;
        for (unsigned char c : seg) {
            const bool ok = std::isalnum(c) || c == '_' || c == '-' || (allowDots && c == '.');
            if (!ok)
                return false;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

// Parses an "a=b&c=d" form body; the values of the legacy forms are plain hexadecimal digits.
std::string formValue(const std::string& body, const std::string& name) {
    // Compares whole names, so looking for "c" in "cc=1&c=2" skips the first pair and returns "2".
    // The first match wins, nothing is percent-decoded, and a missing name gives "".
    size_t pos = 0;
    while (pos <= body.size()) {
        const auto end = body.find('&', pos);
        const std::string pair = body.substr(pos, end == std::string::npos ? end : end - pos);
        const auto eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == name)
            return pair.substr(eq + 1);
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return "";
}

}  // namespace

std::string base64(const std::string& bytes) {
    // EVP_EncodeBlock adds a terminating zero, hence the extra byte, which the resize cuts off
    // again. For 4 input bytes the buffer is 4 * 2 + 1 = 9 and the result 8 characters.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Opens the name as given, so a path taken from a request must have passed safeSegments first.
Reply Pages::pageFile(const std::string& relative) const {
    std::ifstream in(ctx_.pagesDir + "/" + relative, std::ios::binary);
    if (!in)
        return notFound();
    std::stringstream ss;
    ss << in.rdbuf();
    Reply r = Reply::text(ss.str(), 200, contentTypeOf(relative));
    // Browsers must fetch the page again each time, so a changed file shows on the next load.
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

// Reads 404.html itself instead of through pageFile, which calls this method for a missing file;
// the two would otherwise call each other without end when 404.html is absent. The built-in text
// covers that case.
Reply Pages::notFound() const {
    std::ifstream in(ctx_.pagesDir + "/404.html", std::ios::binary);
    if (in) {
        std::stringstream ss;
        ss << in.rdbuf();
        return Reply::text(ss.str(), 404, "text/html; charset=utf-8");
    }
    return Reply::text(
        "<!DOCTYPE html><html><head><title>Not found</title></head>"
        "<body><h1>Not found</h1></body></html>",
        404, "text/html; charset=utf-8");
}

Reply Pages::loginPage() const {
    return pageFile("login.html");
}

Reply Pages::loginConfig() const {
    // The page gets null, not an empty text, when no login is to start by itself.
    return Reply::json(
        {{"autoLogin", ctx_.autoLogin.empty() ? json(nullptr) : json(ctx_.autoLogin)}});
}

Reply Pages::signIn(const httplib::Request& req) {
    const json body = jsonBody(req);
    const std::string login = memberText(body, "login");
    const std::string password = memberText(body, "password");
    // An empty login is not looked up and so is refused below like an unknown one.
    const auto user = login.empty() ? std::nullopt : ctx_.store.userByLogin(login);
    // The auto-login user of this instance signs in without a password: the page starts that
    // session by itself, and only a loopback instance started with --auto-login has one.
    const bool automatic =
        user && !ctx_.autoLogin.empty() && equalsIgnoreCase(login, ctx_.autoLogin);
    const bool ok = user && (automatic || verifyPassword(password, user->passwordRecord));
    // Failed attempts are recorded too, without the password; "automatic" is true only for a
    // sign-in that succeeded.
    ctx_.store.addEvent("login", {{"login", login}, {"ok", ok}, {"automatic", ok && automatic}});
    // A refusal has HTTP status 200, so the page must look at "ok". The message does not tell an
    // unknown login from a wrong password.
    if (!ok)
        return Reply::json({{"ok", false}, {"message", "Unknown login or wrong password."}});

    const std::string zone = ctx_.baseUrl + "/ZorvT";
    std::string arg;
    // The command decides the layout of the argument. For cid "12", werk "7" and login "ann",
    // "login" gives "12|x|7", "init" gives a Base64 JSON record, and any other command gives
    // "12|7|ann|" followed by the zone address.
    const std::string& command = user->startCommand;
    if (command == "login") {
        arg = user->cid + "|x|" + user->werk;
    } else if (command == "init") {
        json data = rest_.sessionRecord(*user);
        // The cid goes out as a number where it can be read as one, so "12" becomes 12; when stoll
        // throws, the text stays.
        json cid = user->cid;
        try {
            cid = std::stoll(user->cid);
        } catch (...) {
        }
        data["cid"] = cid;
        data["werk"] = user->werk;
        data["login_email"] = user->login;
        data["zv_zone"] = zone;
        arg = base64(dumpJson(json{{"data", data}}));
    } else {
        arg = user->cid + "|" + user->werk + "|" + user->login + "|" + zone;
    }
    return Reply::json({{"ok", true}, {"command", command}, {"arg", arg}});
}

Reply Pages::screen(const httplib::Request& req) const {
    std::string page = queryParam(req, "page");
    if (!safeSegments(page, false))
        return notFound();
    // Screens lie in one flat folder, so "docs/list" is read from screens/docs_list.html. This
    // runs after the check, which needs the slashes to tell the segments apart.
    for (char& c : page) {
        if (c == '/')
            c = '_';
    }
    return pageFile("screens/" + page + ".html");
}

Reply Pages::zonePage(const std::string& path) const {
    if (!safeSegments(path, false))
        return notFound();
    // "users/zv_mac" is read from users/zv_mac.html, relative to the pages folder itself.
    return pageFile(path + ".html");
}

Reply Pages::staticFile(const std::string& path) const {
    if (!safeSegments(path, true))
        return notFound();
    return pageFile("static/" + path);
}

// An empty path is the index, "a/b.php" is read from cloud/a/b.html, and other names such as
// "app.css" are taken as they are. A bare ".php" is too short for the second case and is then
// refused for its leading dot.
Reply Pages::cloudPage(const std::string& path) const {
    if (path.empty())
        return pageFile("cloud/index.html");
    const std::string php = ".php";
    if (path.size() > php.size() && path.compare(path.size() - php.size(), php.size(), php) == 0) {
        const std::string name = path.substr(0, path.size() - php.size());
        if (!safeSegments(name, false))
            return notFound();
        return pageFile("cloud/" + name + ".html");
    }
    if (!safeSegments(path, true))
        return notFound();
    return pageFile("cloud/" + path);
}

Reply Pages::pageData(const httplib::Request& req) {
    const std::string cid = queryParam(req, "cid");
    const std::string werk = queryParam(req, "werk");
    const auto user = ctx_.store.userByCidWerk(cid, werk);
    // The user is tested first because the hash is only worth deriving for one that exists. An
    // unknown user and a wrong hash get the same answer.
    if (!user || !constantTimeEquals(queryParam(req, "h"),
                                     deriveHashes(ctx_.secrets, cid, werk).legacyUserHash)) {
        return Reply::json({{"error", "access denied"}}, 403);
    }
    const std::string what = queryParam(req, "what");
    if (what == "documents") {
        json list = json::array();
        for (const auto& d : ctx_.store.documents(user->cid)) {
            json versions = json::array();
            for (const auto& v : ctx_.store.versions(d.kind, d.key)) {
                json entry = {{"version", v.number}, {"version_id", v.id}, {"size", v.size}};
                if (d.kind == "file") {
                    // Only documents of kind "file" get a link. With cid 12, key 5, extension pdf,
                    // version id 9 and number 2 it ends in "12/5.pdf~^|^~9~^|^~v2".
                    entry["link"] = "zvbestanden_versioning/" + d.cid + "/" + d.key + "." + d.ext +
                                    "~^|^~" + std::to_string(v.id) + "~^|^~v" +
                                    std::to_string(v.number);
                }
                versions.push_back(std::move(entry));
            }
            list.push_back({{"file_id", d.key},
                            {"kind", d.kind},
                            {"server_path", d.serverPath},
                            {"desc", d.desc},
                            {"ext", d.ext},
                            {"versions", std::move(versions)}});
        }
        return Reply::json(list);
    }
    if (what == "menu")
        return Reply::json(ctx_.store.menu("").value_or(json::object()));
    if (what == "user") {
        return Reply::json({{"cid", user->cid},
                            {"werk", user->werk},
                            {"login", user->login},
                            {"name", user->name}});
    }
    return Reply::json({{"error", "unknown \"what\""}}, 400);
}

Reply Pages::pageCall(const httplib::Request& req) {
    const json body = jsonBody(req);
    if (body.is_discarded() || !body.contains("fn") || !body["fn"].is_string()) {
        return Reply::json({{"ok", false}, {"message", "\"fn\" is required"}}, 400);
    }
    // The named function is not run here; the call is only recorded, with its arguments as sent or
    // an empty list.
    ctx_.store.addEvent("page-call",
                        {{"fn", body["fn"]},
                         {"args", body.contains("args") ? body["args"] : json::array()},
                         {"page", memberText(body, "page")}});
    return Reply::json({{"ok", true}});
}

Reply Pages::legacyHeartbeat(const httplib::Request& req) {
    const std::string c = formValue(req.body, "c");
    const std::string cc = formValue(req.body, "cc");
    const std::string ccc = formValue(req.body, "ccc");
    // The flag arrives hashed, so both possible values are tried. It stays empty when neither
    // fits, and the heartbeat is then refused.
    std::string firstTime;
    if (constantTimeEquals(ccc, md5Hex(ctx_.secrets.heartbeatLabel2 + "1")))
        firstTime = "1";
    else if (constantTimeEquals(ccc, md5Hex(ctx_.secrets.heartbeatLabel2 + "0")))
        firstTime = "0";
    std::optional<User> caller;
    if (!firstTime.empty()) {
        // The hash in "c" selects the company and the one in "cc" a user within it; neither can be
        // turned back into an id, so the known ones are hashed and compared.
        for (const auto& cid : ctx_.store.companyIds()) {
            if (!constantTimeEquals(c, md5Hex(ctx_.secrets.heartbeatLabel1 + cid)))
                continue;
            for (const auto& u : ctx_.store.users()) {
                if (u.cid == cid &&
                    constantTimeEquals(cc,
                                       deriveHashes(ctx_.secrets, u.cid, u.werk).legacyUserHash)) {
                    caller = u;
                }
            }
        }
    }
    if (!caller)
        return Reply::text("401|Access denied", 403);
    json e = callerOf(*caller);
    e["kind"] = "legacy";
    e["first_time"] = firstTime;
    ctx_.store.addEvent("heartbeat", e);
    return Reply::text("OK");
}

Reply Pages::geoIp(const httplib::Request& req) const {
    return Reply::text(req.remote_addr);
}

}  // namespace zvs

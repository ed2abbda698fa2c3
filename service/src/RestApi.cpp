#include "RestApi.h"

#include <httplib.h>

#include "Files.h"
#include "Identity.h"
#include "RequestLog.h"
#include "Strictness.h"

namespace zvs {
using nlohmann::json;

namespace {

// The reader keeps a reference to the body, so the body must outlive it.
MemberReader bodyReader(const json& body) {
    return [&body](const char* name) { return memberText(body, name); };
}

// Accepts digits only, so a sign or a space is refused, and "007" gives 7. The limit of 12 digits
// keeps stoll within range; the output is untouched on failure.
bool parseCount(const std::string& text, int64_t& out) {
    if (text.empty() || text.size() > 12)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    out = std::stoll(text);
    return true;
}

}  // namespace

// The fields that identify the user in an event; callers add their own members to the result.
json callerOf(const User& user) {
    return {{"cid", user.cid}, {"werk", user.werk}, {"login", user.login}};
}

bool Authenticator::credentialsMatch(const MemberReader& member) const {
    // Both comparisons always run, so the answer time does not tell which one failed.
    const bool key = constantTimeEquals(member("api_key"), ctx_.secrets.apiKey);
    const bool secret = constantTimeEquals(member("api_secret"), ctx_.secrets.apiSecret);
    return key && secret;
}

std::optional<User> Authenticator::identify(const MemberReader& member) const {
    if (!credentialsMatch(member))
        return std::nullopt;
    const std::string userHash = member("user_hash");
    const std::string companyUserHash = member("company_user_hash");
    const std::string checkHash = member("check_hash");
    // A missing hash is refused before the search through the users.
    if (userHash.empty() || companyUserHash.empty() || checkHash.empty())
        return std::nullopt;
    // The request holds no plain cid or werk, so the hashes of each stored user are derived in
    // turn until one fits.
    for (const auto& user : ctx_.store.users()) {
        const UserHashes h = deriveHashes(ctx_.secrets, user.cid, user.werk);
        // All three must fit the same user: the user hash alone does not depend on the company.
        if (constantTimeEquals(userHash, h.userHash) &&
            constantTimeEquals(companyUserHash, h.companyUserHash) &&
            constantTimeEquals(checkHash, h.checkHash)) {
            return user;
        }
    }
    return std::nullopt;
}

std::optional<User> Authenticator::legacyUser(const std::string& legacyHash,
                                              const std::string& werk) const {
    if (legacyHash.empty())
        return std::nullopt;
    // The werk narrows the search, and the hash, which also covers the cid, picks the right user
    // when several companies use the same werk.
    for (const auto& user : ctx_.store.users()) {
        if (user.werk != werk)
            continue;
        if (constantTimeEquals(legacyHash,
                               deriveHashes(ctx_.secrets, user.cid, werk).legacyUserHash)) {
            return user;
        }
    }
    return std::nullopt;
}

RestApi::RestApi(Context& ctx, Authenticator& auth, Files& files)
    : ctx_(ctx), auth_(auth), files_(files) {}

// Starts from the stored company record, or an empty object, and adds what depends on this user
// and on the address of the service.
json RestApi::sessionRecord(const User& user) const {
    json record = ctx_.store.companyRecord(user.cid).value_or(json::object());
    const std::string h = deriveHashes(ctx_.secrets, user.cid, user.werk).legacyUserHash;
    record["internal_urls"] = json::array({ctx_.baseUrl});
    if (record.contains("tabs_screens") && record["tabs_screens"].is_object()) {
        for (auto& [key, screen] : record["tabs_screens"].items()) {
            // The page name is read before the member is erased, because the link replaces it. For
            // page "docs", cid "12" and werk "7" the query is
            // "page=docs&from_login=yes&cid=12&werk=7&h=" and the legacy hash, the same hash that
            // Pages::pageData checks.
            const std::string page = screen.value("page", "");
            screen.erase("page");
            screen["link"] = ctx_.baseUrl + "/ZorvT/users/zv_mac.php?page=" + page +
                             "&from_login=yes&cid=" + urlEncode(user.cid) +
                             "&werk=" + urlEncode(user.werk) + "&h=" + h;
        }
    }
    record["s1_menu"] = ctx_.store.menu("").value_or(json::object());
    return record;
}

bool RestApi::refusedForm(const httplib::Request& req, const std::optional<std::string>& why) {
    if (!why)
        return false;
    if (ctx_.refused)
        ctx_.refused->add({{"path", req.path}, {"reason", *why}});
    return true;
}

Reply RestApi::call(const std::string& endpoint, const httplib::Request& req) {
    const json body = jsonBody(req);
    // A download answer is read through the download framing, so its refusals are framed too.
    const bool download = endpoint == "download";
    if (body.is_discarded())
        return download ? Files::refusal("400", "Bad request") : restRefused(400);
    // Who calls is checked first (an unknown caller learns nothing about the form), then the
    // form: the service refuses what the desktop client never sends.
    auto formRefused = [&] { return refusedForm(req, restFormFault(endpoint, req, body)); };
    const MemberReader member = bodyReader(body);

    // The calls made before anybody has logged in carry only the credentials.
    if (endpoint == "check-ip-websites" || endpoint == "ver-macdd" || endpoint == "loginsize-mac") {
        if (!auth_.credentialsMatch(member))
            return restRefused(401);
        if (formRefused())
            return restRefused(400);
        if (endpoint == "check-ip-websites") {
            return restOk({{"list", ctx_.baseUrl + "/geoip/getip.php"}});
        }
        if (endpoint == "ver-macdd") {
            return restOk({{"version", ctx_.store.setting("client_version", "1.0.0")}});
        }
        return restOk({{"size", ctx_.store.setting("login_size", "1000|600")}});
    }

    const auto user = auth_.identify(member);
    if (!user)
        return download ? Files::refusal("401", "Access denied") : restRefused(401);
    if (formRefused())
        return download ? Files::refusal("400", "Bad request") : restRefused(400);

    if (download)
        return files_.restDownload(*user, body);
    if (endpoint == "init-mac")
        return restOk(sessionRecord(*user));
    if (endpoint == "menu") {
        const auto menu = ctx_.store.menu(memberText(body, "module"));
        return menu ? restOk(*menu) : restRefused(404);
    }
    if (endpoint == "get-file-checkedout")
        return fileCheckedOut(*user, body);
    if (endpoint == "get-file-desc")
        return fileDesc(*user, body);
    if (endpoint == "log-file")
        return logFile(*user, body);
    if (endpoint == "reset-all-checkedout") {
        const std::string station = memberText(body, "station");
        const int cleared = ctx_.store.clearStationHolds(user->cid, station);
        json e = callerOf(*user);
        e["station"] = station;
        e["platform"] = memberText(body, "platform");
        e["cleared"] = cleared;
        ctx_.store.addEvent("reset-checkedout", e);
        return restOk({{"cleared", cleared}});
    }
    if (endpoint == "log-user-activity") {
        json e = callerOf(*user);
        e["action"] = memberText(body, "action");
        e["info"] = memberText(body, "info");
        ctx_.store.addEvent("activity", e);
        return restOk(json::object());
    }
    if (endpoint == "log-syncfile") {
        json e = callerOf(*user);
        e["content"] = body.contains("content") ? body["content"] : json(nullptr);
        e["files"] = memberText(body, "files");
        e["status"] = memberText(body, "status");
        ctx_.store.addEvent("snapshot", e);
        return restOk(json::object());
    }
    if (endpoint == "logout-mac") {
        json e = callerOf(*user);
        e["station"] = memberText(body, "station");
        ctx_.store.addEvent("logout", e);
        return restOk(json::object());
    }
    if (endpoint == "main-timer-long") {
        json e = callerOf(*user);
        e["kind"] = "long";
        e["first_time"] = memberText(body, "mainTimerLongFirstTime");
        ctx_.store.addEvent("heartbeat", e);
        return restOk(json::object());
    }
    if (endpoint == "main-timer-fast")
        return fastHeartbeat(*user, body);
    // "upload" arrives here only without a body.
    if (endpoint == "upload")
        return restRefused(400);
    return restRefused(404);
}

Reply RestApi::fileCheckedOut(const User& user, const json& body) {
    const std::string fileId = memberText(body, "file_id");
    // A file id that Files does not find for this user is refused before its holder is looked up.
    if (!files_.fileOf(user, fileId))
        return restRefused(404);
    const auto holder = ctx_.store.holder(fileId);
    // A document nobody holds is a normal answer with "details" null, not a refusal.
    if (!holder)
        return restOk({{"details", nullptr}});
    return restOk({{"details",
                    {{"login", holder->login},
                     {"user", holder->user},
                     {"platform", holder->platform},
                     {"station", holder->station}}}});
}

Reply RestApi::fileDesc(const User& user, const json& body) {
    const auto doc = files_.fileOf(user, memberText(body, "file_id"));
    if (!doc)
        return restRefused(404);
    return restOk({{"desc", doc->desc}});
}

Reply RestApi::logFile(const User& user, const json& body) {
    const std::string fileId = memberText(body, "file_id");
    const std::string action = memberText(body, "action");
    const std::string checkedOut = memberText(body, "checkedout");
    if (!files_.fileOf(user, fileId))
        return restRefused(404);
    // The action text is the flag, the platform letter and the station: "1m" + host name.
    const std::string platform = action.size() >= 2 ? action.substr(1, 1) : "";
    const std::string station = action.size() >= 2 ? action.substr(2) : "";
    if (checkedOut == "1") {
        ctx_.store.setHolder(fileId, Holder{user.login, user.werk, platform, station});
    } else if (checkedOut == "0") {
        // A check-in only releases the caller's own hold from the same station: after a
        // take-over the document belongs to the new holder.
        const auto current = ctx_.store.holder(fileId);
        if (current && current->user == user.werk && current->station == station) {
            ctx_.store.setHolder(fileId, std::nullopt);
        }
    } else {
        return restRefused(400);
    }
    json e = callerOf(user);
    e["file_id"] = fileId;
    e["action"] = action;
    e["checkedout"] = checkedOut;
    e["platform"] = platform;
    e["station"] = station;
    ctx_.store.addEvent("file-log", e);
    return restOk(json::object());
}

Reply RestApi::fastHeartbeat(const User& user, const json& body) {
    const std::string station = memberText(body, "station");
    const auto batch = ctx_.store.takeOperations(station);
    json e = callerOf(user);
    e["kind"] = "fast";
    e["station"] = station;
    e["mac_address"] = memberText(body, "mac_address");
    e["net_ips"] = memberText(body, "net_ips");
    e["operations"] = batch ? json::parse(batch->text) : json(nullptr);
    ctx_.store.addEvent("heartbeat", e);
    // Without a waiting batch the answer has no "operations" member, so the client queues
    // nothing.
    if (!batch)
        return restOk(json::object());
    // The batch goes out as it was queued, its members in their order (a parsed copy would
    // sort them).
    Reply reply = Reply::text(R"({"status":200,"data":{"operations":)" + batch->text + "}}", 200,
                              "application/json");
    Store& store = ctx_.store;
    const int64_t id = batch->id;
    reply.undelivered = [&store, id] { store.returnOperations(id); };
    return reply;
}

Reply RestApi::import(const std::string& kind, const std::string& phase,
                      const httplib::Request& req) {
    if (kind != "contacts" && kind != "events")
        return restRefused(404);
    const json body = jsonBody(req);
    if (body.is_discarded())
        return restRefused(400);
    const auto user = auth_.identify(bodyReader(body));
    if (!user)
        return restRefused(401);
    if (refusedForm(req, importFormFault(kind, phase, req, body)))
        return restRefused(400);
    const std::string key = memberText(body, "import_key");
    if (key.empty())
        return restRefused(400);
    const std::string countMember = kind + "_cnt";

    auto refusalOf = [](ImportOutcome o) {
        switch (o) {
            case ImportOutcome::UnknownKey:
                return restRefused(404);
            case ImportOutcome::WrongKind:
            case ImportOutcome::Closed:
                return restRefused(409);
            case ImportOutcome::Ok:
                break;
        }
        return restRefused(500);
    };

    if (phase == "start-collect-" + kind) {
        int64_t count = 0;
        if (!parseCount(memberText(body, countMember.c_str()), count))
            return restRefused(400);
        ctx_.store.announceImport(key, kind, user->cid, count);
        return restOk({{"import_key", key}});
    }
    if (phase == "collect-" + kind) {
        const auto it = body.find(kind);
        if (it == body.end() || !it->is_array())
            return restRefused(400);
        const auto outcome = ctx_.store.collectImport(key, kind, user->cid, *it);
        if (outcome != ImportOutcome::Ok)
            return refusalOf(outcome);
        return restOk({{"received", it->size()}});
    }
    if (phase == "collect-" + kind + "-done") {
        int64_t count = 0;
        if (!parseCount(memberText(body, countMember.c_str()), count))
            return restRefused(400);
        const auto outcome = ctx_.store.closeImport(key, kind, user->cid, count);
        if (outcome != ImportOutcome::Ok)
            return refusalOf(outcome);
        return restOk({{"import_key", key}});
    }
    return restRefused(404);
}

}  // namespace zvs

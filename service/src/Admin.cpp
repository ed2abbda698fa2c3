#include "Admin.h"
#include "UpdateSigning.h"

#include <fstream>
#include <iterator>

#include <httplib.h>

#include <map>

#include "Faults.h"
#include "Files.h"
#include "Identity.h"
#include "RequestLog.h"
#include "Seed.h"
#include "Store.h"

namespace zvs {
using nlohmann::json;

namespace {

Reply error(int status, const std::string& message) {
    return Reply::json({{"error", message}}, status);
}

// The admin lists and the kind of record each one shows.
const std::map<std::string, std::string>& eventLists() {
    // Built once, on the first call. The keys are the words used in the path and the values the
    // kinds passed to the store, so "snapshots" asks for "snapshot" events.
    static const std::map<std::string, std::string> lists = {
        {"activity", "activity"},    {"file-log", "file-log"},
        {"snapshots", "snapshot"},   {"logouts", "logout"},
        {"heartbeats", "heartbeat"}, {"page-calls", "page-call"},
        {"uploads", "upload"},       {"refused-uploads", "upload-refused"},
        {"logins", "login"},         {"checkout-resets", "reset-checkedout"},
    };
    return lists;
}

// Guards std::stoll: any 18 digits fit in 64 bits, while 19 may not, so an accepted text cannot
// overflow. It also separates file ids from template keys, so "345" is a file and "letter" a
// template.
bool allDigits(const std::string& s) {
    if (s.empty() || s.size() > 18)
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

}  // namespace

Reply Admin::handle(const httplib::Request& req) {
    if (!isLoopbackPeer(req))
        return error(403, "the admin API answers loopback peers only");
    if (!constantTimeEquals(req.get_header_value("X-Admin-Token"), ctx_.secrets.adminToken)) {
        return error(403, "a valid X-Admin-Token header is required");
    }
    const std::string path = req.path.substr(std::string("/admin/").size());
    const bool get = req.method == "GET";
    const bool post = req.method == "POST";

    const std::string after = queryParam(req, "after");
    if (get && path == "requests") {
        return Reply::json(ctx_.requests.list(allDigits(after) ? std::stoll(after) : 0));
    }
    if (get && path == "refused") {
        return Reply::json(ctx_.refused
                               ? ctx_.refused->list(allDigits(after) ? std::stoll(after) : 0)
                               : json::array());
    }
    if (get && eventLists().count(path)) {
        return Reply::json(
            ctx_.store.events(eventLists().at(path), allDigits(after) ? std::stoll(after) : 0));
    }
    if (get && path == "files")
        return files();
    if (path.rfind("files/", 0) == 0) {
        const std::string rest = path.substr(6);
        const auto slash = rest.find('/');
        const std::string id = rest.substr(0, slash);
        const std::string tail = slash == std::string::npos ? "" : rest.substr(slash + 1);
        if (get && tail.empty())
            return fileDetail(id);
        if (get && tail == "content")
            return fileContent(id, req);
        if (post && tail == "checkout")
            return setCheckout(id, req);
        return error(404, "unknown admin call");
    }
    if (get && path.rfind("imports/", 0) == 0) {
        const auto state = ctx_.store.importState(path.substr(8));
        return state ? Reply::json(*state) : error(404, "no such import");
    }
    if (post && path == "operations") {
        // Read with its member order kept: the order of a batch is the order of its operations.
        const auto body = nlohmann::ordered_json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object() || !body.contains("station") ||
            !body["station"].is_string() || !body.contains("operations") ||
            !body["operations"].is_object()) {
            return error(400, "{\"station\": HOST, \"operations\": {NAME: VALUE}} is expected");
        }
        const int64_t id = ctx_.store.queueOperations(
            body["station"].get<std::string>(),
            body["operations"].dump(-1, ' ', false,
                                    nlohmann::ordered_json::error_handler_t::replace));
        return Reply::json({{"queued", id}});
    }
    if (path == "faults") {
        if (get)
            return Reply::json(ctx_.faults.describe());
        if (req.method == "DELETE") {
            ctx_.faults.clear();
            return Reply::json({{"ok", true}});
        }
        if (post) {
            std::string why;
            const auto fault = Faults::parse(jsonBody(req), why);
            if (!fault)
                return error(400, why);
            ctx_.faults.arm(*fault);
            return Reply::json({{"ok", true}});
        }
    }
    if (post && path == "reset") {
        reset_();
        return Reply::json({{"ok", true}});
    }
    if (post && path == "version") {
        // Lets a test announce a newer client version, with an installer to go with it.
        const json body = jsonBody(req);
        const std::string version = memberText(body, "version");
        if (version.empty() || version.size() > 32 ||
            version.find_first_not_of("0123456789.") != std::string::npos) {
            return error(400, "\"version\" must be digits and dots");
        }
        const std::string archive = memberText(body, "archive");
        if (archive.empty()) {
            ensureInstaller(ctx_.store, version);
            ctx_.store.setSetting("update_signature_" + version, "");
        } else {
            // A real update archive (scripts/package-update) becomes the version's latest bytes.
            std::ifstream in(archive, std::ios::binary);
            if (!in)
                return error(400, "\"archive\" cannot be read");
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            if (bytes.empty())
                return error(400, "\"archive\" is empty");
            if (!ctx_.store.document("installer", version)) {
                ctx_.store.addDocument(
                    {"installer", version, "", "zvmac_dd/" + version, "Zorvane " + version, "zip"});
            }
            const Version stored = ctx_.store.addVersionBytes("installer", version, bytes,
                                                              "Zorvane_" + version + ".zip");
            // Signed now, once: the signature vouches for what was announced, so that bytes
            // changed later in the store (or on the way) no longer match it.
            const std::string signature =
                signFile(ctx_.updateSigningKey, ctx_.store.blobPath(stored.id));
            if (signature.empty())
                return error(500, "the archive cannot be signed");
            ctx_.store.setSetting("update_signature_" + version, signature);
        }
        ctx_.store.setSetting("client_version", version);
        return Reply::json({{"version", version}});
    }
    return error(404, "unknown admin call");
}

Reply Admin::files() const {
    // Starting from an explicit array makes an empty store answer [] instead of null.
    json list = json::array();
    for (const auto& d : ctx_.store.documents("")) {
        list.push_back({{"file_id", d.key},
                        {"kind", d.kind},
                        {"cid", d.cid},
                        {"server_path", d.serverPath},
                        {"desc", d.desc},
                        {"ext", d.ext}});
    }
    return Reply::json(list);
}

Reply Admin::fileDetail(const std::string& id) const {
    const std::string kind = allDigits(id) ? "file" : "template";
    const auto doc = ctx_.store.document(kind, id);
    if (!doc)
        return error(404, "no such document");
    json versions = json::array();
    for (const auto& v : ctx_.store.versions(doc->kind, doc->key)) {
        versions.push_back({{"version", v.number},
                            {"version_id", v.id},
                            {"size", v.size},
                            {"sha256", v.sha256},
                            {"uploaded_name", v.uploadedName},
                            {"at", v.at}});
    }
    // Stays null, and so appears as null in the answer, when nobody holds the document. Holders
    // are looked up by key alone, so the test on kind keeps a template from showing one.
    json holder = nullptr;
    if (const auto h = ctx_.store.holder(doc->key); h && kind == "file") {
        holder = {{"login", h->login},
                  {"user", h->user},
                  {"platform", h->platform},
                  {"station", h->station}};
    }
    return Reply::json({{"file_id", doc->key},
                        {"kind", doc->kind},
                        {"cid", doc->cid},
                        {"server_path", doc->serverPath},
                        {"desc", doc->desc},
                        {"ext", doc->ext},
                        {"versions", std::move(versions)},
                        {"checked_out", std::move(holder)}});
}

Reply Admin::fileContent(const std::string& id, const httplib::Request& req) const {
    const std::string kind = allDigits(id) ? "file" : "template";
    const std::string wanted = queryParam(req, "version");
    for (const auto& v : ctx_.store.versions(kind, id)) {
        // Compared as text, so "2" finds version 2 but "02" finds nothing. An empty wanted never
        // matches here and falls through to the latest version below.
        if (wanted.empty() ? false : std::to_string(v.number) == wanted) {
            return files_.rawContent(v);
        }
    }
    if (wanted.empty()) {
        if (const auto latest = ctx_.store.latestVersion(kind, id))
            return files_.rawContent(*latest);
    }
    return error(404, "no such version");
}

Reply Admin::setCheckout(const std::string& id, const httplib::Request& req) {
    // Lets a test make somebody else hold a document, or release it ({} or null).
    if (!allDigits(id) || !ctx_.store.document("file", id))
        return error(404, "no such document");
    const json body = json::parse(req.body, nullptr, false);
    // Parsing without exceptions turns malformed or empty text into a discarded value, neither
    // null nor an object, so it reaches the 400 below and does not release the document.
    if (body.is_null() || (body.is_object() && body.empty())) {
        ctx_.store.setHolder(id, std::nullopt);
        return Reply::json({{"checked_out", nullptr}});
    }
    if (!body.is_object())
        return error(400, "a holder object or null is expected");
    Holder h{memberText(body, "login"), memberText(body, "user"), memberText(body, "platform"),
             memberText(body, "station")};
    ctx_.store.setHolder(id, h);
    // The answer repeats the body as it was sent, while the store receives just the four members
    // read above.
    return Reply::json({{"checked_out", body}});
}

}  // namespace zvs

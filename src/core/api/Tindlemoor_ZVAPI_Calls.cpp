#include "core/api/Tindlemoor_ZVAPI_Calls.h"

#include "core/api/ApiText.h"
#include "core/api/ApplicationController.h"
#include "core/session/SessionIdentity.h"
#include "core/util/Log.h"

#include <algorithm>
#include <cctype>

namespace zv {
namespace api {

// Judges the status member inside the JSON answer, not the HTTP status. It may come as a number or
// as text; a missing member or another type, such as true or null, counts as not accepted.
bool statusIs200(const Json& answer) {
    if (!answer.is_object())
        return false;
    const auto it = answer.find("status");
    if (it == answer.end())
        return false;
    if (it->is_number_integer())
        return it->get<std::int64_t>() == 200;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>() == 200;
    // The cast cuts off the fraction, so 200.7 passes as 200 while 199.9 becomes 199 and does not.
    if (it->is_number_float())
        return static_cast<std::int64_t>(it->get<double>()) == 200;
    if (it->is_string())
        return leadingInteger(it->get_ref<const std::string&>()) == 200;
    return false;
}

}  // namespace api

namespace {

// The indent of -1 keeps the text on one line, and the false argument leaves non-ASCII characters
// as UTF-8 instead of escaping them.
std::string compactJson(const Json& value) {
    // Texts that are not valid UTF-8 are sent with replacement characters rather than failing.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A string goes into the query without JSON quotes; other values use their JSON text, so the
// number 5 becomes 5 and true becomes true.
std::string queryValue(const Json& value) {
    return value.is_string() ? value.get<std::string>() : compactJson(value);
}

// Parsing is told not to throw. Malformed text, an empty body or a top-level array all come back
// as a null value, which statusIs200() then rejects, so callers need no separate parse check.
Json parseObject(const std::string& body) {
    Json answer = Json::parse(body, nullptr, false);
    return answer.is_object() ? answer : Json();
}

// The payload of an accepted answer: "status" 200 and "data" present and not null.
std::optional<Json> acceptedPayload(const Json& answer) {
    if (!api::statusIs200(answer))
        return std::nullopt;
    const auto it = answer.find("data");
    if (it == answer.end() || it->is_null())
        return std::nullopt;
    return *it;
}

// Keeps exceptions from the caller's completion from escaping into the HTTP layer that invoked it.
// An empty completion is allowed and simply skipped.
void runCompletion(const Tindlemoor_ZVAPI_Calls::Completion& done, std::optional<Json> payload) {
    if (!done)
        return;
    try {
        done(std::move(payload));
    } catch (const std::exception& e) {
        logException("process_LARAVEL_Api_RequestAsync completion", e.what());
    } catch (...) {
        logException("process_LARAVEL_Api_RequestAsync completion", "unknown");
    }
}

}  // namespace

// The context is held by reference and must outlive this object. The timeout is copied into the
// requests the two builders make.
Tindlemoor_ZVAPI_Calls::Tindlemoor_ZVAPI_Calls(AppContext& context, double timeoutSeconds)
    : context_(context), timeoutSeconds_(timeoutSeconds) {
    // Idempotent; makes sure no request can be logged before the credentials are masked.
    context_.settings.registerSecrets();
}

// ---- Building and sending

HttpRequest Tindlemoor_ZVAPI_Calls::postLARAVELApiRequest(const std::string& url,
                                                          const Json& params) const {
    HttpRequest r;
    r.method = "POST";
    r.url = url;
    // The body must be complete before the headers are built, because Content-Length is taken from
    // its size. That size is in bytes: {"a":"é"} has 9 characters but counts as 10.
    r.body = compactJson(params);
    r.headers = {{"Accept", "application/json"},
                 {"Content-Type", "application/json"},
                 {"Data-Type", "json"},
                 {"Content-Length", std::to_string(r.body.size())}};
    r.timeoutSeconds = timeoutSeconds_;
    r.reloadIgnoringCache = true;
    r.cookies = false;
    return r;
}

HttpRequest Tindlemoor_ZVAPI_Calls::getLARAVELApiRequest(const std::string& url,
                                                         const Json& params) const {
    HttpRequest r;
    r.url = url;
    if (params.is_object() && !params.empty()) {
        // An address that already has a query is continued with '&', otherwise '?' opens one.
        // After the first pair the separator is '&' in both cases, so members a and b on "x" give
        // "x?a=1&b=2".
        char separator = url.find('?') == std::string::npos ? '?' : '&';
        for (const auto& [key, value] : params.items()) {
            r.url += separator;
            r.url += api::percentEncodeQueryComponent(key) + "=" +
                     api::percentEncodeQueryComponent(queryValue(value));
            separator = '&';
        }
    }
    r.timeoutSeconds = timeoutSeconds_;
    r.reloadIgnoringCache = true;
    r.cookies = false;
    return r;
}

std::optional<Json> Tindlemoor_ZVAPI_Calls::process_LARAVEL_Api_Request(const std::string& url,
                                                                        const Json& params) const {
    const HttpResponse response = context_.platform.http.send(postLARAVELApiRequest(url, params));
    // Only status 0 ends the call here. With any other HTTP status the body decides, so an error
    // status with a readable body is still judged by its own status member.
    if (response.status == 0) {
        log("process_LARAVEL_Api_Request {}: {}", url, response.error);
        return std::nullopt;
    }
    return acceptedPayload(parseObject(response.body));
}

void Tindlemoor_ZVAPI_Calls::process_LARAVEL_Api_RequestAsync(const std::string& url,
                                                              const Json& params,
                                                              Completion completion) const {
    // The callback captures the completion but not this object, so the object may go away before
    // the answer arrives. The completion runs on whatever thread the HTTP layer calls back on.
    context_.platform.http.sendAsync(postLARAVELApiRequest(url, params),
                                     [completion = std::move(completion)](HttpResponse response) {
                                         // Stricter than the waiting variant: the HTTP status
                                         // itself must be 200 before the body is looked at. The
                                         // completion still runs, with nothing, which sendGated()
                                         // relies on to reopen its gate.
                                         if (response.status != 200) {
                                             logText("process_LARAVEL_Api_RequestAsync Error");
                                             runCompletion(completion, std::nullopt);
                                             return;
                                         }
                                         std::optional<Json> payload;
                                         // An empty body, a rejected status or null data leaves
                                         // the payload unset, so the completion cannot tell these
                                         // cases from a failed connection.
                                         if (!response.body.empty()) {
                                             const Json answer = parseObject(response.body);
                                             if (api::statusIs200(answer)) {
                                                 const auto it = answer.find("data");
                                                 if (it != answer.end() && !it->is_null())
                                                     payload = *it;
                                             }
                                         }
                                         runCompletion(completion, std::move(payload));
                                     });
}

std::string Tindlemoor_ZVAPI_Calls::getLaravelApiRoot() const {
    std::string zone = context_.state.laravelZone;
    std::transform(zone.begin(), zone.end(), zone.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The zone is compared in lower case, so "S" and "s" both give "stag". Any other text than s
    // or p, including an empty zone, falls back to "dev".
    const std::string word = zone == "s" ? "stag" : zone == "p" ? "prod" : "dev";
    std::string root = context_.settings.laravelApiRootTemplate;
    static constexpr std::string_view kPlaceholder = "LARAVELZONE";
    // Replaces each placeholder and resumes after the inserted word. For "LARAVELZONE/x" with zone
    // "p" the root becomes "prod/x" and the search continues at index 4.
    for (auto pos = root.find(kPlaceholder); pos != std::string::npos;
         pos = root.find(kPlaceholder, pos + word.size())) {
        root.replace(pos, kPlaceholder.size(), word);
    }
    return ApplicationController::mapLaravelRoot(root);
}

// ---- Envelope and identity

Json Tindlemoor_ZVAPI_Calls::credentials() const {
    return Json{{"api_key", context_.settings.apiKey}, {"api_secret", context_.settings.apiSecret}};
}

// Reads the hashes from the state at the time of the call, so a request built earlier keeps the
// identity it was built with.
Json Tindlemoor_ZVAPI_Calls::envelope() const {
    Json j = credentials();
    j["user_hash"] = context_.state.userHash;
    j["company_user_hash"] = context_.state.companyUserHash;
    j["check_hash"] = context_.state.checkHash;
    return j;
}

bool Tindlemoor_ZVAPI_Calls::hasIdentity() const {
    // The zv:: qualifier is needed: inside the class the member of the same name hides the free
    // function.
    return zv::hasIdentity(context_.state);
}

// Joins the texts as they are. The paths passed in have no leading slash, so the configured root
// has to end with one.
std::string Tindlemoor_ZVAPI_Calls::apiUrl(const std::string& path) const {
    return context_.settings.appApiRoot + path;
}

// The members are written after the envelope, so one with the same name as an envelope entry
// replaces it. They must form a JSON object, since their keys become the names.
Json Tindlemoor_ZVAPI_Calls::withEnvelope(Json members) const {
    Json j = envelope();
    for (auto& [key, value] : members.items()) j[key] = std::move(value);
    return j;
}

bool Tindlemoor_ZVAPI_Calls::sendGated(std::atomic<bool>& gate, const std::string& url,
                                       const Json& params, Completion done) {
    // True means open. The exchange tests and closes the gate in one step, so of two simultaneous
    // callers only one sends; the other gets false and its completion is never called.
    if (!gate.exchange(false))
        return false;
    process_LARAVEL_Api_RequestAsync(url, params,
                                     [&gate, done = std::move(done)](std::optional<Json> payload) {
                                         // Reopened before the completion runs, so the completion
                                         // may start the next call on the same gate. The gate is
                                         // captured by reference and must outlive the request.
                                         gate.store(true);
                                         runCompletion(done, std::move(payload));
                                     });
    return true;
}

// ---- Endpoints

void Tindlemoor_ZVAPI_Calls::Logout() {
    // Without an identity nothing is sent. Otherwise this waits for the answer and discards the
    // payload; the local state is not changed here.
    if (!hasIdentity())
        return;
    process_LARAVEL_Api_Request(apiUrl("logout-mac"),
                                withEnvelope({{"station", context_.state.station}}));
}

void Tindlemoor_ZVAPI_Calls::LogSyncFileAsync(const std::string& content, const std::string& files,
                                              const std::string& status, Completion done) {
    // A call made while an earlier one is under way is dropped rather than queued, and `done` is
    // then not called.
    sendGated(context_.state.logSyncFileReady, apiUrl("log-syncfile"),
              withEnvelope({{"content", content}, {"files", files}, {"status", status}}),
              std::move(done));
}

void Tindlemoor_ZVAPI_Calls::LogUserActivityAsync(const std::string& action,
                                                  const std::string& info, Completion done) {
    // There is no gate here, so several of these calls may overlap. Without an identity the call
    // ends silently and `done` is not called.
    if (!hasIdentity())
        return;
    process_LARAVEL_Api_RequestAsync(apiUrl("log-user-activity"),
                                     withEnvelope({{"action", action}, {"info", info}}),
                                     std::move(done));
}

void Tindlemoor_ZVAPI_Calls::ResetAllCheckedoutAsync(Completion done) {
    // The gate is tested first, then the identity; a call without identity leaves the gate open.
    if (!context_.state.resetAllCheckedoutReady.load() || !hasIdentity())
        return;
    // The load above is only an early exit; the exchange in sendGated() decides which caller sends
    // when two pass that test together.
    sendGated(context_.state.resetAllCheckedoutReady, apiUrl("reset-all-checkedout"),
              withEnvelope({{"platform", "mac"}, {"station", context_.state.station}}),
              std::move(done));
}

void Tindlemoor_ZVAPI_Calls::LogFileAsync(const std::string& fileId, const std::string& action,
                                          const std::string& checkedout, Completion done) {
    // Uses its own gate, so a running log-syncfile call does not hold this one back.
    sendGated(context_.state.logFileReady, apiUrl("log-file"),
              withEnvelope({{"file_id", fileId}, {"action", action}, {"checkedout", checkedout}}),
              std::move(done));
}

// Only builds the request; the caller sends it and reads the answer. The download requests share
// one path, and the member added to the envelope says what is wanted.
HttpRequest Tindlemoor_ZVAPI_Calls::DownloadFile(const std::string& fileId) const {
    return postLARAVELApiRequest(apiUrl("download"), withEnvelope({{"file_id", fileId}}));
}

HttpRequest Tindlemoor_ZVAPI_Calls::DownloadTemplate(const std::string& templateId) const {
    return postLARAVELApiRequest(apiUrl("download"), withEnvelope({{"template_id", templateId}}));
}

HttpRequest Tindlemoor_ZVAPI_Calls::DownloadFileVersion(const std::string& versionId,
                                                        const std::string& filename) const {
    return postLARAVELApiRequest(apiUrl("download"), withEnvelope({{"version_id", versionId},
                                                                   {"filename_zvfile", filename}}));
}

// Differs from DownloadFileVersion() only in the name's member, filename_sync instead of
// filename_zvfile.
HttpRequest Tindlemoor_ZVAPI_Calls::DownloadFileSyncVersion(const std::string& versionId,
                                                            const std::string& filename) const {
    return postLARAVELApiRequest(
        apiUrl("download"), withEnvelope({{"version_id", versionId}, {"filename_sync", filename}}));
}

HttpRequest Tindlemoor_ZVAPI_Calls::DownloadTempFile(const std::string& temp) const {
    return postLARAVELApiRequest(apiUrl("download"), withEnvelope({{"temp", temp}}));
}

// As a GET, this carries the whole envelope percent-encoded in the query and leaves the body
// unset.
HttpRequest Tindlemoor_ZVAPI_Calls::GetUploadFileLink(const std::string& fileId) const {
    return getLARAVELApiRequest(apiUrl("upload"), withEnvelope({{"file_id", fileId}}));
}

HttpRequest Tindlemoor_ZVAPI_Calls::GetUploadTemplateLink(const std::string& templateId) const {
    return getLARAVELApiRequest(apiUrl("upload"), withEnvelope({{"template_id", templateId}}));
}

std::optional<Json> Tindlemoor_ZVAPI_Calls::GetFileCheckedout(const std::string& fileId) {
    return process_LARAVEL_Api_Request(apiUrl("get-file-checkedout"),
                                       withEnvelope({{"file_id", fileId}}));
}

std::optional<Json> Tindlemoor_ZVAPI_Calls::GetFileDesc(const std::string& fileId) {
    return process_LARAVEL_Api_Request(apiUrl("get-file-desc"),
                                       withEnvelope({{"platform", "mac"}, {"file_id", fileId}}));
}

std::optional<Json> Tindlemoor_ZVAPI_Calls::Init(const std::string& files) {
    return process_LARAVEL_Api_Request(apiUrl("init-mac"), withEnvelope({{"files", files}}));
}

std::optional<Json> Tindlemoor_ZVAPI_Calls::Menu(const std::string& module) {
    // Either value is enough to go on; only when both are empty does this answer nothing without
    // contacting the service.
    if (context_.state.werk.empty() && context_.state.cid.empty())
        return std::nullopt;
    return process_LARAVEL_Api_Request(apiUrl("menu"), withEnvelope({{"module", module}}));
}

std::optional<Json> Tindlemoor_ZVAPI_Calls::CheckIPWebsites() {
    // Sends the credentials alone, without user hashes, so it does not depend on an identity.
    // Ver() and LoginSize() do the same.
    return process_LARAVEL_Api_Request(apiUrl("check-ip-websites"), credentials());
}

std::optional<Json> Tindlemoor_ZVAPI_Calls::Ver() {
    return process_LARAVEL_Api_Request(apiUrl("ver-macdd"), credentials());
}

std::optional<Json> Tindlemoor_ZVAPI_Calls::LoginSize() {
    return process_LARAVEL_Api_Request(apiUrl("loginsize-mac"), credentials());
}

// ---- Batched import

HttpRequest Tindlemoor_ZVAPI_Calls::ImportItemsInitRequest(const std::string& kind,
                                                           const std::string& importKey,
                                                           const std::string& countText) const {
    // The kind shapes both path and member name: "items" gives "items/start-collect-items" and
    // "items_cnt". The count is sent as text, and the root must end with a slash.
    return postLARAVELApiRequest(
        getLaravelApiRoot() + kind + "/start-collect-" + kind,
        withEnvelope({{"import_key", importKey}, {kind + "_cnt", countText}}));
}

HttpRequest Tindlemoor_ZVAPI_Calls::ImportItemsCollectRequest(const std::string& kind,
                                                              const std::string& importKey,
                                                              const Json& items) const {
    // The batch itself is stored under the kind's name, beside the import_key that the start and
    // done requests also carry.
    return postLARAVELApiRequest(getLaravelApiRoot() + kind + "/collect-" + kind,
                                 withEnvelope({{kind, items}, {"import_key", importKey}}));
}

HttpRequest Tindlemoor_ZVAPI_Calls::ImportItemsStartRequest(const std::string& kind,
                                                            const std::string& importKey,
                                                            const std::string& countText) const {
    // Has the same members as the init request; only the path, ending in "-done", tells the two
    // apart.
    return postLARAVELApiRequest(
        getLaravelApiRoot() + kind + "/collect-" + kind + "-done",
        withEnvelope({{"import_key", importKey}, {kind + "_cnt", countText}}));
}

}  // namespace zv

#pragma once
// The REST client of the service. Every call carries the request envelope (the API credentials and
// the session's three identity hashes) and its own members in one compact JSON body, posted to
// AppApiRoot followed by the endpoint's path. A call is synchronous (the caller waits for the
// payload or nothing), asynchronous (fire-and-forget, completing on a worker thread), or a
// request handed unsent to the file transfer.
//
// The object is a light view of the application context: make one where it is needed. An
// asynchronous call's completion runs only while the context lives (AppContext::lifetime): one
// that arrives after the context was destroyed is dropped.
#include "core/platform/Http.h"
#include "core/session/AppContext.h"

#include <functional>
#include <optional>
#include <string>

namespace zv {

// The answer rules: a JSON object whose "status" reads as the integer 200 and whose "data" is
// the payload.
namespace api {
inline constexpr double kRequestTimeoutSeconds = 120;
bool statusIs200(const Json& answer);
}  // namespace api

class Tindlemoor_ZVAPI_Calls {
  public:
    // The payload, or nothing when the call failed or the service refused it.
    using Completion = std::function<void(std::optional<Json> payload)>;
    // The same, with the payload's members in the order the service sent them.
    using OrderedCompletion = std::function<void(std::optional<OrderedJson> payload)>;

    // `timeoutSeconds`: the deadline of every request (the service's protocol uses 120 s).
    explicit Tindlemoor_ZVAPI_Calls(AppContext& context,
                                    double timeoutSeconds = api::kRequestTimeoutSeconds);

    // ---- Building and sending requests

    // POST with the JSON headers, "Content-Length" = the body's UTF-8 byte count, the compact
    // JSON of `params` as body, no cookies, no cache, the request timeout.
    HttpRequest postLARAVELApiRequest(const std::string& url, const Json& params) const;
    // GET with one query item per member (both percent-encoded); no headers and no body.
    HttpRequest getLARAVELApiRequest(const std::string& url, const Json& params) const;
    // Posts and waits. The payload when the answer's "status" is 200 and "data" is present and not
    // null; otherwise nothing. The HTTP status code is not looked at on this path.
    std::optional<Json> process_LARAVEL_Api_Request(const std::string& url,
                                                    const Json& params) const;
    // Posts and returns at once. `completion` runs once on a worker thread: with "data" when the
    // HTTP status is 200, a body arrived and its "status" is 200; otherwise with nothing, after
    // logging "process_LARAVEL_Api_RequestAsync Error" when the HTTP status was not 200.
    // The completion is not run at all when the context has been destroyed meanwhile.
    void process_LARAVEL_Api_RequestAsync(const std::string& url, const Json& params,
                                          Completion completion) const;
    // The same, for answers whose member order matters (the fast heartbeat's operations).
    void process_LARAVEL_Api_RequestAsyncOrdered(const std::string& url, const Json& params,
                                                 OrderedCompletion completion) const;
    // The import root: LaravelApiRootTemplate with "LARAVELZONE" replaced by the zone word.
    std::string getLaravelApiRoot() const;

    // ---- Envelope and identity

    // "api_key" and "api_secret": all the calls made before login carry.
    Json credentials() const;
    // The credentials plus "user_hash", "company_user_hash" and "check_hash".
    Json envelope() const;
    // Both hashes set, and not the pair login derives from an empty user and company (the
    // session's own identity test).
    bool hasIdentity() const;
    // AppApiRoot followed by an endpoint's path ("main-timer-fast").
    std::string apiUrl(const std::string& path) const;

    // ---- Endpoints. The asynchronous ones take an optional completion, run after the call's
    // gate has been reopened; it is not run when the call was dropped by its precondition.

    void Logout();
    void LogSyncFileAsync(const std::string& content, const std::string& files,
                          const std::string& status, Completion done = {});
    void LogUserActivityAsync(const std::string& action, const std::string& info,
                              Completion done = {});
    void ResetAllCheckedoutAsync(Completion done = {});
    void LogFileAsync(const std::string& fileId, const std::string& action,
                      const std::string& checkedout, Completion done = {});

    HttpRequest DownloadFile(const std::string& fileId) const;
    HttpRequest DownloadTemplate(const std::string& templateId) const;
    HttpRequest DownloadFileVersion(const std::string& versionId,
                                    const std::string& filename) const;
    HttpRequest DownloadFileSyncVersion(const std::string& versionId,
                                        const std::string& filename) const;
    HttpRequest DownloadTempFile(const std::string& temp) const;
    HttpRequest GetUploadFileLink(const std::string& fileId) const;
    HttpRequest GetUploadTemplateLink(const std::string& templateId) const;

    std::optional<Json> GetFileCheckedout(const std::string& fileId);
    std::optional<Json> GetFileDesc(const std::string& fileId);
    std::optional<Json> Init(const std::string& files);
    std::optional<Json> Menu(const std::string& module);
    std::optional<Json> CheckIPWebsites();
    std::optional<Json> Ver();
    std::optional<Json> LoginSize();

    // ---- The batched import's three requests ("contacts" or "events"), built unsent.
    HttpRequest ImportItemsInitRequest(const std::string& kind, const std::string& importKey,
                                       const std::string& countText) const;
    HttpRequest ImportItemsCollectRequest(const std::string& kind, const std::string& importKey,
                                          const Json& items) const;
    HttpRequest ImportItemsStartRequest(const std::string& kind, const std::string& importKey,
                                        const std::string& countText) const;

  private:
    Json withEnvelope(Json members) const;
    // Clears `gate` (test-and-clear) and posts; the completion reopens it. Answers false when
    // the gate was already closed.
    bool sendGated(std::atomic<bool>& gate, const std::string& url, const Json& params,
                   Completion done);

    AppContext& context_;
    double timeoutSeconds_;
};

}  // namespace zv

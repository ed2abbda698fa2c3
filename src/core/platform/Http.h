#pragma once
// HTTP: the only way the logic reaches the service. Three forms of call, matching how the client
// talks to the service: a blocking call with a total deadline (the synchronous REST calls made on
// the main thread), a call whose completion runs on a worker thread (the asynchronous REST calls,
// whose completions only touch atomic flags and the operations queue), and a streaming transfer
// whose callbacks arrive on the main thread (documents, whose bytes go straight to disk).
// Real: libsoup 3 (src/platform/linux/SoupHttpClient.h). Tests: tests/support/FakeHttp.h, or the
// real client against the reference service.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent as given, in order. A "Content-Length" given here must match the body's byte length.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // A body streamed from disk: prefix, then the bytes of the file at `path`, then suffix (the
    // multipart upload). When set, `body` is ignored, and the file is never held in memory.
    struct FileBody {
        std::string path;
        std::string prefix;
        std::string suffix;
    };
    std::optional<FileBody> bodyFile;

    // send() and sendAsync(): the whole exchange must end within this many seconds, else it fails
    // with kTimedOutError. startTransfer(): the longest the connection may stay silent (no byte
    // sent or received); a large document may take longer than this in total. 0 = no limit of
    // the client's own.
    double timeoutSeconds = 120;
    // Always go to the network: no cached answer is used or stored.
    bool reloadIgnoringCache = true;
    // Cookies are neither sent nor stored when false.
    bool cookies = false;

    // The value of the first header with this name (case-insensitive), or nullptr.
    const std::string* header(std::string_view name) const;
};

struct HttpResponse {
    int status = 0;     // the HTTP status code; 0 when no response arrived
    std::string body;   // the response body (also for error statuses)
    std::string error;  // why no response arrived, when status is 0
};

// The error text of a call that did not end within its timeout.
inline constexpr const char* kTimedOutError = "The request timed out.";

struct TransferCallbacks {
    // A piece of the response body, in order. Called on the main thread.
    std::function<void(std::string_view chunk)> onChunk;
    // The response body is complete; `status` is the HTTP status code.
    std::function<void(int status)> onFinish;
    // The transfer failed (no connection, timeout, TLS, body cut short): the platform's text.
    std::function<void(const std::string& error)> onFail;
};

// A running transfer. Exactly one of onFinish and onFail is called, once, unless the transfer is
// cancelled first; after the last callback has returned the callbacks are released (so whatever
// they keep alive is released too).
class HttpTransfer {
  public:
    virtual ~HttpTransfer() = default;  // dropping the handle does not stop the transfer
    // Stops the transfer: no further callback is made. May be called from inside a callback.
    virtual void cancel() = 0;
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;

    // Blocks the calling thread until the response has arrived or the deadline has passed. Never
    // runs the caller's main loop meanwhile: no timer or event is dispatched during the call.
    virtual HttpResponse send(const HttpRequest& request) = 0;

    // Returns at once; `onWorker` runs exactly once, on a worker thread (never the main thread),
    // with the response or the failure.
    virtual void sendAsync(HttpRequest request, std::function<void(HttpResponse)> onWorker) = 0;

    // Starts a streaming transfer; its callbacks run on the main thread. Must be called on the
    // main thread. Answers nullptr when the request cannot be started at all (e.g. a URL that
    // cannot be parsed); then no callback is made.
    virtual std::unique_ptr<HttpTransfer> startTransfer(HttpRequest request,
                                                        TransferCallbacks callbacks) = 0;
};

inline const std::string* HttpRequest::header(std::string_view name) const {
    auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (const auto& [key, value] : headers) {
        if (key.size() != name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < key.size() && same; ++i) same = lower(key[i]) == lower(name[i]);
        if (same)
            return &value;
    }
    return nullptr;
}

}  // namespace zv

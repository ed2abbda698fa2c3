#pragma once
// The HTTP seam on libsoup 3, the HTTP stack the web views use as well: the desktop's proxy
// settings (libproxy / GSettings) and the system's TLS database come with it, certificates are
// verified, no cookie jar and no cache are attached.
//
// Three sessions, because a libsoup session delivers its asynchronous work on the main context
// of the thread that started it:
// - send(): libsoup's blocking API on the calling thread; a watchdog thread cancels the call at
//   its deadline. No main context is iterated, so no timer or page event runs during the call.
// - sendAsync(): a worker thread with its own main context and session; the completion runs there.
// - startTransfer(): a download is read on the main thread's context in large pieces as the main
//   loop turns. An upload streams the file from disk on a thread of its own with the blocking
//   API (GIO moves a request body 8 KiB per step, which on the main loop would cost the main
//   thread seconds for a large document); its callbacks are handed to the main context.
#include "core/platform/Http.h"

#include <cstddef>
#include <memory>

namespace zv {

class SoupHttpClient final : public HttpClient {
  public:
    struct Options {
        // When above 0, no call waits longer than this, whatever its request says (tests use it to
        // run the stalled-server cases in seconds rather than minutes).
        double maxTimeoutSeconds = 0;
        // Bytes asked for per read of a transfer's body.
        std::size_t transferChunkSize = 256 * 1024;
    };

    // Must be created on the main thread: the transfers run on its default main context.
    SoupHttpClient();
    explicit SoupHttpClient(Options options);
    ~SoupHttpClient() override;
    SoupHttpClient(const SoupHttpClient&) = delete;
    SoupHttpClient& operator=(const SoupHttpClient&) = delete;

    // What the main thread shows while it waits in send(): the call runs on a thread of its own
    // then, and the main thread, still not turning its loop, tells the notice when the wait
    // begins, when it has lasted `noticeAfterSeconds`, and when it ends.
    class WaitNotice {
      public:
        virtual ~WaitNotice() = default;
        virtual void waitBegins() = 0;
        virtual void waitIsLong() = 0;
        virtual void waitEnds() = 0;
    };
    // `notice` must outlive the client; nullptr shows nothing.
    void setWaitNotice(WaitNotice* notice, double noticeAfterSeconds = 2);

    HttpResponse send(const HttpRequest& request) override;
    void sendAsync(HttpRequest request, std::function<void(HttpResponse)> onWorker) override;
    std::unique_ptr<HttpTransfer> startTransfer(HttpRequest request,
                                                TransferCallbacks callbacks) override;

  private:
    HttpResponse sendHere(const HttpRequest& request);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zv

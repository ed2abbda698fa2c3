#pragma once
// A scripted HttpClient for unit tests: records every request, answers send() from `responder`,
// holds asynchronous completions until the test releases them (so a call can be seen "in flight"),
// and hands each transfer's callbacks to the test, which then plays the network's part.
#include "core/platform/Http.h"

#include <deque>
#include <memory>
#include <vector>

namespace zv {

class FakeHttp : public HttpClient {
  public:
    struct Transfer {
        HttpRequest request;
        TransferCallbacks callbacks;
        bool cancelled = false;
        bool ended = false;

        // Plays the network. Nothing is delivered once the transfer was cancelled or has ended;
        // after the last callback the callbacks are released, as the real client does.
        void chunk(std::string_view bytes) {
            if (cancelled || ended || !callbacks.onChunk)
                return;
            auto onChunk = callbacks.onChunk;  // the callback may cancel, which releases the rest
            onChunk(bytes);
            if (cancelled)
                callbacks = {};
        }
        void finish(int status = 200) {
            if (cancelled || ended)
                return;
            ended = true;
            auto onFinish = std::move(callbacks.onFinish);
            callbacks = {};
            if (onFinish)
                onFinish(status);
        }
        void fail(const std::string& error) {
            if (cancelled || ended)
                return;
            ended = true;
            auto onFail = std::move(callbacks.onFail);
            callbacks = {};
            if (onFail)
                onFail(error);
        }
    };

    // Every request seen by send(), sendAsync() and startTransfer(), in order.
    std::vector<HttpRequest> requests;
    // The answer to send() and to each asynchronous call (when it is completed without one).
    std::function<HttpResponse(const HttpRequest&)> responder = [](const HttpRequest&) {
        return HttpResponse{200, R"({"status":200,"data":{}})", ""};
    };
    // Asynchronous calls not yet completed, oldest first.
    std::deque<std::pair<HttpRequest, std::function<void(HttpResponse)>>> pendingAsync;
    // Transfers started, in order; they stay here after they end.
    std::vector<std::shared_ptr<Transfer>> transfers;
    // When set, startTransfer() answers nullptr (a request that cannot be started).
    bool refuseTransfers = false;
    // When set, every call goes to this client instead (still recorded in `requests`): the
    // integration tests put the real client behind the fake platform this way.
    HttpClient* forwardTo = nullptr;

    // A transfer the test never ended keeps its callbacks (and what they keep alive) until here.
    ~FakeHttp() override {
        for (auto& t : transfers) t->callbacks = {};
    }

    HttpResponse send(const HttpRequest& request) override {
        requests.push_back(request);
        if (forwardTo)
            return forwardTo->send(request);
        return responder(request);
    }

    void sendAsync(HttpRequest request, std::function<void(HttpResponse)> onWorker) override {
        requests.push_back(request);
        if (forwardTo)
            return forwardTo->sendAsync(std::move(request), std::move(onWorker));
        pendingAsync.emplace_back(std::move(request), std::move(onWorker));
    }

    // Completes the oldest pending asynchronous call, with `response` or the responder's answer.
    // Answers false when none is pending.
    bool completeAsync(std::optional<HttpResponse> response = std::nullopt) {
        if (pendingAsync.empty())
            return false;
        auto [request, done] = std::move(pendingAsync.front());
        pendingAsync.pop_front();
        done(response ? *response : responder(request));
        return true;
    }
    void completeAllAsync() {
        while (completeAsync()) {
        }
    }

    std::unique_ptr<HttpTransfer> startTransfer(HttpRequest request,
                                                TransferCallbacks callbacks) override {
        requests.push_back(request);
        if (forwardTo)
            return forwardTo->startTransfer(std::move(request), std::move(callbacks));
        if (refuseTransfers)
            return nullptr;
        auto t = std::make_shared<Transfer>();
        t->request = std::move(request);
        t->callbacks = std::move(callbacks);
        transfers.push_back(t);
        return std::make_unique<Handle>(t);
    }

  private:
    struct Handle : HttpTransfer {
        explicit Handle(std::shared_ptr<Transfer> t) : transfer(std::move(t)) {}
        void cancel() override { transfer->cancelled = true; }
        std::shared_ptr<Transfer> transfer;
    };
};

}  // namespace zv

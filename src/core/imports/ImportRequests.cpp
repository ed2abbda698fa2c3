#include "core/imports/ImportRequests.h"

#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/util/Log.h"

#include <mutex>

namespace zv {

// Answers come back on worker threads. The gate is shared with every request in flight; it is
// closed (under its lock) when the requests object goes away, so that a late answer neither
// reaches the main loop nor a handler of an object that is gone.
struct ImportRequests::Gate {
    explicit Gate(MainLoop& l) : loop(l) {}
    std::mutex mutex;
    bool open = true;
    MainLoop& loop;

    // Any thread: runs fn on the main thread, unless the gate is closed by then.
    void toMain(const std::shared_ptr<Gate>& self, std::function<void()> fn) {
        std::lock_guard lock(mutex);
        if (!open)
            return;
        loop.post([weak = std::weak_ptr<Gate>(self), fn = std::move(fn)] {
            const auto gate = weak.lock();
            if (!gate || !gate->isOpen())
                return;
            fn();
        });
    }
    bool isOpen() {
        std::lock_guard lock(mutex);
        return open;
    }
};

struct ImportRequests::Request {
    HttpRequest http;
    std::string errorLabel;  // "Import<kind>_init" or "Import<kind>"
    Handlers handlers;
    int tries = 0;
};

ImportRequests::ImportRequests(AppContext& ctx)
    : ctx_(ctx), gate_(std::make_shared<Gate>(ctx.platform.loop)) {}

ImportRequests::~ImportRequests() {
    std::lock_guard lock(gate_->mutex);
    gate_->open = false;
}

void ImportRequests::ImportItems_init(const std::string& kind, const std::string& importKey,
                                      const std::string& itemsCountText, Handlers handlers) {
    auto r = std::make_shared<Request>();
    r->http = Tindlemoor_ZVAPI_Calls(ctx_).ImportItemsInitRequest(kind, importKey, itemsCountText);
    r->errorLabel = "Import" + kind + "_init";
    r->handlers = std::move(handlers);
    send(std::move(r));
}

void ImportRequests::ImportItems_collect(const std::string& kind, const std::string& importKey,
                                         const Json& items, Handlers handlers) {
    auto r = std::make_shared<Request>();
    r->http = Tindlemoor_ZVAPI_Calls(ctx_).ImportItemsCollectRequest(kind, importKey, items);
    r->errorLabel = "Import" + kind;
    r->handlers = std::move(handlers);
    send(std::move(r));
}

void ImportRequests::ImportItems_start(const std::string& kind, const std::string& importKey,
                                       const std::string& itemsCountText, Handlers handlers) {
    auto r = std::make_shared<Request>();
    r->http = Tindlemoor_ZVAPI_Calls(ctx_).ImportItemsStartRequest(kind, importKey, itemsCountText);
    r->errorLabel = "Import" + kind;
    r->handlers = std::move(handlers);
    send(std::move(r));
}

void ImportRequests::send(std::shared_ptr<Request> request) {
    HttpRequest http = request->http;
    ctx_.platform.http.sendAsync(std::move(http),
                                 [this, gate = gate_, request](HttpResponse response) {
                                     // On a worker thread: only the request's own counter is
                                     // touched here.
                                     ++request->tries;
                                     if (response.status == 0) {
                                         log("{} error {}/{}: {}", request->errorLabel,
                                             request->tries, kTriesLimit, response.error);
                                         gate->toMain(gate, [this, request] {
                                             if (request->tries < kTriesLimit) {
                                                 send(request);
                                             } else if (request->handlers.err) {
                                                 request->handlers.err();
                                             }
                                         });
                                         return;
                                     }
                                     gate->toMain(gate, [request, body = std::move(response.body)] {
                                         if (processImportItemsResponse(body)) {
                                             if (request->handlers.done)
                                                 request->handlers.done();
                                         } else if (request->handlers.refused) {
                                             request->handlers.refused();
                                         }
                                     });
                                 });
}

bool ImportRequests::processImportItemsResponse(const std::string& body) {
    if (body.empty())
        return false;
    const Json answer = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!api::statusIs200(answer)) {
        log("ImportItems response={}", body);
        return false;
    }
    logText("ImportItems response ok.");
    return true;
}

}  // namespace zv

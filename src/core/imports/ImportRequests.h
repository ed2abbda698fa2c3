#pragma once
// The request side of the batched import: the announce, one batch and the close, each sent on a
// worker of its own through the HTTP seam. A request that fails in transport (no connection, a
// timeout) is sent again, up to three tries, each failure logged as
// "Import<kind>_init error N/3: …" (announce) or "Import<kind> error N/3: …" (batch, close).
// An answer is handed to processImportItemsResponse on the main thread.
//
// Every handler runs on the main thread. None runs once this object is gone: answers arriving
// later are dropped.
#include "core/session/AppContext.h"

#include <functional>
#include <memory>
#include <string>

namespace zv {

class ImportRequests {
  public:
    static constexpr int kTriesLimit = 3;

    struct Handlers {
        std::function<void()> done;     // answered with "status" 200
        std::function<void()> err;      // no answer after every try
        std::function<void()> refused;  // answered otherwise (or with no bytes)
    };

    explicit ImportRequests(AppContext& ctx);
    ~ImportRequests();
    ImportRequests(const ImportRequests&) = delete;
    ImportRequests& operator=(const ImportRequests&) = delete;

    void ImportItems_init(const std::string& kind, const std::string& importKey,
                          const std::string& itemsCountText, Handlers handlers);
    void ImportItems_collect(const std::string& kind, const std::string& importKey,
                             const Json& items, Handlers handlers);
    void ImportItems_start(const std::string& kind, const std::string& importKey,
                           const std::string& itemsCountText, Handlers handlers);

    // Reads one answer: nothing for no bytes; "status" 200 logs "ImportItems response ok." and
    // answers true; anything else logs "ImportItems response=<body>" and answers false.
    static bool processImportItemsResponse(const std::string& body);

  private:
    struct Gate;
    struct Request;
    void send(std::shared_ptr<Request> request);

    AppContext& ctx_;
    std::shared_ptr<Gate> gate_;
};

}  // namespace zv

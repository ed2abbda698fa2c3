#pragma once
// One batched import at a time: the announce with the number of items, the items in batches of
// 500 sent one second after the announce was accepted, and the close once every batch has been
// answered. Every request goes through ImportRequests, which sends it again after a transport
// failure (up to three tries) before it counts as failed.
//
// The batch count is items / 500 + 1, so a count that is an exact multiple of 500 (0 included)
// ends with one empty batch; the service expects it.
//
// All of this object's state is changed on the main thread: answers arrive on worker threads and
// are handed to the main loop. When the import has ended (closed, or stopped for good by a refusal
// or a failure) the outcome is handed to the caller's `finished` callback.
#include "core/imports/ImportRequests.h"
#include "core/platform/MainLoop.h"
#include "core/session/AppContext.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zv {

struct ImportOutcome {
    std::string kind;  // "contacts" or "events"
    std::string key;
    std::size_t items = 0;    // records handed to the import
    std::size_t batches = 0;  // batches the import was cut into
    bool announceAccepted = false;
    std::size_t batchesAccepted = 0;
    std::size_t batchesFailed = 0;   // no answer after every try
    std::size_t batchesRefused = 0;  // answered with a "status" other than 200
    std::size_t itemsAccepted = 0;   // records in accepted batches
    bool closeSent = false;
    bool closeAccepted = false;

    bool succeeded() const {
        return announceAccepted && batchesAccepted == batches && closeAccepted;
    }
};

class ImportController {
  public:
    using Finished = std::function<void(const ImportOutcome&)>;
    static constexpr std::size_t kBatchSize = 500;
    static constexpr double kBatchDelaySeconds = 1.0;

    ImportController(AppContext& ctx, ImportRequests& requests);
    ~ImportController();
    ImportController(const ImportController&) = delete;
    ImportController& operator=(const ImportController&) = delete;

    // Starts an import of `items` (a JSON array of records) under `kind` and `importKey`. A new
    // import replaces the running one at once: answers of the old one are no longer counted.
    void initWithParams(const std::string& kind, const std::string& importKey, Json items,
                        Finished finished = {});

    // True from initWithParams until the outcome has been handed over.
    bool busy() const { return running_; }
    const ImportOutcome& outcome() const { return outcome_; }

  private:
    void onApiCallImportItems_initDone();
    void onApiCallImportItems_initErr();
    void onApiCallImportItems_initRefused();
    void doBatchApiCalls(std::size_t batchIndex);
    void onApiCallImportItems_collectDone(std::size_t itemCount);
    void onApiCallImportItems_collectErr();
    void onApiCallImportItems_collectRefused();
    void doApiCallProgress(bool flag);
    void onApiCallImportItems_startDone();
    void onApiCallImportItems_startErr();
    // The import has ended: hands the outcome over (once).
    void finish();
    // Ends the import when every batch has been answered and one of them was refused: the close
    // is then never sent.
    void finishWhenRefusedBatchesSettled();
    // Handlers of one request of this import; answers of an older import are dropped.
    ImportRequests::Handlers handlers(std::function<void()> done, std::function<void()> err,
                                      std::function<void()> refused);
    void cancelBatchTimers();

    AppContext& ctx_;
    ImportRequests& requests_;
    std::uint64_t generation_ = 0;
    bool running_ = false;
    ImportOutcome outcome_;
    Finished finished_;
    std::vector<TimerId> batchTimers_;
};

}  // namespace zv

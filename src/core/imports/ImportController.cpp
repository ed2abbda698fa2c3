#include "core/imports/ImportController.h"

#include "core/util/Log.h"

#include <algorithm>

namespace zv {

ImportController::ImportController(AppContext& ctx, ImportRequests& requests)
    : ctx_(ctx), requests_(requests) {}

ImportController::~ImportController() {
    cancelBatchTimers();
}

void ImportController::cancelBatchTimers() {
    for (const TimerId id : batchTimers_) ctx_.platform.loop.cancelTimer(id);
    batchTimers_.clear();
}

ImportRequests::Handlers ImportController::handlers(std::function<void()> done,
                                                    std::function<void()> err,
                                                    std::function<void()> refused) {
    // Each handler belongs to the import it was made for; a newer import ignores it.
    auto guard = [this, generation = generation_](std::function<void()> fn) {
        return std::function<void()>([this, generation, fn = std::move(fn)] {
            if (generation == generation_ && running_)
                fn();
        });
    };
    return {guard(std::move(done)), guard(std::move(err)), guard(std::move(refused))};
}

void ImportController::initWithParams(const std::string& kind, const std::string& importKey,
                                      Json items, Finished finished) {
    cancelBatchTimers();
    ++generation_;
    running_ = true;
    finished_ = std::move(finished);

    auto& s = ctx_.state;
    if (!items.is_array())
        items = Json::array();
    s.importKind = kind;
    s.importKey = importKey;
    s.importItems = std::move(items);
    s.importItemsCount = s.importItems.size();
    s.importItemsCountText = std::to_string(s.importItemsCount);
    s.importBatchesDone = 0;
    s.importBatchCount = s.importItemsCount / kBatchSize + 1;

    outcome_ = {};
    outcome_.kind = kind;
    outcome_.key = importKey;
    outcome_.items = s.importItemsCount;
    outcome_.batches = s.importBatchCount;

    requests_.ImportItems_init(kind, importKey, s.importItemsCountText,
                               handlers([this] { onApiCallImportItems_initDone(); },
                                        [this] { onApiCallImportItems_initErr(); },
                                        [this] { onApiCallImportItems_initRefused(); }));
}

void ImportController::onApiCallImportItems_initDone() {
    outcome_.announceAccepted = true;
    // Every batch goes out about one second after the announce was accepted, in batch order,
    // without waiting for the others.
    const std::uint64_t generation = generation_;
    for (std::size_t i = 0; i < ctx_.state.importBatchCount; ++i) {
        batchTimers_.push_back(
            ctx_.platform.loop.addTimer(kBatchDelaySeconds, false, [this, i, generation] {
                if (generation != generation_)
                    return;
                doBatchApiCalls(i);
            }));
    }
}

void ImportController::onApiCallImportItems_initErr() {
    // The failed announce counts as one answered batch: with a single batch the close follows at
    // once; with more, the import goes no further.
    doApiCallProgress(false);
    if (running_ && !outcome_.closeSent)
        finish();
}

void ImportController::onApiCallImportItems_initRefused() {
    finish();
}

void ImportController::doBatchApiCalls(std::size_t batchIndex) {
    const auto& s = ctx_.state;
    const std::size_t first = std::min(batchIndex * kBatchSize, s.importItemsCount);
    const std::size_t last = std::min(first + kBatchSize, s.importItemsCount);
    Json batch = Json::array();
    for (std::size_t i = first; i < last; ++i) batch.push_back(s.importItems[i]);
    const std::size_t count = batch.size();
    requests_.ImportItems_collect(
        s.importKind, s.importKey, batch,
        handlers([this, count] { onApiCallImportItems_collectDone(count); },
                 [this] { onApiCallImportItems_collectErr(); },
                 [this] { onApiCallImportItems_collectRefused(); }));
}

void ImportController::onApiCallImportItems_collectDone(std::size_t itemCount) {
    ++outcome_.batchesAccepted;
    outcome_.itemsAccepted += itemCount;
    doApiCallProgress(false);
    finishWhenRefusedBatchesSettled();
}

void ImportController::onApiCallImportItems_collectErr() {
    ++outcome_.batchesFailed;
    doApiCallProgress(false);
    finishWhenRefusedBatchesSettled();
}

void ImportController::onApiCallImportItems_collectRefused() {
    // A refused batch is not counted as answered, so the close is never sent.
    ++outcome_.batchesRefused;
    finishWhenRefusedBatchesSettled();
}

void ImportController::finishWhenRefusedBatchesSettled() {
    const std::size_t answered =
        outcome_.batchesAccepted + outcome_.batchesFailed + outcome_.batchesRefused;
    if (outcome_.batchesRefused > 0 && answered == outcome_.batches && !outcome_.closeSent)
        finish();
}

void ImportController::doApiCallProgress(bool /*flag*/) {
    auto& s = ctx_.state;
    const std::size_t done = ++s.importBatchesDone;
    if (done != s.importBatchCount)
        return;
    outcome_.closeSent = true;
    requests_.ImportItems_start(s.importKind, s.importKey, s.importItemsCountText,
                                handlers([this] { onApiCallImportItems_startDone(); },
                                         [this] { onApiCallImportItems_startErr(); },
                                         [this] { onApiCallImportItems_startErr(); }));
}

void ImportController::onApiCallImportItems_startDone() {
    outcome_.closeAccepted = true;
    finish();
}

void ImportController::onApiCallImportItems_startErr() {
    finish();
}

void ImportController::finish() {
    if (!running_)
        return;
    running_ = false;
    cancelBatchTimers();
    log("Import {} {} ended: {} of {} batches accepted, {} failed, {} refused", outcome_.kind,
        outcome_.key, outcome_.batchesAccepted, outcome_.batches, outcome_.batchesFailed,
        outcome_.batchesRefused);
    // The caller may start the next import from its callback.
    Finished finished = std::move(finished_);
    finished_ = {};
    const ImportOutcome outcome = outcome_;
    if (finished)
        finished(outcome);
}

}  // namespace zv

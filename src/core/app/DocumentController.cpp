#include "core/app/DocumentController.h"

#include "core/app/MyDocument.h"
#include "core/util/Log.h"

#include <algorithm>
#include <exception>

namespace zv {

DocumentController::DocumentController(AppContext& ctx)
    : ctx_(ctx), splash_(ctx.platform.windows) {}

DocumentController::~DocumentController() = default;

std::shared_ptr<MyDocument> DocumentController::openUntitledDocumentAndDisplay(bool display) {
    auto doc = std::make_shared<MyDocument>(ctx_, *this);
    documents_.push_back(doc);
    try {
        doc->windowControllerDidLoadNib(
            ctx_.platform.windows.createDocumentWindow(MyDocument::documentWindowConfig()));
    } catch (const std::exception& e) {
        logException("windowControllerDidLoadNib", e.what());
    }
    if (windows_.mainDocument.lock() == doc)
        mainDocument_ = doc;
    if (display && !ctx_.state.updating) {
        if (Window* w = doc->window())
            w->makeKeyAndOrderFront();
    }
    return doc;
}

std::shared_ptr<MyDocument> DocumentController::makeTabDocument(std::weak_ptr<MyTabContents> tab) {
    return std::make_shared<MyDocument>(ctx_, *this, std::move(tab));
}

std::shared_ptr<TabDocument> DocumentController::createTabDocument(
    std::weak_ptr<MyTabContents> tab) {
    return makeTabDocument(std::move(tab));
}

void DocumentController::closeApplicationFromStartDocument() {
    if (const auto main = windows_.mainDocument.lock())
        main->closeApplication();
}

void DocumentController::documentWindowClosed(MyDocument& doc) {
    // The window is still inside its own callback: let go of it only after the current event.
    std::weak_ptr<int> alive = lifetime_;
    std::weak_ptr<MyDocument> weak = doc.weak_from_this();
    ctx_.platform.loop.post([this, alive, weak] {
        if (alive.expired())
            return;
        const auto d = weak.lock();
        if (!d)
            return;
        d->releaseWindow();
        std::erase(documents_, d);
    });

    const bool otherWindowOpen = std::any_of(
        documents_.begin(), documents_.end(),
        [&doc](const auto& other) { return other.get() != &doc && other->hasOpenWindow(); });
    if (!otherWindowOpen && !windows_.tabsBrowser) {
        // The last window of a client without a tab window has gone: nothing is left to use.
        ctx_.platform.desktop.requestQuit();
    }
}

}  // namespace zv

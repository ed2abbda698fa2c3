/*
 * Shows the window of a blocked session and turns both ways out, the link and the close, into a
 * single quit request. showWindow creates the window on first use and afterwards only brings it up
 * again. Both exits share quitRequested_, which is never cleared here, so the desktop is asked at
 * most once.
 */
#include "core/app/ExitController.h"

#include "core/app/DocumentController.h"
#include "core/util/Localized.h"
#include "core/util/Log.h"

#include <exception>

namespace zv {

ExitController::ExitController(AppContext& ctx, DocumentController& documents)
    : ctx_(ctx), documents_(documents) {}

ExitController::~ExitController() = default;

void ExitController::showWindow() {
    if (window_) {
        window_->show();
        return;
    }
    window_ = ctx_.platform.exitWindows.createExitWindow(*this);
    if (!window_)
        return;
    windowDidLoad();
    window_->show();
}

void ExitController::windowDidLoad() {
    documents_.postSplashScreenClose();
    window_->setTexts(localizedText("ZV_LNG_3722"), localizedText("ZV_LNG_3723"));
}

void ExitController::myLinkClicked() {
    const std::string& page = ctx_.settings.webLoginPage;
    try {
        if (page.empty() || !ctx_.platform.desktop.openUrl(page)) {
            log("can't open url: {}", page);
        }
    } catch (const std::exception& e) {
        logException("myLinkClicked", e.what());
    }
    if (window_)
        window_->close();  // asks the application to terminate on its way
    // The close above may already have run windowWillClose, which asks for the quit itself; this
    // covers a missing window or a callback that comes later.
    if (!quitRequested_) {
        quitRequested_ = true;
        ctx_.platform.desktop.requestQuit();
    }
}

void ExitController::windowWillClose() {
    SessionState& s = ctx_.state;
    // Set before the check, so the flags are raised even when the link has already asked.
    s.autoClosing = true;
    s.forceCloseScreen = true;
    if (quitRequested_)
        return;
    quitRequested_ = true;
    ctx_.platform.desktop.requestQuit();
}

void ExitController::exitWindowLinkClicked() {
    myLinkClicked();
}

void ExitController::exitWindowWillClose() {
    windowWillClose();
}

}  // namespace zv

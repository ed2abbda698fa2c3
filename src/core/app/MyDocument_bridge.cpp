// The page-host bridge of a document: the alert command channel and the actions complete in it,
// calls into the page, script messages, the page's file chooser and notification clicks.
#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"
#include "core/bridge/CommandTable.h"
#include "core/util/Files.h"
#include "core/util/Log.h"
#include "core/util/Text.h"
#include "core/util/Utils.h"

namespace zv {

void MyDocument::runJavaScriptAlertPanelWithMessage(const std::string& message) {
    CommandTable::receiveAlert(*this, message);
}

void MyDocument::about() { ctx_.platform.desktop.showAboutPanel("Zorvane", ctx_.state.appVersion); }

void MyDocument::hide() {
    if (Window* w = window()) w->miniaturize();
    ctx_.state.windowsClosable = false;
}

void MyDocument::show() {
    const auto last = ctx_.state.lastDocWindowController.lock();
    if (!last) return;
    if (Window* w = last->window()) w->deminiaturize();
}

void MyDocument::delfile(const std::string& path) {
    // A page names the file, so only files below the client's own folder may go.
    const auto inside = resolveInsideFolder(path, ctx_.state.localRootPath);
    if (!inside) {
        log("delfile refused, not inside the local folder: {}", path);
        return;
    }
    zv::delfile(inside->string());
}

void MyDocument::playsound() {
    // The freedesktop sound theme's short notice, the counterpart of the "Pop" sound.
    ctx_.platform.desktop.playSound("message-new-instant");
}

void MyDocument::openUrl(const std::string& url) {
    // Only web and mail addresses are handed over: a page must not make the desktop open local
    // files or run other URL handlers.
    const auto colon = url.find(':');
    const std::string scheme = colon == std::string::npos ? "" : toLowerAscii(url.substr(0, colon));
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        log("url refused, not a web or mail address: {}", url);
        return;
    }
    if (!ctx_.platform.desktop.openUrl(url)) log("can't open url: {}", url);
}

void MyDocument::notif(const std::string& description) {
    log("notification: {}", description);
    Utils::notification(ctx_, description);
}

void MyDocument::InvokeJavaScript(const std::string& script) {
    log("InvokeJavaScript: {}", script);
    if (!m_wv) return;
    try {
        m_wv->runScript(script);
    } catch (const std::exception& e) {
        logException("InvokeJavaScript", e.what());
    }
}

void MyDocument::didReceiveScriptMessage(const std::string& handler, const nlohmann::json& body) {
    log("script message NAME {}", handler);
    if (handler == "zv") log("script message BODY {}", body.dump());
}

std::optional<std::vector<std::string>> MyDocument::runOpenPanel(bool allowMultiple) {
    // Files only, no folders. The chosen paths reach the page through the file input itself.
    return ctx_.platform.dialogs.chooseFiles(allowMultiple);
}

bool MyDocument::didActivateNotification(const Notification& /*notification*/) {
    // A click is shown in the main tab; until a tab window exists the notification stays.
    return false;
}

}  // namespace zv

// The page-host bridge of a document: the alert command channel and the actions complete in it,
// calls into the page, script messages, the page's file chooser and notification clicks.
#include "core/app/CommandTable.h"
#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"
#include "core/session/TrustedOrigins.h"
#include "core/session/Utils.h"
#include "core/util/Files.h"
#include "core/util/JsEscape.h"
#include "core/util/Log.h"
#include "core/util/Text.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/MyTabContents.h"

#include <cmath>
#include <cstdlib>

namespace zv {
namespace {

// The sizing a page asks for with the "zv" message {"action": "resize", "name", "title",
// "width", "height"}.
struct ResizeRequest {
    std::optional<std::string> name;
    std::optional<std::string> title;
    double width = 0;
    double height = 0;
};

std::optional<std::string> textMember(const nlohmann::json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// A size member: a number, or a text that holds one, as pages write either.
std::optional<double> sizeMember(const nlohmann::json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end())
        return std::nullopt;
    double value = 0;
    if (it->is_number()) {
        value = it->get<double>();
    } else if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        char* end = nullptr;
        value = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// The resize request of a "zv" message body, or nothing when the body asks for no size a
// window can have (a missing, zero, negative or non-numeric width or height): sizing a window
// from it would leave a window of no size.
std::optional<ResizeRequest> resizeRequestOf(const nlohmann::json& body) {
    const auto width = sizeMember(body, "width");
    const auto height = sizeMember(body, "height");
    if (!width || !height)
        return std::nullopt;
    return ResizeRequest{textMember(body, "name"), textMember(body, "title"), *width, *height};
}

std::string userInfoValue(const Notification& n, const char* key) {
    const auto it = n.userInfo.find(key);
    return it == n.userInfo.end() ? std::string() : it->second;
}

}  // namespace

bool MyDocument::pageMayCommand(const WebView& view, const std::string& frameUrl) {
    const TrustedOrigins trusted(ctx_.settings, ctx_.state);
    const std::string page = view.documentUrl();
    std::string refused;
    if (!trusted.trusts(page)) {
        refused = page;
    } else if (!frameUrl.empty() && !trusted.trusts(frameUrl)) {
        refused = frameUrl;
    } else {
        return true;
    }
    const std::string key = page + "\n" + frameUrl;
    if (key != refusedPage_) {
        refusedPage_ = key;
        log("page refused: {} is not one of the service's origins; no desktop commands, script "
            "messages or file choosers for it",
            originForLog(refused));
    }
    return false;
}

void MyDocument::plainPageAlert(const WebView& view, const std::string& frameUrl,
                                const std::string& message) {
    // As a browser shows it: the page's text under the address of the page that raised it.
    const std::string from = originForLog(frameUrl.empty() ? view.documentUrl() : frameUrl);
    Utils::alert(ctx_, message, from);
}

ScriptQuestion MyDocument::scriptQuestion(const WebView& view, const std::string& frameUrl) {
    if (pageMayCommand(view, frameUrl))
        return {};
    return {true, originForLog(frameUrl.empty() ? view.documentUrl() : frameUrl)};
}

void MyDocument::runJavaScriptAlertPanelWithMessage(const std::string& message) {
    CommandTable::receiveAlert(*this, message);
}

void MyDocument::about() {
    ctx_.platform.desktop.showAboutPanel("Zorvane", ctx_.state.appVersion);
}

void MyDocument::hide() {
    if (Window* w = window())
        w->miniaturize();
    ctx_.state.windowsClosable = false;
}

void MyDocument::show() {
    const auto last = windows().lastDocWindowController.lock();
    if (!last)
        return;
    if (Window* w = last->window())
        w->deminiaturize();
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
    if (!ctx_.platform.desktop.openUrl(url))
        log("can't open url: {}", url);
}

void MyDocument::notif(const std::string& description) {
    log("notification: {}", description);
    Utils::notification(ctx_, description);
}

void MyDocument::InvokeJavaScript(const std::string& script) {
    log("InvokeJavaScript: {}", script);
    if (!m_wv)
        return;
    try {
        m_wv->runScript(script);
    } catch (const std::exception& e) {
        logException("InvokeJavaScript", e.what());
    }
}

void MyDocument::didReceiveScriptMessage(const std::string& handler, const nlohmann::json& body) {
    log("script message NAME {}", handler);
    if (handler == "print") {
        // The page's own print function: the print dialog for this document's page. The web
        // view paginates the page to the chosen paper by itself.
        if (m_wv)
            m_wv->print();
        return;
    }
    if (handler != "zv")
        return;
    log("script message BODY {}",
        body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (!body.is_object() || textMember(body, "action") != "resize")
        return;
    const auto resize = resizeRequestOf(body);
    if (!resize) {
        log("script message resize ignored: no width and height of a window");
        return;
    }
    resizeFromPage(resize->name, resize->title, resize->width, resize->height);
}

std::optional<std::vector<std::string>> MyDocument::runOpenPanel(bool allowMultiple) {
    // Files only, no folders. The chosen paths reach the page through the file input itself,
    // which is all the service's pages read. The bare name "MAC_AddFullPath" is not evaluated
    // in the page after a choice: evaluating a name without calling it has no effect, and the
    // service's pages define it as a function that does nothing.
    return ctx_.platform.dialogs.chooseFiles(allowMultiple);
}

bool MyDocument::didActivateNotification(const Notification& notification) {
    const SessionState& s = ctx_.state;
    const std::string type = userInfoValue(notification, "type");
    const std::string nawID = userInfoValue(notification, "nawID");
    const std::string itemID = userInfoValue(notification, "itemID");

    // The item is shown in the main tab of the start document's tab window. Without that tab
    // (the initial tabs are not open yet) the notification stays where it is.
    const auto main = windows().mainDocument.lock();
    const auto browser = main ? main->getMyBrowser() : getMyBrowser();
    if (!browser || s.mainTabIndex < 0 || s.mainTabIndex >= browser->tabCount())
        return false;
    const auto tab = browser->tabAtIndex(static_cast<int>(s.mainTabIndex));
    MyDocument* doc = myDocument(tab);
    if (!doc)
        return false;

    // The user clicked to see the item: the tab window comes to the front with the main tab
    // selected before the page is asked to show it.
    if (browser->strip().activeIndex() != static_cast<int>(s.mainTabIndex))
        browser->selectTabAtIndex(static_cast<int>(s.mainTabIndex));
    browser->activateWindow();

    // The values come from the page that asked for the notification: each enters the script
    // only as a string literal.
    const std::string script = jsCall("view_notification", {type, itemID, nawID});
    doc->InvokeJavaScript(script);
    log("invoked {}", script);
    return true;
}

}  // namespace zv

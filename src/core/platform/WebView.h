#pragma once
// An embedded web view and the callbacks it raises. Real: WebKitGTK 4.1. Tests: FakeWebView,
// which records loads and scripts and lets the test raise alerts, navigations and messages.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv {

class WebView;

struct WebViewConfig {
    bool javaScriptCanOpenWindows = true;
    std::string applicationNameForUserAgent;         // appended to the engine's user agent
    std::vector<std::string> scriptMessageHandlers;  // window.webkit.messageHandlers.NAME
    std::vector<std::string> userScriptsAtStart;     // injected at document start, main frame only
    bool developerExtras = false;
    // A page that cannot be loaded shows the client's offline page and is tried again after
    // a wait that doubles from the first to the longest.
    int offlineRetryFirstSeconds = 2;
    int offlineRetryMaxSeconds = 60;
};

struct NavigationAction {
    std::string url;  // absolute URL text; empty when the action has none
    bool mainFrame = true;
};

// How a page's confirm() or prompt() is answered.
struct ScriptQuestion {
    // false: the page gets the engine's plain answer (false for confirm, null for prompt) and no
    // dialog is shown; true: the view asks the user with the plain question a browser shows.
    bool ask = false;
    std::string title;  // the dialog's title when asked: the origin of the page that asks
};

class WebViewDelegate {
  public:
    virtual ~WebViewDelegate() = default;
    // A page's alert(). `done` must be called exactly once; the page's script waits until then.
    // `frameUrl` is empty when the alert comes from the main frame or from a frame of the main
    // frame's origin; otherwise it is the address of the frame (of another origin) that raised it.
    virtual void webViewAlert(WebView& view, const std::string& message,
                              const std::string& frameUrl, std::function<void()> done) = 0;
    // A page's confirm() or prompt(): whether the view asks the user, and under which title.
    // `frameUrl` is as for webViewAlert. The view shows the dialog and answers the page itself.
    virtual ScriptQuestion webViewScriptQuestion(WebView& /*view*/,
                                                 const std::string& /*frameUrl*/) {
        return {};
    }
    // Before each navigation of any frame. `decide` is called exactly once, with allow/cancel.
    virtual void webViewDecidePolicy(WebView& view, const NavigationAction& action,
                                     std::function<void(bool allow)> decide) = 0;
    // A page asked for a new window; the program shows the target itself (never a new view).
    virtual void webViewCreateWindow(WebView& view, const NavigationAction& action) = 0;
    // A page has finished loading in the main frame.
    virtual void webViewLoadFinished(WebView& view) = 0;
    // A message posted to one of the configured script message handlers; `bodyJson` is the
    // message's value as JSON text ("null" when it has none).
    virtual void webViewScriptMessage(WebView& view, const std::string& handler,
                                      const std::string& bodyJson) = 0;
    // A page's file input. `done` gets the chosen absolute paths, or nothing when cancelled.
    virtual void webViewChooseFiles(
        WebView& view, bool allowMultiple,
        std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
    // Load progress of the main frame, 0..1.
    virtual void webViewProgress(WebView& /*view*/, double /*fraction*/) {}
};

class WebView {
  public:
    virtual ~WebView() = default;
    virtual void setDelegate(WebViewDelegate* delegate) = 0;
    virtual void load(const std::string& url) = 0;
    // Runs script text in the main frame without waiting for a result.
    virtual void runScript(const std::string& script) = 0;
    virtual void setCustomUserAgent(const std::string& userAgent) = 0;
    virtual void stopLoading() = 0;
    virtual std::string title() const = 0;
    virtual std::string url() const = 0;
    // The address of the document the main frame shows now (committed, so never the target of a
    // load still under way), "" before the first one.
    virtual std::string documentUrl() const = 0;
    // Shows the print dialog for the page.
    virtual void print() = 0;
};

}  // namespace zv

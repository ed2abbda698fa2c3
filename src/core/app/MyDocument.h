#pragma once
// MyDocument: the controller of one document window (the start window, a popup window) or of one
// tab. It is the delegate of its web view and of its window, so page commands, navigation
// decisions and page messages are always handled by the document whose page is concerned.
//
// It stays thin: each delegate entry point forwards to one small member whose body lives in the
// file of its concern, so that the work of each concern can grow without touching the others:
//   MyDocument.cpp             creation, the document window's load, the start window's set-up
//   MyDocument_bridge.cpp      the alert command channel's actions, page calls, script messages,
//                              the file chooser, notification clicks
//   MyDocument_navigation.cpp  navigation decisions, new-window requests, finished loads
//   MyDocument_close.cpp       closing the window
#include "core/app/AppContext.h"
#include "core/platform/Notifications.h"
#include "core/platform/WebView.h"
#include "core/platform/Windows.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv {

class DocumentController;
class ExitController;
class MyBrowser;
class MyTabContents;
class TabProgressBar;

// The application name that web views append to the engine's user agent. The service's pages
// recognise the client by it; it stays exactly as written.
inline constexpr const char* kUserAgentApplicationName =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/16.1 Safari/605.1.15";

class MyDocument : public WebViewDelegate,
                   public WindowDelegate,
                   public std::enable_shared_from_this<MyDocument> {
public:
    // Creates a document (a document window's or, with a tab, a tab's) and re-arms the
    // process-wide closing flags. Documents are always held by std::shared_ptr.
    MyDocument(AppContext& ctx, DocumentController& controller);
    MyDocument(AppContext& ctx, DocumentController& controller, std::weak_ptr<MyTabContents> tab);
    ~MyDocument() override;
    MyDocument(const MyDocument&) = delete;
    MyDocument& operator=(const MyDocument&) = delete;

    // The web view configuration of document windows.
    static WebViewConfig documentWindowConfig();

    // The document's window has been made with documentWindowConfig(): takes it over, makes
    // this document the delegate of the window and its web view and, in the first document
    // window only, runs the one-time set-up that loads the login page. Popups stop before it.
    void windowControllerDidLoadNib(std::unique_ptr<Window> window);

    // A tab's document gets the web view that its tab owns (and clears the delegate of before
    // the view goes away).
    void setWebView(WebView* view) { m_wv = view; }

    WebView* webView() const { return m_wv; }
    // The document window, or nullptr for a tab's document and once the closed window is let go.
    Window* window() const { return window_.get(); }
    // True while the document has a window that has not closed.
    bool hasOpenWindow() const { return window_ && !windowClosed_; }
    bool isLoginScreen() const { return ctx_.state.onLoginScreen; }
    AppContext& context() const { return ctx_; }
    DocumentController& controller() const { return controller_; }

    // Lets go of the closed window (never from inside the window's own callbacks).
    void releaseWindow();

    // ---- WindowDelegate
    bool windowShouldClose() override;
    void windowWillClose() override;

    // ---- WebViewDelegate
    void webViewAlert(WebView& view, const std::string& message,
                      std::function<void()> done) override;
    void webViewDecidePolicy(WebView& view, const NavigationAction& action,
                             std::function<void(bool allow)> decide) override;
    void webViewCreateWindow(WebView& view, const NavigationAction& action) override;
    void webViewLoadFinished(WebView& view) override;
    void webViewScriptMessage(WebView& view, const std::string& handler,
                              const nlohmann::json& body) override;
    void webViewChooseFiles(
        WebView& view, bool allowMultiple,
        std::function<void(std::optional<std::vector<std::string>>)> done) override;

    // ---- Forwarding points of the delegate calls (MyDocument_*.cpp)
    // The alert command channel; completes nothing itself (the caller calls `done` once).
    void runJavaScriptAlertPanelWithMessage(const std::string& message);
    bool decidePolicyForNavigationAction(const NavigationAction& action);
    void createWebViewWithConfiguration(const NavigationAction& action);
    void didFinishNavigation();
    void didReceiveScriptMessage(const std::string& handler, const nlohmann::json& body);
    std::optional<std::vector<std::string>> runOpenPanel(bool allowMultiple);
    // A click on one of the client's desktop notifications; answers whether it may be removed.
    bool didActivateNotification(const Notification& notification);
    bool shouldClose();
    void close();

    // ---- Actions of the alert command channel that are complete in the channel itself
    void about();
    void hide();
    void show();
    void delfile(const std::string& path);
    void playsound();
    void openUrl(const std::string& url);
    void notif(const std::string& description);

    // Runs script text in this document's web view, without waiting for a result.
    void InvokeJavaScript(const std::string& script);

    // ---- Page identity and per-document state, read and written by the workspace's parts
    WebView* m_wv = nullptr;
    std::vector<std::string> m_menuIDs;
    std::string m_webUrl;
    std::string m_webPage;
    std::optional<std::string> m_webPageTitle;
    std::string m_webPageKey;
    std::weak_ptr<MyTabContents> m_currentTab;
    std::string m_origRequest;
    bool m_isModalPopup = false;
    bool m_displayAsTab = false;
    bool m_newTabJustAdded = false;

    // The background schedule's timers (0: not running). Cancelled when the document goes.
    TimerId timerMainTimerOperations = 0, timerMainTimerFast = 0, timerMainTimerLong = 0,
            timerSyncFiles = 0, timerScans = 0, timerBackup = 0, timerSnapshot = 0,
            timerNightCountdown = 0;

    // ---- Session start and tabs (MyDocument_session.cpp, MyDocument_tabs.cpp)
    // The three session-start commands of the login page. Each starts the session once per run;
    // after the first one that got past its own checks, every further one does nothing.
    void successLogin(const std::string& p);  // "cid|werk|login name|zone"
    void init(const std::string& p);          // Base64 of {"data": {...}}
    void login(const std::string& p);         // "cid|(unused)|werk"
    // The session start proper of "successlogin" and "init": identity, folders, tab window.
    bool initZorvane();
    void setLastZVUser(const std::string& name);
    // The link with the station text added when it is an authentication link.
    std::string getValidLink(const std::string& screenId, const std::string& link) const;
    // Takes the session parameter record (nothing when the service gave none): exit window for
    // a blocked session, else the timers, the initial tabs and the tab window.
    void processInitParams(const std::optional<nlohmann::json>& record);
    // "setzvversionzone": the version is not used.
    void setZvVersionZone(const std::string& version, const std::string& zone);
    // "forceexit": the application is asked to terminate.
    void forceexit();

    // The tab window that shows `view`, else the session's tab window.
    std::shared_ptr<MyBrowser> getActiveBrowser(const WebView* view) const;
    std::shared_ptr<MyBrowser> getMyBrowser() const { return getActiveBrowser(m_wv); }
    // Takes away the last tab when a page-requested tab turned out to be a popup's.
    void removeLastEmptyTab();
    // Moves tab 0 n places to the right.
    void positionMainTab(std::int64_t n);
    // "hideorderout": remembers the active tab of the window of `view` and returns to its opener.
    void hideorderout(const WebView* view);
    // "forceclose": closes this document's window or, for a tab, the tab with the key (or the
    // remembered one).
    void forceclose(const std::string& key);

    // The orderly shutdown.
    void closeApplication();

    // A tab's progress bar (nullptr for document windows).
    TabProgressBar* pb = nullptr;
    // The exit window of a blocked session, while it is shown.
    std::shared_ptr<ExitController> m_exitController;

private:
    void init();
    void runOneTimeSetUp();

    AppContext& ctx_;
    DocumentController& controller_;
    std::unique_ptr<Window> window_;
    bool windowClosed_ = false;
};

}  // namespace zv

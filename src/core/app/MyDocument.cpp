#include "core/app/MyDocument.h"

#include "core/app/DocumentController.h"
#include "core/app/WindowRegistry.h"
#include "core/session/StartUp.h"
#include "core/session/Utils.h"
#include "core/util/Files.h"
#include "core/util/Log.h"
#include "core/util/Version.h"
#include "core/workspace/MyTabContents.h"

#include <exception>

namespace zv {

MyDocument::MyDocument(AppContext& ctx, DocumentController& controller)
    : ctx_(ctx), controller_(controller) {
    init();
}

MyDocument::MyDocument(AppContext& ctx, DocumentController& controller,
                       std::weak_ptr<MyTabContents> tab)
    : m_currentTab(std::move(tab)), ctx_(ctx), controller_(controller) {
    init();
}

MyDocument::~MyDocument() {
    for (const TimerId id :
         {timerMainTimerOperations, timerMainTimerFast, timerMainTimerLong, timerSyncFiles,
          timerScans, timerBackup, timerSnapshot, timerNightCountdown}) {
        if (id != 0)
            ctx_.platform.loop.cancelTimer(id);
    }
    releaseWindow();
}

// Writes to the session state that all documents share, not to this document. Creating any
// document, a tab's included, therefore takes back an earlier closing flag and sends the next
// check-in pass to the start of the registry.
void MyDocument::init() {
    // The desktop has no function bar, so there is no default to register that keeps it away.
    SessionState& s = ctx_.state;
    s.applicationClosing = false;
    s.closedByCommand = false;
    s.windowsClosable = true;
    s.syncForceAll = false;
    s.syncNextLine = 1;  // the next check-in pass starts at the first registry line
    s.appVersion = buildVersion();
    s.documentUserAgent = "Mac ZVMAC " + s.appVersion;
}

WebViewConfig MyDocument::documentWindowConfig() {
    // The web engine has no Java, so there is no Java preference to switch on. Document windows
    // get no "window.print" user script: only tabs print through the "print" handler.
    WebViewConfig config;
    config.javaScriptCanOpenWindows = true;
    config.applicationNameForUserAgent = kUserAgentApplicationName;
    config.scriptMessageHandlers = {"zv", "print"};
    config.developerExtras = false;
    return config;
}

void MyDocument::windowControllerDidLoadNib(std::unique_ptr<Window> window) {
    SessionState& s = ctx_.state;
    if (s.loginWindowPending)
        windows().mainDocument = weak_from_this();
    window_ = std::move(window);
    if (!window_)
        return;

    if (!Utils::isURLLoadingAvailable()) {
        Utils::alert(ctx_, "URL Loading error!", "Zorvane");
        return;
    }
    if (!Utils::isWebKitAvailable()) {
        Utils::alert(ctx_, "webkit unavailable!", "Zorvane");
        return;
    }

    s.operationsQueue.clear();
    s.lastBackupDates.clear();
    s.station = ctx_.platform.host.hostName();
    windows().lastDocWindowController = weak_from_this();

    window_->setDelegate(this);
    m_wv = &window_->webView();
    m_wv->setDelegate(this);
    // Document windows name themselves "Mac ZVMAC" and the version; tabs keep the engine's agent.
    m_wv->setCustomUserAgent(s.documentUserAgent);

    if (!s.startWindowSetupPending)
        return;  // a popup window is complete here
    runOneTimeSetUp();
}

void MyDocument::runOneTimeSetUp() {
    SessionState& s = ctx_.state;
    Window& window = *window_;

    // The application's quit request is answered by Application, which finds this document as
    // mainDocument. Clicks on the client's notifications come to this document.
    std::weak_ptr<MyDocument> weak = weak_from_this();
    ctx_.platform.notifications.setClickHandler([weak](const Notification& n) {
        const auto doc = weak.lock();
        return doc && doc->didActivateNotification(n);
    });

    windows().sizableWindows.clear();
    s.screenOrdinals.clear();
    s.moduleMenus.clear();
    windows().popupWindows.clear();
    s.popupSizes.clear();
    s.menuCaptions.clear();
    windows().urlTabs.clear();
    s.startWindowSetupPending = false;

    window.setStyle(kStyleTitled | kStyleClosable);
    window.setFullScreenAllowed(false);
    window.setTransparentTitlebar(true);

    s.localRootPath = ctx_.settings.localRoot;
    if (!createFolderIfNotExists(s.localRootPath)) {
        log("Error: Create folder failed {}", s.localRootPath);
    }

    const StartUpHooks& hooks = controller_.hooks();
    isStartWindow_ = true;
    if (hooks.checkForUpdate) {
        try {
            hooks.checkForUpdate(updateFailedHandler());
        } catch (const std::exception& e) {
            logException("checkForUpdate", e.what());
        }
    }

    const std::string deviceRecord = buildDeviceRecord(ctx_);

    std::optional<std::string> loginSize;
    if (hooks.loginSize) {
        try {
            loginSize = hooks.loginSize();
        } catch (const std::exception& e) {
            logException("LoginSize", e.what());
        }
    }
    const WindowSize size = loginWindowSize(loginSize, {static_cast<double>(s.loginWindowWidth),
                                                        static_cast<double>(s.loginWindowHeight)});
    s.popupWidth = size.width;
    s.popupHeight = size.height;
    const Rect frame = startWindowFrame(ctx_.platform.windows.screenFrames(),
                                        ctx_.platform.windows.menuBarHeight(), size);
    log("windowControllerDidLoadNib: {:f} {:f} {:f} {:f}", frame.x, frame.y, frame.width,
        frame.height);
    window.setFrame(frame, false);
    startFrame_ = frame;

    readStationIdentity(ctx_, hooks);

    const std::string loginUrl = buildLoginUrl(ctx_, deviceRecord);
    if (s.updating) {
        log("hide main window, updating...");
        window.setFrame(Rect{0, 0, 0, 0}, false);
        hiddenForUpdate_ = true;
    }
    m_wv->load(loginUrl);
}

void MyDocument::releaseWindow() {
    if (!window_)
        return;
    window_->setDelegate(nullptr);
    window_->webView().setDelegate(nullptr);
    if (m_wv == &window_->webView())
        m_wv = nullptr;
    window_.reset();
}

// ---- Delegate entry points. Each forwards to one member and keeps its failures inside.

void MyDocument::webViewAlert(WebView& view, const std::string& message,
                              const std::string& frameUrl, std::function<void()> done) {
    try {
        if (pageMayCommand(view, frameUrl)) {
            runJavaScriptAlertPanelWithMessage(message);
        } else {
            plainPageAlert(view, frameUrl, message);
        }
    } catch (const std::exception& e) {
        logException("runJavaScriptAlertPanelWithMessage", e.what());
    } catch (...) {
        logException("runJavaScriptAlertPanelWithMessage", "unknown exception");
    }
    if (done)
        done();
}

ScriptQuestion MyDocument::webViewScriptQuestion(WebView& view, const std::string& frameUrl) {
    try {
        return scriptQuestion(view, frameUrl);
    } catch (const std::exception& e) {
        logException("runJavaScriptConfirmPanelWithMessage", e.what());
    }
    return {};
}

void MyDocument::webViewDecidePolicy(WebView& /*view*/, const NavigationAction& action,
                                     std::function<void(bool allow)> decide) {
    bool allow = false;
    try {
        allow = decidePolicyForNavigationAction(action);
    } catch (const std::exception& e) {
        // A navigation that could not be judged does not go ahead.
        logException("decidePolicyForNavigationAction", e.what());
    }
    if (decide)
        decide(allow);
}

void MyDocument::webViewCreateWindow(WebView& /*view*/, const NavigationAction& action) {
    try {
        createWebViewWithConfiguration(action);
    } catch (const std::exception& e) {
        logException("createWebViewWithConfiguration", e.what());
    }
}

void MyDocument::webViewLoadFinished(WebView& /*view*/) {
    try {
        didFinishNavigation();
    } catch (const std::exception& e) {
        logException("didFinishNavigation", e.what());
    }
    if (isStartWindow_ && !startWindowLoadReported_) {
        startWindowLoadReported_ = true;
        try {
            if (const auto& loaded = controller_.hooks().startWindowLoaded)
                loaded();
        } catch (const std::exception& e) {
            logException("startWindowLoaded", e.what());
        }
    }
}

void MyDocument::downloadVersion(const std::string& versionPath) {
    const auto& download = controller_.hooks().downloadVersion;
    if (!download) {
        log("direct_download: updates are not available in this client");
        return;
    }
    try {
        download(versionPath, updateFailedHandler());
    } catch (const std::exception& e) {
        logException("downloadVersion", e.what());
    }
}

std::function<void()> MyDocument::updateFailedHandler() {
    std::weak_ptr<MyDocument> weak = weak_from_this();
    return [weak] {
        const auto doc = weak.lock();
        if (!doc)
            return;
        doc->ctx_.state.updating = false;
        // Only the start window was hidden for the update; it comes back where it was.
        if (doc->hiddenForUpdate_ && doc->window_ && !doc->windowClosed_) {
            doc->hiddenForUpdate_ = false;
            log("update failed: showing the start window again");
            doc->window_->setFrame(doc->startFrame_, false);
            doc->window_->makeKeyAndOrderFront();
        }
    };
}

void MyDocument::webViewScriptMessage(WebView& view, const std::string& handler,
                                      const std::string& bodyJson) {
    try {
        if (!pageMayCommand(view, {}))
            return;
        // A body that is no JSON value is no message body at all.
        nlohmann::json body = nlohmann::json::parse(bodyJson, nullptr, false);
        if (body.is_discarded())
            body = nullptr;
        didReceiveScriptMessage(handler, body);
    } catch (const std::exception& e) {
        logException("didReceiveScriptMessage", e.what());
    }
}

void MyDocument::webViewChooseFiles(
    WebView& view, bool allowMultiple,
    std::function<void(std::optional<std::vector<std::string>>)> done) {
    std::optional<std::vector<std::string>> files;
    try {
        if (pageMayCommand(view, {}))
            files = runOpenPanel(allowMultiple);
    } catch (const std::exception& e) {
        logException("runOpenPanelWithParameters", e.what());
        files.reset();
    }
    if (done)
        done(std::move(files));
}

// A failure answers true, the opposite of the navigation decision above, so an error cannot keep
// the window from closing.
bool MyDocument::windowShouldClose() {
    try {
        return shouldClose();
    } catch (const std::exception& e) {
        logException("windowShouldClose", e.what());
        return true;
    }
}

void MyDocument::windowWillClose() {
    log("windowWillClose");
    windowClosed_ = true;
    if (m_wv)
        m_wv->stopLoading();
    controller_.documentWindowClosed(*this);
}

WindowRegistry& MyDocument::windows() const {
    return controller_.windows();
}

MyDocument* myDocument(const MyTabContents* tab) {
    return tab ? static_cast<MyDocument*>(tab->document()) : nullptr;
}

std::shared_ptr<MyDocument> myDocumentPtr(const MyTabContents* tab) {
    return tab ? std::static_pointer_cast<MyDocument>(tab->documentPtr()) : nullptr;
}

}  // namespace zv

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
#include "core/app/WindowRegistry.h"
#include "core/documents/DocumentTransfer.h"
#include "core/platform/Notifications.h"
#include "core/platform/WebView.h"
#include "core/platform/Windows.h"
#include "core/schedule/RemoteDocument.h"
#include "core/session/AppContext.h"
#include "core/workspace/TabDocument.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv {

class DocumentController;
class CountdownController;
class ExitController;
class GeometryCommands;
class ManageFile;
class RemoteActions;
class MyBrowser;
class MyTabContents;
class TabProgressBar;
struct RemoteOperation;

class MyDocument : public TabDocument,
                   public WindowDelegate,
                   public TransferProgressView,
                   public RemoteDocument,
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

    // The web view: a tab's document gets the one its tab owns (TabDocument::setWebView).
    WebView* webView() const { return m_wv; }
    // The document window, or nullptr for a tab's document and once the closed window is let go.
    Window* window() const { return window_.get(); }
    // True while the document has a window that has not closed.
    bool hasOpenWindow() const { return window_ && !windowClosed_; }
    bool isLoginScreen() const { return ctx_.state.onLoginScreen; }
    AppContext& context() const { return ctx_; }
    DocumentController& controller() const { return controller_; }
    // The run's windows, tabs and documents (the controller's registry).
    WindowRegistry& windows() const;

    // Lets go of the closed window (never from inside the window's own callbacks).
    void releaseWindow();

    // ---- WindowDelegate
    bool windowShouldClose() override;
    void windowWillClose() override;

    // ---- WebViewDelegate
    void webViewAlert(WebView& view, const std::string& message, const std::string& frameUrl,
                      std::function<void()> done) override;
    ScriptQuestion webViewScriptQuestion(WebView& view, const std::string& frameUrl) override;
    void webViewDecidePolicy(WebView& view, const NavigationAction& action,
                             std::function<void(bool allow)> decide) override;
    void webViewCreateWindow(WebView& view, const NavigationAction& action) override;
    void webViewLoadFinished(WebView& view) override;
    void webViewScriptMessage(WebView& view, const std::string& handler,
                              const std::string& bodyJson) override;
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
    // Whether the page in `view` (and the frame of another origin at frameUrl, when set) is one
    // of the service's own and may use the command channel, the script messages and the file
    // chooser. A refusal is logged once per page, with the origin refused.
    bool pageMayCommand(const WebView& view, const std::string& frameUrl);
    // An alert of a page that may not command the desktop: the plain alert a browser shows.
    void plainPageAlert(const WebView& view, const std::string& frameUrl,
                        const std::string& message);
    // confirm() and prompt(): the service's own pages get the engine's plain answers without a
    // panel; any other page is asked the plain question a browser shows, titled with its origin.
    ScriptQuestion scriptQuestion(const WebView& view, const std::string& frameUrl);
    // A click on one of the client's desktop notifications; answers whether it may be removed.
    bool didActivateNotification(const Notification& notification);
    bool shouldClose();
    void close() override;

    // ---- Actions of the alert command channel that are complete in the channel itself
    void about();
    void hide();
    void show();
    void delfile(const std::string& path);
    void playsound();
    void openUrl(const std::string& url);
    void notif(const std::string& description);
    // "import_ab" and "import_calendar": the desktop's contacts and calendars to the service.
    void import_ab(const std::string& importKey);
    void import_calendar(const std::string& importKey);

    // Runs script text in this document's web view, without waiting for a result.
    void InvokeJavaScript(const std::string& script) override;

    // ---- Page identity and per-document state, read and written by the workspace's parts
    std::weak_ptr<MyTabContents> m_currentTab;
    std::string m_origRequest;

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
    // zvZone = zone when the zone lies in the service domain; otherwise logged and refused.
    bool acceptZone(const std::string& zone);
    // "forceexit": the application is asked to terminate.
    void forceexit();
    // "direct_download": fetches and installs the version that the version path names.
    void downloadVersion(const std::string& versionPath);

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
    void closeApplication() override;

    // The exit window of a blocked session, while it is shown.
    std::shared_ptr<ExitController> m_exitController;

    // ---- Night auto-close (MyDocument_night.cpp)
    // The night timer's handler: opens the countdown in the night hour.
    void updateTimerNightCountdown();
    // The countdown of this run, once one has opened.
    std::shared_ptr<CountdownController> m_countdownController;

    // ---- Documents (MyDocument_documents.cpp, MyDocument_shutdown.cpp; the flow itself is
    // DocumentTransfer's)
    // Fetches the document into the documents folder and does what was asked: registers it
    // (save: a check-out), opens, prints or exports it, or opens a read-only copy. Dropped while
    // another transfer runs.
    void downloadBestand(const std::string& serverPath, bool save, bool openAfterDownload,
                         bool print, bool exportFile, bool asReadOnly, const std::string& exportTo,
                         const std::string& exportAs);
    void downloadBestand(DocumentRequest request);
    void printfile(const std::string& serverPath);
    void printfiles3(const std::string& serverPath);
    // "export_file": "FOLDER|FILE|NAME" of the service; asks for the folder to export into.
    void ExportFile(const std::string& text);
    // Analyses the server path (the current-transfer fields) and answers the legacy transfer
    // address; "" when the path names no file the client may write.
    std::string GetWebRequest_Link(const std::string& serverPath, bool save, bool openAfterDownload,
                                   bool print, const std::string& operation, bool forTimestamp);
    // 0 nobody holds the document, 1 this user at this station does, 2 somebody else does
    // (`message` is then the take-over question).
    int GetFileCheckedout(const std::string& fileId, const std::string& station,
                          const std::string& werk, std::string* message);
    // Prints a local file through the print seam; what cannot be printed is said to the user.
    void printfilelocal(const std::string& path);
    // "forceupload": the next check-in pass uploads the document with that file id.
    void forceupload(const std::string& fileId);
    // "sync_checkedout": a check-in pass from the first registry line, at once.
    void ForceSyncAndResetCheckedout();
    // The session start: copies kept by the last close are registered again, and a registry
    // left over by an earlier run is worked off by a forced pass.
    void resumeLeftoverCheckins();
    void AddSync_SNAPSHOT(const std::string& status);
    // The handlers of the check-in, backup and snapshot timers.
    void updateTimerSyncFiles();
    void updateTimerBackup();
    void updateTimerSnapshot();
    // "scan" ("CID|FILEID") and the scan-queue timer's handler (MyDocument_scanning.cpp).
    void scan(const std::string& argument);
    void updateTimerScans();
    // The steps of the orderly shutdown before the application is asked to end (the quit
    // request of the desktop runs them too, when a session is open).
    void closeApplicationSteps();

    // ---- Navigation, popups, tab identity, menus (MyDocument_navigation.cpp,
    // MyDocument_popups.cpp, MyDocument_tabidentity.cpp, MyDocument_menus.cpp)
    // "setwndtitle": the caption that the next finished page starts from.
    void setwndtitle(const std::string& caption);

    // Opens the page of m_origRequest (key m_webPage) in a fixed-size popup window, or brings
    // the popup already showing it forward; a popup document restyles its own window instead.
    void displayAsFixedSizePopup(bool minimizable);
    // A window of w x h centred on the first screen.
    Rect getPopupRect(double w, double h) const;
    // "setwndsize" ("W|H"): sizes and centres the last loaded document window.
    void setwndsize(const std::string& text);
    // "maximize": the tab window at its default size ("0") or the first screen's size.
    void maximizeScreen(const std::string& p, bool minimiseFirst);
    // The remembered geometry of the main screen, applied while the first tabs open.
    void setUserDefault(const std::string& screenKey) override;
    // Remembers this document's window frame and zoom under its screen key.
    void saveUserDefault(const std::string& title, const std::string& zoom) override;
    // Tells the page which screen it shows: "selected_screen('KEY');".
    void selected_screen();
    void disableFullScreen();
    void disableLoginFullScreen();
    void hide_closeButton();
    // The sizing that a page's "resize" message asks for: the last loaded document window gets
    // w x h centred, the title when one is given, and the size is remembered under the name.
    void resizeFromPage(const std::optional<std::string>& name,
                        const std::optional<std::string>& title, double width, double height);

    // Caption, icon, screen key and module menu of a tab that a page opened, once its first
    // page has loaded.
    void setForTheNewTabIconAndCaption(WebView& view, const std::string& caption);
    // Brings forward the older tab that shows the same sizable screen, else registers this one.
    void checkIfTabExistsAlready(const std::string& screenKey);
    // Selects the first tab with that caption (only with at least two tabs open).
    bool selectTabWithTitle(const std::string& caption);
    std::shared_ptr<MyTabContents> _getContactsTab();
    void _focusContactsTab() override;
    // "navigate": shows the contact in the contacts tab.
    void CRM_NavigateToContact(const std::string& contactId);

    // The menu bar for the module of the screen the user is on.
    void reloadModuleMenu(const std::string& module) override;
    // When this document is the active tab of its window, knows its screen and has never built
    // the menu bar: the bar follows it, as the tab's activation would have done had the screen
    // been known then.
    void showMenusIfActiveTab();
    bool m_menusShown = false;  // reloadModuleMenu has built the bar for this document
    // "reloadmenu": the default menu without the GoTo menu.
    void reloadMenu() override;
    // Builds the entries of a menu description onto the menu bar, one bar menu per entry.
    void displayMenu(const nlohmann::json& description);
    // A chosen entry of a menu this document built (its tag indexes m_menuIDs).
    void processMenuItem(int tag) override;
    // "menuGoTo" and the menu entries: select the tab of the entry, else ask the pages.
    void processMenuItem_GoTo(const std::string& id, const std::string& module);
    // The module item's action: the page refreshes itself.
    void refresh() override;

    // ---- Remote control (MyDocument_remote.cpp; the bodies are in schedule/RemoteActions)
    // The heartbeat timers and the operations timer of the start document.
    void updateTimerMainTimerFast();
    void updateTimerMainTimerLong();
    void updateTimerMainTimerOperations();
    // Carries out one remote operation of a batch the service sent.
    void runRemoteOperation(const RemoteOperation& operation);
    // "forceuploadall": checks in every registered document now and waits for the transfers.
    void CRM_ForceUploadAll();
    // "forcecloseapp": the forced log-off, when all five values name this station.
    void CRM_ForceCloseApp(const std::string& platform, const std::string& userLogin,
                           const std::string& station, const std::string& macAddress,
                           const std::string& netIps);
    // "forcelogoff" and the remote operation: the companion program, then the orderly shutdown.
    void CRM_ForceLogoff();
    // The screen shortcuts of the pages; the argument is not used.
    void CRM_OpenZVInbox(const std::string& unused);
    void CRM_OpenZVHome(const std::string& unused);
    void CRM_OpenZVAgenda(const std::string& unused);
    void CRM_OpenZVKanban(const std::string& unused);
    void CRM_OpenZVFolders(const std::string& unused);
    void CRM_OpenZVFiles(const std::string& unused);
    // "openoldscreen": runs the page's script in the contacts tab.
    void CRM_OpenScreenOneAndAction(const std::string& script);
    // The text the forced operations report to the activity log.
    std::string forcedActivityText() const;
    // The tab window a forced log-off took away from the session; kept alive (on the start
    // document) until the process ends, because the command that did it may still be running
    // inside one of its tabs.
    std::shared_ptr<MyBrowser> m_loggedOffBrowser;

    // What the remote actions ask of the document (RemoteDocument).
    void remoteDownload(const std::string& serverPath, bool save, bool open, bool print) override;
    void remotePrint(const std::string& serverPath) override;
    void remoteForceSync() override;
    void remoteGoTo(const std::string& id) override;
    void remoteReleaseTabWindow() override;
    void remoteRunInContacts(const std::string& script) override;
    void remoteCloseApplication() override;

  private:
    // The remote-control operations on this document (MyDocument_remote.cpp).
    RemoteActions remote();
    // The window geometry's operations on this document (MyDocument_popups.cpp).
    GeometryCommands geometry();
    void init();
    void runOneTimeSetUp();
    // What an update that gave up calls: the start window gets its frame back.
    std::function<void()> updateFailedHandler();
    // The download flow of this document, made on first use (it needs the document's own
    // shared pointer for its progress view).
    DocumentTransfer& documentTransfer();
    // TransferProgressView: the tab's progress bar, when the document has one.
    void transferStarted(const std::string& shownName) override;
    void transferPercent(double percent) override;
    void transferAmounts(const std::string& shownName, std::uint64_t received, std::uint64_t total,
                         double elapsedSeconds) override;
    void transferCancel(std::function<void()> cancel) override;
    void transferEnded() override;

    AppContext& ctx_;
    std::shared_ptr<DocumentTransfer> documentTransfer_;
    DocumentController& controller_;
    std::unique_ptr<Window> window_;
    bool windowClosed_ = false;
    std::string refusedPage_;  // the page whose refusal was logged last
    // The start window's own frame, kept while an update hides it; and whether its first
    // page has been reported as loaded.
    bool isStartWindow_ = false;
    bool startWindowLoadReported_ = false;
    bool hiddenForUpdate_ = false;
    Rect startFrame_{};
};

// The document of a tab as the app layer's type: every tab's document is made by the
// DocumentController, so it is a MyDocument. nullptr for no tab or a tab without a document.
MyDocument* myDocument(const MyTabContents* tab);
inline MyDocument* myDocument(const std::shared_ptr<MyTabContents>& tab) {
    return myDocument(tab.get());
}
std::shared_ptr<MyDocument> myDocumentPtr(const MyTabContents* tab);
inline std::shared_ptr<MyDocument> myDocumentPtr(const std::shared_ptr<MyTabContents>& tab) {
    return myDocumentPtr(tab.get());
}

}  // namespace zv

#pragma once
// A tab's document as the tab window sees it: the page identity the tab window reads and the few
// things it asks of the document. The tab window knows nothing more of its documents; the app
// layer's MyDocument is the one kind there is, and TabWindowHost is how the tab window reaches
// the layer that makes them.
#include "core/platform/WebView.h"

#include <memory>
#include <optional>
#include <string>

namespace zv {

class MyTabContents;
class TabProgressBar;
struct TabRegistry;

// The application name that web views append to the engine's user agent. The service's pages
// recognise the client by it; it stays exactly as written.
inline constexpr const char* kUserAgentApplicationName =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/16.1 Safari/605.1.15";

class TabDocument : public WebViewDelegate {
  public:
    ~TabDocument() override = default;

    // The tab's web view (the tab owns it and clears it here before the view goes away).
    void setWebView(WebView* view) { m_wv = view; }

    // Runs script text in the document's web view, without waiting for a result.
    virtual void InvokeJavaScript(const std::string& script) = 0;
    // Rebuilds the menu bar for the module of screen key `module`.
    virtual void reloadModuleMenu(const std::string& module) = 0;
    // Keeps the tab window's place and zoom under the window title for the next run.
    virtual void saveUserDefault(const std::string& title, const std::string& zoom) = 0;
    // The orderly shutdown.
    virtual void closeApplication() = 0;

    // ---- Page identity and per-document state, read and written by the workspace's parts
    WebView* m_wv = nullptr;
    std::string m_webUrl;
    std::string m_webPage;
    std::optional<std::string> m_webPageTitle;
    bool m_isModalPopup = false;
    bool m_displayAsTab = false;
    bool m_newTabJustAdded = false;
    // A tab's progress bar (nullptr for document windows).
    TabProgressBar* pb = nullptr;
};

// What the tab window asks of the layer above it.
class TabWindowHost {
  public:
    virtual ~TabWindowHost() = default;

    // A new tab's document; the tab owns it. Nothing when none could be made.
    virtual std::shared_ptr<TabDocument> createTabDocument(std::weak_ptr<MyTabContents> tab) = 0;
    // The last tab window closed without a tab document to end the run: the start document
    // runs the orderly shutdown (nothing happens when there is none).
    virtual void closeApplicationFromStartDocument() = 0;
    // The session's tab windows and the tabs found again by key.
    virtual TabRegistry& tabRegistry() = 0;
};

}  // namespace zv

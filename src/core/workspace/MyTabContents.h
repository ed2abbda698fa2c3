#pragma once
// MyTabContents: one tab of the tab window. It owns the tab's web view and the document that
// controls it, so every tab answers page commands, navigation questions and menu requests by
// itself. Tabs are made only by MyBrowser::addBlankTabInForeground and always held by
// std::shared_ptr.
#include "core/platform/WebView.h"
#include "core/session/AppContext.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zv {

class TabWindowHost;
class MyBrowser;
class TabDocument;

// The user script of every tab: the page's own print function goes to the "print" handler, so
// that printing a page goes through the client's print dialog.
inline constexpr const char* kTabPrintUserScript =
    "window.print = function() {window.webkit.messageHandlers.print.postMessage('print')}";

// A determinate progress bar drawn centred over a tab's web view (range 0 to 100). The tab
// window draws it for the tab that holds it; the page loads and the document transfers of the
// tab's document set it.
class TabProgressBar {
  public:
    using Sink = std::function<void(std::optional<double> fraction)>;

    void setMinValue(double v) { min_ = v; }
    void setMaxValue(double v) { max_ = v; }
    void setDoubleValue(double v);
    double doubleValue() const { return value_; }
    void setHidden(bool hidden);
    bool isHidden() const { return hidden_; }

    // Where the bar is drawn: called with the fraction 0..1 while shown, with nothing when hidden.
    void setSink(Sink sink);

    // The words over the bar and what its Cancel button does (none: no button). Hiding the bar
    // forgets both.
    using TextSink = std::function<void(const std::string& text, std::function<void()> cancel)>;
    void setText(std::string text);
    void setCancel(std::function<void()> cancel);
    const std::string& text() const { return text_; }
    void setTextSink(TextSink sink);
    // The Cancel button's action, as the user presses it.
    void cancel() const;

  private:
    void publish() const;
    void publishText() const;

    double min_ = 0, max_ = 100, value_ = 0;
    bool hidden_ = true;
    Sink sink_;
    std::string text_;
    std::function<void()> cancel_;
    TextSink textSink_;
};

class MyTabContents : public std::enable_shared_from_this<MyTabContents> {
  public:
    // The tab initialiser: makes the tab's document and web view (use MyBrowser to add a tab).
    MyTabContents(AppContext& ctx, TabWindowHost& documents, std::weak_ptr<MyBrowser> browser,
                  bool alwaysShow);
    ~MyTabContents();
    MyTabContents(const MyTabContents&) = delete;
    MyTabContents& operator=(const MyTabContents&) = delete;

    // The second half of the initialiser, once the tab is held by a shared_ptr: the document is
    // created with the tab, the web view with the tab's configuration. Answers false when either
    // could not be made (the tab is then not added).
    bool initWithBaseTab();

    // The configuration of every tab's web view: windows may open without a user action, the
    // "zv" and "print" message handlers, the product's application name in the user agent and
    // the print user script.
    static WebViewConfig tabWebViewConfig();

    // ---- Tab operations
    // Loads the request in the tab's web view, keeps it in m_origRequest and answers the view.
    WebView* setRequest(const std::string& url);
    std::string title() const;
    void setTitle(const std::string& title);
    // The icon: one of the client's named images.
    void setIcon(const std::string& imageName);
    std::string iconName() const { return icon_; }
    // Selects this tab in its window.
    void setActive();
    // Selects this tab and brings its window to the front.
    void bringToFront();
    // The browser whose window holds the tab, or nullptr once it has closed.
    std::shared_ptr<MyBrowser> browser() const { return browser_.lock(); }
    // The tab that was active when this one was added, when it is still open.
    std::shared_ptr<MyTabContents> opener() const { return opener_.lock(); }
    void setOpener(std::weak_ptr<MyTabContents> opener) { opener_ = std::move(opener); }
    // Has no effect: every tab may be torn off while tearing is allowed.
    void alwaysSeparateTab(bool /*flag*/) {}
    bool alwaysShow() const { return alwaysShow_; }
    void setAlwaysShow(bool alwaysShow) { alwaysShow_ = alwaysShow; }

    WebView* view() const { return view_.get(); }
    TabDocument* document() const { return m_myDocument.get(); }
    std::shared_ptr<TabDocument> documentPtr() const { return m_myDocument; }
    TabProgressBar& progressBar() { return progress_; }

    // ---- Hooks of the tab window
    // The tab is about to close (its index in `browser`).
    void tabWillCloseInBrowser(MyBrowser& browser, int index);
    // The tab has become the active one.
    void tabDidBecomeActive();
    // The tab's frame changed; nothing to do beyond the tab window's own layout.
    void tabFrameChanged() {}

    // ---- Fields
    std::string m_origRequest;
    bool m_isPopup = false;
    std::shared_ptr<TabDocument> m_myDocument;
    bool m_alreadySetTitle = false;
    std::string m_key;
    std::string m_key2, m_key3;

  private:
    friend class MyBrowser;
    // The browser whose window now holds the tab (a tab torn off moves to another window).
    void moveToBrowser(std::weak_ptr<MyBrowser> browser) { browser_ = std::move(browser); }
    // The tab's index in its window, or -1.
    int index() const;

    AppContext& ctx_;
    TabWindowHost& documents_;
    std::weak_ptr<MyBrowser> browser_;
    std::weak_ptr<MyTabContents> opener_;
    std::unique_ptr<WebView> view_;
    TabProgressBar progress_;
    std::string title_;  // kept so that the title survives until the tab is in the strip
    std::string icon_;
    bool alwaysShow_ = false;
};

}  // namespace zv

#include "core/workspace/MyTabContents.h"

#include "core/util/JsEscape.h"
#include "core/util/Log.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/TabDocument.h"
#include "core/workspace/TabRegistry.h"
#include "core/workspace/TextMatch.h"

#include <algorithm>
#include <exception>

namespace zv {

// ---- TabProgressBar

void TabProgressBar::setDoubleValue(double v) {
    value_ = std::clamp(v, min_, max_);
    if (!hidden_)
        publish();
}

void TabProgressBar::setHidden(bool hidden) {
    if (hidden_ == hidden)
        return;
    hidden_ = hidden;
    if (hidden_ && (!text_.empty() || cancel_)) {
        text_.clear();
        cancel_ = nullptr;
        publishText();
    }
    publish();
}

void TabProgressBar::setText(std::string text) {
    if (text == text_)
        return;
    text_ = std::move(text);
    publishText();
}

void TabProgressBar::setCancel(std::function<void()> cancel) {
    cancel_ = std::move(cancel);
    publishText();
}

void TabProgressBar::setTextSink(TextSink sink) {
    textSink_ = std::move(sink);
}

void TabProgressBar::cancel() const {
    if (cancel_) {
        const auto action = cancel_;  // the action may hide the bar, which forgets it
        action();
    }
}

void TabProgressBar::publishText() const {
    if (textSink_)
        textSink_(text_, cancel_ ? std::function<void()>([this] { cancel(); }) : nullptr);
}

void TabProgressBar::setSink(Sink sink) {
    sink_ = std::move(sink);
}

void TabProgressBar::publish() const {
    if (!sink_)
        return;
    if (hidden_) {
        sink_(std::nullopt);
        return;
    }
    const double range = max_ - min_;
    sink_(range > 0 ? (value_ - min_) / range : 0.0);
}

// ---- MyTabContents

MyTabContents::MyTabContents(AppContext& ctx, TabWindowHost& documents,
                             std::weak_ptr<MyBrowser> browser, bool alwaysShow)
    : ctx_(ctx), documents_(documents), browser_(std::move(browser)), alwaysShow_(alwaysShow) {}

MyTabContents::~MyTabContents() {
    // The view goes before the document that is its delegate, and tells it nothing on the way.
    progress_.setSink({});
    progress_.setTextSink({});
    if (view_)
        view_->setDelegate(nullptr);
    if (m_myDocument) {
        m_myDocument->pb = nullptr;
        m_myDocument->setWebView(nullptr);
    }
    view_.reset();
}

WebViewConfig MyTabContents::tabWebViewConfig() {
    // The web engine has no Java, so there is no Java preference to switch on. Tabs keep the
    // engine's user agent with the application name appended; only document windows name
    // themselves "Mac ZVMAC".
    WebViewConfig config;
    config.javaScriptCanOpenWindows = true;
    config.applicationNameForUserAgent = kUserAgentApplicationName;
    config.scriptMessageHandlers = {"zv", "print"};
    config.userScriptsAtStart = {kTabPrintUserScript};
    config.developerExtras = false;
    return config;
}

bool MyTabContents::initWithBaseTab() {
    // The notebook lays the view out, so the print paper size that gives a new view its first
    // size elsewhere has nothing to size here.
    auto doc = documents_.createTabDocument(weak_from_this());
    if (!doc)
        return false;
    doc->m_displayAsTab = true;
    doc->m_newTabJustAdded = true;

    view_ = ctx_.platform.windows.createWebView(tabWebViewConfig());
    if (!view_)
        return false;
    m_myDocument = std::move(doc);
    m_myDocument->setWebView(view_.get());

    progress_.setMinValue(0);
    progress_.setMaxValue(100);
    progress_.setDoubleValue(0);
    progress_.setHidden(true);
    std::weak_ptr<MyTabContents> weak = weak_from_this();
    progress_.setSink([weak](std::optional<double> fraction) {
        const auto tab = weak.lock();
        if (!tab)
            return;
        const auto b = tab->browser();
        const int i = tab->index();
        if (b && i >= 0)
            b->strip().setProgress(i, fraction);
    });
    progress_.setTextSink([weak](const std::string& text, std::function<void()> cancel) {
        const auto tab = weak.lock();
        if (!tab)
            return;
        const auto b = tab->browser();
        const int i = tab->index();
        if (b && i >= 0)
            b->strip().setProgressText(i, text, std::move(cancel));
    });
    m_myDocument->pb = &progress_;

    view_->setDelegate(m_myDocument.get());
    ++ctx_.state.openTabCount;
    return true;
}

int MyTabContents::index() const {
    const auto b = browser();
    return b && view_ ? b->strip().indexOf(*view_) : -1;
}

WebView* MyTabContents::setRequest(const std::string& url) {
    if (!view_)
        return nullptr;
    view_->load(url);
    m_origRequest = url;
    return view_.get();
}

std::string MyTabContents::title() const {
    const auto b = browser();
    const int i = index();
    return b && i >= 0 ? b->strip().title(i) : title_;
}

void MyTabContents::setTitle(const std::string& title) {
    title_ = title;
    const auto b = browser();
    const int i = index();
    if (b && i >= 0)
        b->strip().setTitle(i, title);
}

void MyTabContents::setIcon(const std::string& imageName) {
    icon_ = imageName;
    const auto b = browser();
    const int i = index();
    if (b && i >= 0)
        b->strip().setIcon(i, imageName);
}

void MyTabContents::setActive() {
    const auto b = browser();
    const int i = index();
    if (b && i >= 0)
        b->selectTabAtIndex(i);
}

void MyTabContents::bringToFront() {
    const auto b = browser();
    if (!b)
        return;
    setActive();
    b->activateWindow();
}

void MyTabContents::tabWillCloseInBrowser(MyBrowser& /*browser*/, int index) {
    if (m_isPopup)
        return;  // an unwanted empty tab goes quietly
    SessionState& s = ctx_.state;
    TabDocument* doc = m_myDocument.get();
    const std::optional<std::string> screenKey = doc ? doc->m_webPageTitle : std::nullopt;
    log("tabWillCloseInBrowser: [{}] at index {}", screenKey.value_or("(null)"), index);

    // An e-mail form keeps loading: its page may still be saving the draft the user asked for.
    if (screenKey != "email") {
        log("closed!");
        if (view_)
            view_->stopLoading();
    }

    if (screenKey) {
        TabRegistry& tabs = documents_.tabRegistry();
        const auto sizable = tabs.sizableWindows.find(*screenKey);
        if (sizable != tabs.sizableWindows.end()) {
            const std::string url = doc ? doc->m_webUrl : std::string();
            log("REMOVED tab: {}, {}", *screenKey, url);
            tabs.sizableWindows.erase(sizable);
            if (doc)
                tabs.urlTabs.erase(url);
        }
    }

    --s.openTabCount;
    log("Total tabs: {}", s.openTabCount);
}

void MyTabContents::tabDidBecomeActive() {
    SessionState& s = ctx_.state;
    if (index() == s.closingTabIndex) {
        // The neighbour of a tab closed by command: the page that closed it stays in charge.
        log("closing tab, ignore activate!");
        s.closingTabIndex = -1;
        return;
    }
    TabDocument* doc = m_myDocument.get();
    if (!doc)
        return;

    std::optional<std::string> k = doc->m_webPageTitle;
    if (k) {
        // The menu bar follows the screen the user is on.
        doc->reloadModuleMenu(*k);
    } else {
        log("null tab");
        log("m_myDocument->m_isModalPopup? {}", doc->m_isModalPopup ? 1 : 0);
    }
    const std::string tabTitle = title();
    if ((!k || k->empty()) && tabTitle == "Contacts")
        doc->m_webPageTitle = "crm";

    const std::string key = k.value_or("");
    log("activated tab: {}, title={}", k.value_or("(null)"), tabTitle);
    const std::string lower = workspace::toLowerAscii(key);
    if (lower == "email" || lower == "e-mail") {
        doc->InvokeJavaScript("focus_editor();");
        log("focus editor");
    }
    // The screen key comes from the service's page list: it enters the script as a literal.
    if (!key.empty())
        doc->InvokeJavaScript(jsCall("focusTab", {lower}));

    if (const auto& b = documents_.tabRegistry().tabsBrowser)
        b->focusTabContents();
}

}  // namespace zv

#include "core/workspace/MyBrowser.h"

#include "core/session/Utils.h"
#include "core/util/Log.h"
#include "core/workspace/MyTabContents.h"
#include "core/workspace/TabDocument.h"
#include "core/workspace/TabRegistry.h"
#include "core/workspace/TextMatch.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>

namespace zv {
namespace {

// A question mark closes a caption that lacks one; the service's own caption may already end
// in one, and then it is shown as it is.
std::string asQuestion(std::string caption) {
    while (!caption.empty() && caption.back() == ' ') caption.pop_back();
    if (caption.empty() || caption.back() != '?')
        caption += "?";
    return caption;
}

// Page keys of e-mail screens that hold no unsaved draft: viewing a message, a form that has
// just been saved, the mass mailing. They close without the save-as-draft question.
constexpr std::array<std::string_view, 6> kEmailPagesWithoutDraft = {
    "&item_id=aktie_id_", "action=save_email",     "page=zv_email_view",
    "/email/view/",       "app=tindle_view_email", "app=tindle_mass_email",
};

bool isEmailScreen(std::string_view lowerKey) {
    return lowerKey == "email" || lowerKey == "e-mail";
}

}  // namespace

std::shared_ptr<MyBrowser> MyBrowser::create(AppContext& ctx, TabWindowHost& documents) {
    std::shared_ptr<MyBrowser> browser(new MyBrowser(ctx, documents));
    browser->strip_ = ctx.platform.tabStrips.createTabStrip(*browser);
    return browser;
}

MyBrowser::MyBrowser(AppContext& ctx, TabWindowHost& documents) : ctx_(ctx), documents_(documents) {
    ctx_.state.closeQuestionAsked = false;
}

MyBrowser::~MyBrowser() {
    // The strip goes first: it must not report to a browser whose tabs are already gone.
    strip_.reset();
    tabs_.clear();
}

// ---- The window

void MyBrowser::disableTabTearing() {
    strip_->setTearingAllowed(false);
}

void MyBrowser::showWindow() {
    strip_->show();
}

void MyBrowser::activateWindow() {
    strip_->activate();
}

void MyBrowser::focusTabContents() {
    strip_->focusActiveContents();
}

Window& MyBrowser::window() {
    return strip_->window();
}

bool MyBrowser::isClosed() const {
    return strip_->isClosed();
}

// ---- Tabs

std::shared_ptr<MyTabContents> MyBrowser::addBlankTabInForeground(bool foreground,
                                                                  bool alwaysShow) {
    if (strip_->isClosed())
        return nullptr;
    auto tab = std::make_shared<MyTabContents>(ctx_, documents_, weak_from_this(), alwaysShow);
    if (!tab->initWithBaseTab()) {
        log("addBlankTab: the tab could not be made");
        return nullptr;
    }
    tab->setOpener(activeTab());
    if (!ctx_.state.allowTabsTearing)
        disableTabTearing();

    // The tab is known before the strip activates it, so the activation finds it.
    tabs_.push_back(tab);
    const int index = strip_->addTab(*tab->view(), foreground, alwaysShow);
    if (index < 0) {
        std::erase(tabs_, tab);
        --ctx_.state.openTabCount;  // it never was open
        return nullptr;
    }
    return tab;
}

int MyBrowser::tabCount() const {
    return strip_->count();
}

std::shared_ptr<MyTabContents> MyBrowser::tabShowing(const WebView* view) const {
    if (!view)
        return nullptr;
    for (const auto& tab : tabs_) {
        if (tab->view() == view)
            return tab;
    }
    return nullptr;
}

std::shared_ptr<MyTabContents> MyBrowser::tabAtIndex(int index) const {
    return tabShowing(strip_->view(index));
}

int MyBrowser::indexOfTab(const MyTabContents& tab) const {
    return tab.view() ? strip_->indexOf(*tab.view()) : -1;
}

std::shared_ptr<MyTabContents> MyBrowser::activeTab() const {
    return tabAtIndex(activeIndex());
}

int MyBrowser::activeIndex() const {
    return strip_->activeIndex();
}

void MyBrowser::selectTabAtIndex(int index) {
    strip_->select(index);
}

void MyBrowser::selectLastTab() {
    strip_->selectLast();
}

void MyBrowser::moveTabRight() {
    strip_->moveSelectedRight();
}

bool MyBrowser::closeActiveTab() {
    return strip_->closeActive();
}

bool MyBrowser::closeTabAtIndex(int index) {
    return strip_->closeTab(index);
}

void MyBrowser::closeWindow() {
    strip_->closeWindow();
}

std::shared_ptr<MyBrowser> MyBrowser::browserShowing(const WebView& view) {
    if (strip_->indexOf(view) >= 0)
        return shared_from_this();
    for (const auto& b : detached_) {
        if (auto found = b->browserShowing(view))
            return found;
    }
    return nullptr;
}

std::vector<std::shared_ptr<MyBrowser>> MyBrowser::detachedBrowsers() const {
    return detached_;
}

void MyBrowser::releaseLater(std::shared_ptr<MyTabContents> tab) {
    // The last reference may be this one: the tab, its document and its view go after whatever
    // page command or hook closed the tab has returned.
    ctx_.platform.loop.post([tab = std::move(tab)]() mutable { tab.reset(); });
}

// ---- Closing

bool MyBrowser::questionAlreadyAsked() const {
    return ctx_.state.closeQuestionAsked;
}

bool MyBrowser::canCloseAppWithoutConfirmation() {
    SessionState& s = ctx_.state;
    const int n = tabCount();
    if (!s.autoClosing && n >= 2 && s.openTabCount == n)
        return false;
    // The tabs are taken off the count as each of them closes (its close hook): counting them
    // here as well took them off twice, the count went below zero, and a window torn off and
    // still open no longer held the application open nor got the close-all question.
    return true;
}

bool MyBrowser::shouldCloseAllTabs() {
    SessionState& s = ctx_.state;
    if (s.closeQuestionAsked)
        return false;  // the question is on screen already
    if (canCloseAppWithoutConfirmation())
        return true;
    s.closeQuestionAsked = true;
    int answer = kSecondButton;
    try {
        answer = Utils::confirm(ctx_, captionText(s.closeAllTabsCaption), "Zorvane");
    } catch (const std::exception& e) {
        logException("shouldCloseAllTabs", e.what());
    }
    s.closeQuestionAsked = false;
    if (answer != kFirstButton)
        return false;
    s.closingAllTabs = true;
    return true;
}

bool MyBrowser::shouldCloseTabAtIndex(int index) {
    SessionState& s = ctx_.state;
    const auto tab = tabAtIndex(index);
    if (index == s.closingTabIndex || !tab)
        return true;
    selectTabAtIndex(index);

    TabDocument* doc = tab->document();
    const std::string k =
        workspace::toLowerAscii(doc && doc->m_webPageTitle ? *doc->m_webPageTitle : "");
    log("tabWillCloseInBrowser title={}, force_close_screen={}", k, s.forceCloseScreen ? 1 : 0);
    if (!isEmailScreen(k) || s.forceCloseScreen || !doc)
        return true;

    log("tabWillCloseInBrowser: {}", doc->m_webPage);
    for (const auto page : kEmailPagesWithoutDraft) {
        if (workspace::containsNoCase(doc->m_webPage, page))
            return true;
    }

    // A compose form: the page keeps or drops its draft, as the user says. The REST-based
    // e-mail screens close their own tab once the page has done so.
    try {
        const int answer =
            Utils::confirm3(ctx_, asQuestion(captionText(s.draftQuestionCaption)), "Zorvane");
        if (answer == kFirstButton) {
            log("confirm YES save as draft");
            doc->InvokeJavaScript("ConfirmYes();");
            return !s.useLaravelEmail;
        }
        if (answer == kSecondButton) {
            log("confirm DON'T save as draft");
            doc->InvokeJavaScript("ConfirmNo();");
            return !s.useLaravelEmail;
        }
    } catch (const std::exception& e) {
        // The tab stays: nothing the user typed is thrown away on a failed question.
        logException("tabWillCloseInBrowser", e.what());
    }
    return false;
}

// ---- TabStripDelegate

bool MyBrowser::shouldCloseTab(TabStrip& /*strip*/, int index) {
    return shouldCloseTabAtIndex(index);
}

void MyBrowser::tabWillClose(TabStrip& /*strip*/, int index) {
    if (const auto tab = tabAtIndex(index))
        tab->tabWillCloseInBrowser(*this, index);
}

void MyBrowser::tabClosed(TabStrip& /*strip*/, WebView& view) {
    const auto tab = tabShowing(&view);
    if (!tab)
        return;
    std::erase(tabs_, tab);
    lastClosed_ = tab;
    releaseLater(tab);
}

void MyBrowser::tabActivated(TabStrip& /*strip*/, int index) {
    if (const auto tab = tabAtIndex(index))
        tab->tabDidBecomeActive();
}

bool MyBrowser::shouldCloseWindow(TabStrip& /*strip*/) {
    // The close button asks the tabs, never the window itself.
    if (windowShouldClose())
        return true;
    return shouldCloseAllTabs();
}

void MyBrowser::windowWillClose(TabStrip& /*strip*/) {
    SessionState& s = ctx_.state;

    // The session's tab window has gone: a window torn off it takes its place, else a later
    // page request makes a new one. Windows torn off forget this one. Both after this event,
    // while the strip still runs its own close.
    std::weak_ptr<MyBrowser> weak = weak_from_this();
    std::weak_ptr<int> alive = lifetime_;
    TabWindowHost& host = documents_;
    ctx_.platform.loop.post([&host, weak, alive] {
        if (alive.expired())
            return;
        const auto self = weak.lock();
        if (!self)
            return;
        TabRegistry& st = host.tabRegistry();
        if (st.tabsBrowser == self) {
            std::erase_if(self->detached_, [](const auto& b) { return b->isClosed(); });
            if (self->detached_.empty()) {
                st.tabsBrowser.reset();
            } else {
                auto next = self->detached_.front();
                self->detached_.erase(self->detached_.begin());
                next->detached_ = std::move(self->detached_);
                st.tabsBrowser = std::move(next);
            }
        } else if (st.tabsBrowser) {
            std::erase(st.tabsBrowser->detached_, self);
        }
    });

    if (s.openTabCount > 0)
        return;
    const auto first = tabCount() > 0 ? tabAtIndex(0) : lastClosed_.lock();
    const std::shared_ptr<TabDocument> doc = first ? first->documentPtr() : nullptr;
    if (!doc) {
        documents_.closeApplicationFromStartDocument();
        return;
    }
    // The window's place and zoom are kept for the next run under the screen key of tab 0.
    try {
        doc->saveUserDefault(window().title(), window().isZoomed() ? "1" : "0");
    } catch (const std::exception& e) {
        logException("saveUserDefault", e.what());
    }
    doc->closeApplication();
}

TabStrip* MyBrowser::tabDetached(TabStrip& /*strip*/, int index) {
    SessionState& s = ctx_.state;
    if (!s.allowTabsTearing)
        return nullptr;
    const auto tab = tabAtIndex(index);
    if (!tab)
        return nullptr;

    auto other = MyBrowser::create(ctx_, documents_);
    // The tab is the other window's from here on; the strip moves its view right after.
    std::erase(tabs_, tab);
    other->tabs_.push_back(tab);
    tab->moveToBrowser(other);

    const auto& session = documents_.tabRegistry().tabsBrowser;
    const auto root = session ? session : shared_from_this();
    root->detached_.push_back(other);
    log("tab torn off into a window of its own: {}", tab->title());
    return &other->strip();
}

}  // namespace zv

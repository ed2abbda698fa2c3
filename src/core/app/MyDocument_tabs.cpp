// The tab operations of a document: finding its tab window, taking away an unwanted tab, placing
// the main tab, and the page commands that return to a tab's opener or close a tab.
#include "core/app/MyDocument.h"
#include "core/util/Log.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/MyTabContents.h"

#include <exception>

namespace zv {

std::shared_ptr<MyBrowser> MyDocument::getActiveBrowser(const WebView* view) const {
    const auto& session = windows().tabsBrowser;
    if (view && session) {
        if (auto b = session->browserShowing(*view))
            return b;
    }
    return session;
}

void MyDocument::removeLastEmptyTab() {
    SessionState& s = ctx_.state;
    try {
        auto b = getMyBrowser();
        if (!b)
            b = windows().tabsBrowser;
        if (b) {
            b->selectLastTab();
            // The tab goes quietly: its close hook neither logs nor counts it.
            if (const auto tab = b->activeTab())
                tab->m_isPopup = true;
            b->closeActiveTab();
            m_displayAsTab = false;
        }
    } catch (const std::exception& e) {
        log("removeLast EmptyTab exception: {}", e.what());
    }
    --s.openTabCount;
}

void MyDocument::positionMainTab(std::int64_t n) {
    const auto& b = windows().tabsBrowser;
    if (!b)
        return;
    for (std::int64_t i = 0; i < n; ++i) {
        b->selectTabAtIndex(static_cast<int>(i));
        b->moveTabRight();
    }
}

void MyDocument::hideorderout(const WebView* view) {
    SessionState& s = ctx_.state;
    const auto b = getActiveBrowser(view);
    const auto remembered = b ? b->activeTab() : nullptr;
    s.rememberedTabIndex = b ? b->activeIndex() : 0;
    windows().rememberedBrowser = b;
    s.rememberedTabTitle = remembered ? remembered->title() : "";
    log("hideorderout m_tabsBrowser_activeTabTitle={}", s.rememberedTabTitle);
    if (!b)
        return;

    const auto opener = remembered ? remembered->opener() : nullptr;
    if (!opener) {
        b->selectTabAtIndex(0);
        return;
    }
    log("parentOpener: {}", opener->title());
    std::int64_t target =
        s.rememberedTabIndex - 1 > 0 ? s.rememberedTabIndex - 1 : s.rememberedTabIndex;
    // The opener's index is looked up in the window whose tab is then selected, so that a
    // window torn off the tab window never gets an index of another window.
    try {
        for (int i = 0; i < b->tabCount(); ++i) {
            const auto tab = b->tabAtIndex(i);
            if (tab && tab->m_key == opener->m_key) {
                log("parentOpener index={}", i);
                target = i;
                break;
            }
        }
    } catch (const std::exception& e) {
        log("getting parentOpener index exception: {}", e.what());
    }
    opener->bringToFront();
    b->selectTabAtIndex(static_cast<int>(target));
}

void MyDocument::forceclose(const std::string& key) {
    SessionState& s = ctx_.state;
    // The first page of a session is still settling: its own tab is not closed under it.
    if (s.zorvaneInitDone && s.firstNavigationPending)
        return;

    const bool isTab = !s.noNewTabYet && m_displayAsTab;
    log("   -->close {}", isTab ? "tab" : "popup");
    if (!isTab) {
        s.closedByCommand = true;
        close();
        s.noNewTabYet = false;
        return;
    }

    const auto b = windows().rememberedBrowser.lock();
    if (!b)
        return;
    s.forceCloseScreen = true;
    if (b->tabCount() < 2) {
        b->closeWindow();
        --s.openTabCount;
    } else {
        std::int64_t index = s.rememberedTabIndex;
        // Searched in the remembered window itself, whose tab is then closed.
        try {
            for (int i = 0; i < b->tabCount(); ++i) {
                const auto tab = b->tabAtIndex(i);
                if (!tab)
                    continue;
                if (!key.empty() ? tab->m_key == key : tab->title() == s.rememberedTabTitle) {
                    if (!key.empty()) {
                        log("existing tab key found for closing: {}", key);
                    } else {
                        log("existing tab title found for closing: {}", s.rememberedTabTitle);
                    }
                    index = i;
                    s.rememberedTabIndex = i;
                    break;
                }
            }
        } catch (const std::exception& e) {
            logException("forceclose", e.what());
        }
        s.closingTabIndex = index;
        b->closeTabAtIndex(static_cast<int>(index));
    }
    s.forceCloseScreen = false;
    m_displayAsTab = false;
}

}  // namespace zv

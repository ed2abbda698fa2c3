// Where navigations go and what a finished page does: the navigation decision of every frame,
// the windows that pages ask for (an existing tab, a new tab or a popup window) and the steps
// after a page has loaded (caption, screen key, de-duplication of screens, the page's screen
// call). The rules themselves are the pure functions of core/workspace/NavigationPolicy.h; this
// file carries out what they decide.
#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"
#include "core/util/Log.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/MyTabContents.h"
#include "core/workspace/NavigationPolicy.h"

#include <exception>

namespace zv {
namespace {

// The tab window made on a page's request, when the session has none yet (a session started
// without one): the splash window covers the time until its first tab is in it, and the start
// window goes.
void createTabWindowOnRequest(AppContext& ctx, DocumentController& controller) {
    log("m_tabsBrowser is nil");
    auto browser = MyBrowser::create(ctx, controller);
    browser->disableNewTabButton();
    controller.windows().tabsBrowser = std::move(browser);
    controller.splash().showWindow();
    // The start window may be the one whose page asks: it closes once that request is done.
    std::weak_ptr<MyDocument> last = controller.windows().lastDocWindowController;
    ctx.platform.loop.post([last] {
        const auto doc = last.lock();
        if (!doc)
            return;
        if (Window* w = doc->window())
            w->close();
    });
}

}  // namespace

bool MyDocument::decidePolicyForNavigationAction(const NavigationAction& action) {
    SessionState& s = ctx_.state;
    const auto d = workspace::decideNavigation(action.url, action.mainFrame, s, ctx_.settings);
    if (d.storeOrigRequest)
        m_origRequest = action.url;
    if (d.identity) {
        m_webUrl = d.identity->webUrl;
        m_webPage = d.identity->webPage;
        m_webPageKey = d.identity->webPageKey;
    }
    if (d.openExternally) {
        s.externalUrlOpened = true;
        try {
            if (!ctx_.platform.desktop.openUrl(action.url))
                log("can't open url: {}", action.url);
        } catch (const std::exception& e) {
            logException("openURL", e.what());
        }
    }
    return d.allow;
}

void MyDocument::createWebViewWithConfiguration(const NavigationAction& action) {
    SessionState& s = ctx_.state;
    const std::string& u = action.url;
    s.externalUrlOpened = false;
    const bool browserExisted = windows().tabsBrowser != nullptr;
    if (!browserExisted)
        createTabWindowOnRequest(ctx_, controller_);
    s.noNewTabYet = false;
    const std::shared_ptr<MyBrowser> b = getActiveBrowser(m_wv);
    log("navigation url={}", u);

    // The tabs a request may reuse: those of urlTabs that are still open, in its order.
    std::vector<workspace::TabKeys> keys;
    std::vector<std::shared_ptr<MyTabContents>> tabs;
    for (const auto& [url, weak] : windows().urlTabs) {
        const auto tab = weak.lock();
        if (!tab || !tab->browser())
            continue;
        keys.push_back({url, tab->m_key2, tab->m_key3});
        tabs.push_back(tab);
    }
    const auto target = workspace::newWindowTarget(u, m_webUrl, keys, s, ctx_.settings);

    if (target.kind == workspace::NewWindowKind::Popup) {
        m_displayAsTab = false;
        m_origRequest = u;
        m_webPage = u;
        displayAsFixedSizePopup(true);
        return;
    }

    if (target.kind == workspace::NewWindowKind::ExistingTab && b) {
        const auto& tab = tabs[*target.existingTab];
        const int index = b->indexOfTab(*tab);
        if (index >= 0) {
            try {
                b->selectTabAtIndex(index);
                if (!target.contactId.empty())
                    CRM_NavigateToContact(target.contactId);
                if (windows().tabsBrowser) {
                    windows().tabsBrowser->activateWindow();
                    windows().tabsBrowser->showWindow();
                }
                return;
            } catch (const std::exception& e) {
                // The tab could not be shown: the page gets a new one instead.
                log("createWebViewWithConfiguration exception: {}", e.what());
            }
        }
    }

    if (!b) {
        log("no tab window for {}", u);
        return;
    }
    log("add new tab to current browser window!: {}", target.url);
    s.lastNewTabUrl = target.url;
    const bool foreground = !s.loadingInitialTabs || s.initialTabCounter == 1;
    const auto tab = b->addBlankTabInForeground(foreground, s.loadingInitialTabs);
    if (!tab)
        return;
    tab->m_isPopup = false;
    if (!browserExisted)
        tab->m_alreadySetTitle = true;
    // The tab loads the page's own request, with its query; the shortened form is its key.
    tab->setRequest(u);
    b->selectLastTab();
    windows().urlTabs[target.url] = tab;
    if (!browserExisted) {
        // The tab window made for this request has its first tab: it takes the splash
        // window's place.
        b->showWindow();
        controller_.postSplashScreenClose();
    }
}

void MyDocument::didFinishNavigation() {
    SessionState& s = ctx_.state;
    const std::string title = m_wv ? m_wv->title() : std::string();
    log("WKWebView page title={}", title);
    if (s.closingAllTabs)
        return;

    workspace::LoadedPage page{title, m_webUrl, m_webPage, m_webPageTitle};
    const auto c = workspace::finishedNavigationCaption(page, m_displayAsTab, s);
    if (c.clearWindowTitle) {
        if (Window* w = window())
            w->setTitle("");
    }
    if (c.setTabIconAndCaption && m_wv)
        setForTheNewTabIconAndCaption(*m_wv, captionText(c.caption));
    s.lastCaption = c.caption;

    // Only the start window's own first page goes without its page entry. The login page ends
    // its load before the flag is cleared, so without this the first tab whose page finished
    // (whichever that is) would never get its screen key: no module menu, no page focus calls
    // and no de-duplication for that screen.
    if (m_displayAsTab)
        s.firstNavigationPending = false;

    // The tab step may have given the document its screen key.
    page.webPageTitle = m_webPageTitle;
    const auto r = workspace::finishedNavigationRoute(page, c.caption, s);
    if (r.webPageTitle)
        m_webPageTitle = r.webPageTitle;
    if (r.lastCaption)
        s.lastCaption = r.lastCaption;
    if (r.clearFirstNavigationPending)
        s.firstNavigationPending = false;
    if (r.removeLastEmptyTab)
        removeLastEmptyTab();
    if (r.endLoginWindowLoad) {
        disableFullScreen();
        s.loginWindowPending = false;
    }
    if (r.checkTabKey)
        checkIfTabExistsAlready(*r.checkTabKey);
    if (r.selectScreenLater) {
        std::weak_ptr<MyDocument> weak = weak_from_this();
        ctx_.platform.loop.addTimer(1.0, false, [weak] {
            const auto doc = weak.lock();
            if (!doc)
                return;
            try {
                doc->selected_screen();
            } catch (const std::exception& e) {
                logException("selected_screen", e.what());
            }
        });
    }
}

void MyDocument::setwndtitle(const std::string& caption) {
    ctx_.state.lastCaption = caption;
}

}  // namespace zv

// Tab identity: the caption, icon, screen key and module menu of a tab that a page opened, one
// tab per sizable screen, and finding tabs by caption (for the menus and the contacts screen).
// The caption table is the pure function of core/workspace/TabCaptions.h.
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/app/MyDocument.h"
#include "core/util/JsEscape.h"
#include "core/util/Log.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/MyTabContents.h"
#include "core/workspace/TabCaptions.h"
#include "core/workspace/TextMatch.h"

#include <exception>

namespace zv {
namespace {

// Registers the session tab window's last tab as the one that shows screen `key`.
void registerSizableScreen(WindowRegistry& windows, const std::string& key) {
    log("added key in sizableWindows = {}", key);
    const auto& b = windows.tabsBrowser;
    if (!b || b->tabCount() < 1)
        return;
    windows.sizableWindows[key] = b->tabAtIndex(b->tabCount() - 1);
}

}  // namespace

// Works once per added tab: the page's identity gives the icon and screen key, the last tab of the
// window showing `view` takes them with the caption, and then the module menu is reloaded.
void MyDocument::setForTheNewTabIconAndCaption(WebView& view, const std::string& caption) {
    SessionState& s = ctx_.state;
    if (!m_newTabJustAdded)
        return;
    // Cleared before the later checks, so a call that stops at one of them is not repeated for the
    // same tab.
    m_newTabJustAdded = false;

    const workspace::TabIdentity id = workspace::tabIdentityFor(m_webPage, s);
    // Set even while the initial tabs load, because checkIfTabExistsAlready finds a screen by
    // comparing this value with its key.
    if (id.screenKey)
        m_webPageTitle = id.screenKey;

    if (s.loadingInitialTabs)
        return;
    const auto b = getActiveBrowser(&view);
    if (!b || b->tabCount() < 1)
        return;
    const auto tab = b->tabAtIndex(b->tabCount() - 1);
    // A tab whose caption is already final, such as one made by openInitialTab, keeps its caption,
    // icon and keys.
    if (!tab || tab->m_alreadySetTitle)
        return;

    // Logged ahead of setTitle, since the message reports the tab's old title.
    log("set for curr. tab title= {}, screenIcon={}; old title={}, m_alreadySetTitle={}, key={}",
        caption, id.icon, tab->title(), tab->m_alreadySetTitle ? 1 : 0, m_webPageKey);
    tab->setTitle(caption);
    tab->setIcon(id.icon);
    // hideorderout and forceclose look tabs up by this key.
    tab->m_key = m_webPageKey;
    log("add menu for {}, screenIcon={}, key={}", id.menuItemId, id.icon, m_webPageKey);
    s.menuCaptions[id.menuItemId] = caption;

    const auto step = workspace::tabMenuStep(id, s);
    if (!step.useCached) {
        // A screen without a module of its own asks for the menu named like its icon, every time.
        if (auto menu = Tindlemoor_ZVAPI_Calls(ctx_).Menu(step.module)) {
            // When the call yields no menu, an entry already stored for the module stays, and the
            // reload below still runs.
            s.moduleMenus[step.module] = std::move(*menu);
            log("got menu for {}, screenIcon={}", step.module, id.icon);
        }
    }
    log("reload menu for: {}, {}", step.module, id.icon);
    reloadModuleMenu(step.module);
}

void MyDocument::checkIfTabExistsAlready(const std::string& screenKey) {
    setUserDefault(screenKey);

    const auto registered = windows().sizableWindows.find(screenKey);
    if (registered == windows().sizableWindows.end()) {
        registerSizableScreen(windows(), screenKey);
        return;
    }
    // E-mail forms, contact cards and projects may be open several times.
    const std::string lower = workspace::toLowerAscii(screenKey);
    if (lower == "e-mail" || lower == "contact" || screenKey == "email" || screenKey == "project") {
        registerSizableScreen(windows(), screenKey);
        return;
    }

    const auto older = registered->second.lock();
    const auto b = older ? older->browser() : nullptr;
    if (m_displayAsTab && b) {
        for (int i = 0; i < b->tabCount(); ++i) {
            const auto tab = b->tabAtIndex(i);
            const MyDocument* doc = myDocument(tab);
            const std::string key = doc && doc->m_webPageTitle ? *doc->m_webPageTitle : "";
            const bool same = doc && doc->m_webPageTitle == screenKey;
            log("title {} = {} ? {}", key, screenKey, same ? 1 : 0);
            if (same) {
                b->selectTabAtIndex(i);
                b->activateWindow();
                return;
            }
        }
    }
    registerSizableScreen(windows(), screenKey);
}

bool MyDocument::selectTabWithTitle(const std::string& caption) {
    const auto& b = windows().tabsBrowser;
    if (caption.empty() || !b || b->tabCount() < 2)
        return false;
    for (int i = 0; i < b->tabCount(); ++i) {
        const auto tab = b->tabAtIndex(i);
        if (tab && tab->title() == caption) {
            b->selectTabAtIndex(i);
            return true;
        }
    }
    return false;
}

std::shared_ptr<MyTabContents> MyDocument::_getContactsTab() {
    const SessionState& s = ctx_.state;
    try {
        const auto& b = windows().tabsBrowser;
        if (!b)
            return nullptr;
        for (int i = 0; i < b->tabCount(); ++i) {
            auto tab = b->tabAtIndex(i);
            if (!tab)
                continue;
            const std::string title = tab->title();
            log("tab title={}", title);
            if (s.contactsCaption && title == *s.contactsCaption) {
                log("existing old contacts tab found: {}", title);
                return tab;
            }
        }
    } catch (const std::exception& e) {
        log("_getContactsTab exception: {}", e.what());
    }
    return nullptr;
}

void MyDocument::_focusContactsTab() {
    const SessionState& s = ctx_.state;
    try {
        const auto& b = windows().tabsBrowser;
        if (!b)
            return;
        for (int i = 0; i < b->tabCount(); ++i) {
            const auto tab = b->tabAtIndex(i);
            if (!tab)
                continue;
            const std::string title = tab->title();
            log("tab title={}", title);
            if (s.contactsCaption && title == *s.contactsCaption) {
                tab->setActive();
                log("existing contacts tab found: {}", title);
                return;
            }
        }
    } catch (const std::exception& e) {
        log("_focusContactsTab exception: {}", e.what());
    }
}

// Works only on a contacts tab that is already open: if _getContactsTab finds none, or the tab has
// no document, the request is dropped.
void MyDocument::CRM_NavigateToContact(const std::string& contactId) {
    const auto tab = _getContactsTab();
    if (!tab || !tab->document())
        return;
    log("navigateTo: {}", tab->title());
    tab->bringToFront();
    // The id comes from a link or a page command: it enters the script only as a literal.
    tab->document()->InvokeJavaScript(jsCall("navigate_to_contact2", {contactId}));
}

}  // namespace zv

// The application menus: the menu bar follows the module of the screen the user is on (its menu
// from the service's description, and the GoTo menu of the initial screens), and every chosen
// entry goes back into the pages: to the tab that shows its screen, or to a navigation function
// of the contacts screen. The menu trees and decisions are the pure functions of
// core/workspace/MenuModel.h; the bar is the MenuBar seam.
#include "core/workspace/MenuCommands.h"

#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/util/Log.h"
#include "core/workspace/MenuModel.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/MyTabContents.h"
#include "core/workspace/TabDocument.h"
#include "core/workspace/TabIdentityCommands.h"
#include "core/workspace/TabRegistry.h"

#include <exception>

namespace zv {
namespace {

// An action of the menu bar that runs on a document for as long as the document lives. The bar
// calls it from the desktop's event loop, so nothing may escape it.
std::function<void()> documentAction(std::weak_ptr<TabDocument> weak, const char* name,
                                     void (TabDocument::*action)()) {
    return [weak = std::move(weak), name, action] {
        const auto doc = weak.lock();
        if (!doc)
            return;
        try {
            ((*doc).*action)();
        } catch (const std::exception& e) {
            logException(name, e.what());
        }
    };
}

MenuBar::ChooseHandler chooseOn(std::weak_ptr<TabDocument> weak) {
    return [weak = std::move(weak)](int tag) {
        const auto doc = weak.lock();
        if (!doc)
            return;
        try {
            doc->processMenuItem(tag);
        } catch (const std::exception& e) {
            logException("processMenuItem", e.what());
        }
    };
}

void removeBuiltMenus(MenuBar& bar) {
    if (bar.menuCount() > MenuBar::kFirstBuiltMenu)
        bar.removeMenusFrom(MenuBar::kFirstBuiltMenu);
}

}  // namespace

bool MenuCommands::reloadModuleMenu(const std::string& module) {
    SessionState& s = ctx_.state;
    const auto plan = workspace::planModuleMenu(module, doc_.m_webPageTitle.value_or(""), s);
    if (plan.source == workspace::ModuleMenuSource::Skip)
        return false;
    s.currentModule = module;

    MenuBar& bar = ctx_.platform.menus;
    doc_.m_menuIDs.clear();
    removeBuiltMenus(bar);

    const std::weak_ptr<TabDocument> weak = self_;
    bar.setApplicationItemActions(
        documentAction(weak, "reloadMenu", &TabDocument::reloadMenu),
        documentAction(weak, "_focusContactsTab", &TabDocument::_focusContactsTab));
    bar.setModuleItem(plan.showModuleItem,
                      plan.showModuleItem ? documentAction(weak, "refresh", &TabDocument::refresh)
                                          : std::function<void()>{});

    MenuItem goTo;
    goTo.title = "GoTo";
    goTo.hasSubmenu = true;
    goTo.submenu = workspace::buildGoToMenu(s.tabsScreens, doc_.m_menuIDs);
    bar.addMenu(goTo, chooseOn(weak));

    switch (plan.source) {
        case workspace::ModuleMenuSource::Cached:
            displayMenu(s.moduleMenus[plan.cacheKey]);
            break;
        case workspace::ModuleMenuSource::Fetch:
            if (auto menu = Tindlemoor_ZVAPI_Calls(ctx_).Menu(plan.cacheKey)) {
                if (!workspace::acceptFetchedMenu(s))
                    break;
                s.moduleMenus[plan.cacheKey] = *menu;
                displayMenu(*menu);
            }
            break;
        case workspace::ModuleMenuSource::NoModuleMenu:
        case workspace::ModuleMenuSource::Skip:
            break;
    }
    return true;
}

void MenuCommands::reloadMenu() {
    MenuBar& bar = ctx_.platform.menus;
    doc_.m_menuIDs.clear();
    removeBuiltMenus(bar);
    const auto menu = Tindlemoor_ZVAPI_Calls(ctx_).Menu("");
    doc_.m_menuIDs.clear();
    if (menu)
        displayMenu(*menu);
}

void MenuCommands::displayMenu(const nlohmann::json& description) {
    MenuBar& bar = ctx_.platform.menus;
    const auto choose = chooseOn(self_);
    for (const auto& entry : workspace::buildMenu(description, doc_.m_menuIDs))
        bar.addMenu(entry, choose);
}

void MenuCommands::processMenuItem(int tag) {
    if (const auto id = workspace::menuIdForTag(tag, doc_.m_menuIDs)) {
        processMenuItem_GoTo(*id, ctx_.state.currentModule);
    }
}

void MenuCommands::processMenuItem_GoTo(const std::string& id, const std::string& module) {
    SessionState& s = ctx_.state;
    if (TabIdentityCommands(ctx_, tabs_, doc_)
            .selectTabWithTitle(workspace::captionForMenuItem(id, s.menuCaptions)))
        return;

    const std::string function = workspace::menuPageFunction(module);
    log("process menuitem {}", id);
    if (id == "tm_goto_contacts") {
        TabIdentityCommands(ctx_, tabs_, doc_).focusContactsTab();
        return;
    }
    if (const auto contacts = TabIdentityCommands(ctx_, tabs_, doc_).contactsTab()) {
        if (TabDocument* doc = contacts->document()) {
            doc->InvokeJavaScript(workspace::menuClickScript(function, id));
        }
        return;
    }
    log("no old contacts tab found, return 1st tab!");
    const auto& b = tabs_.tabsBrowser;
    const auto first = b && b->tabCount() > 0 ? b->tabAtIndex(0) : nullptr;
    if (first && first->document()) {
        first->document()->InvokeJavaScript(workspace::menuRetryScript(function, id));
    }
}

void MenuCommands::refresh() {
    const std::string function = workspace::menuPageFunction(ctx_.state.currentModule);
    log("refresh in {}", function);
    doc_.InvokeJavaScript(workspace::menuRefreshScript(function));
}

}  // namespace zv

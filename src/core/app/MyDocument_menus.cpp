// The application menus: the menu bar follows the module of the screen the user is on (its menu
// from the service's description, and the GoTo menu of the initial screens), and every chosen
// entry goes back into the pages: to the tab that shows its screen, or to a navigation function
// of the contacts screen. The menu trees and decisions are the pure functions of
// core/workspace/MenuModel.h; the bar is the MenuBar seam.
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/app/MyDocument.h"
#include "core/util/Log.h"
#include "core/workspace/MenuModel.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/MyTabContents.h"

#include <exception>

namespace zv {
namespace {

// An action of the menu bar that runs on a document for as long as the document lives. The bar
// calls it from the desktop's event loop, so nothing may escape it.
std::function<void()> documentAction(std::weak_ptr<MyDocument> weak, const char* name,
                                     void (MyDocument::*action)()) {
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

MenuBar::ChooseHandler chooseOn(std::weak_ptr<MyDocument> weak) {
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

void MyDocument::reloadModuleMenu(const std::string& module) {
    SessionState& s = ctx_.state;
    const auto plan = workspace::planModuleMenu(module, m_webPageTitle.value_or(""), s);
    if (plan.source == workspace::ModuleMenuSource::Skip)
        return;
    s.currentModule = module;

    MenuBar& bar = ctx_.platform.menus;
    m_menuIDs.clear();
    removeBuiltMenus(bar);

    const std::weak_ptr<MyDocument> weak = weak_from_this();
    bar.setApplicationItemActions(
        documentAction(weak, "reloadMenu", &MyDocument::reloadMenu),
        documentAction(weak, "_focusContactsTab", &MyDocument::_focusContactsTab));
    bar.setModuleItem(plan.showModuleItem,
                      plan.showModuleItem ? documentAction(weak, "refresh", &MyDocument::refresh)
                                          : std::function<void()>{});

    MenuItem goTo;
    goTo.title = "GoTo";
    goTo.hasSubmenu = true;
    goTo.submenu = workspace::buildGoToMenu(s.tabsScreens, m_menuIDs);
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
}

void MyDocument::reloadMenu() {
    MenuBar& bar = ctx_.platform.menus;
    m_menuIDs.clear();
    removeBuiltMenus(bar);
    const auto menu = Tindlemoor_ZVAPI_Calls(ctx_).Menu("");
    m_menuIDs.clear();
    if (menu)
        displayMenu(*menu);
}

void MyDocument::displayMenu(const nlohmann::json& description) {
    MenuBar& bar = ctx_.platform.menus;
    const auto choose = chooseOn(weak_from_this());
    for (const auto& entry : workspace::buildMenu(description, m_menuIDs))
        bar.addMenu(entry, choose);
}

void MyDocument::processMenuItem(int tag) {
    if (const auto id = workspace::menuIdForTag(tag, m_menuIDs)) {
        processMenuItem_GoTo(*id, ctx_.state.currentModule);
    }
}

void MyDocument::processMenuItem_GoTo(const std::string& id, const std::string& module) {
    SessionState& s = ctx_.state;
    if (selectTabWithTitle(workspace::captionForMenuItem(id, s.menuCaptions)))
        return;

    const std::string function = workspace::menuPageFunction(module);
    log("process menuitem {}", id);
    if (id == "tm_goto_contacts") {
        _focusContactsTab();
        return;
    }
    if (const auto contacts = _getContactsTab()) {
        if (MyDocument* doc = myDocument(contacts)) {
            doc->InvokeJavaScript(workspace::menuClickScript(function, id));
        }
        return;
    }
    log("no old contacts tab found, return 1st tab!");
    const auto& b = windows().tabsBrowser;
    const auto first = b && b->tabCount() > 0 ? b->tabAtIndex(0) : nullptr;
    if (first && first->document()) {
        first->document()->InvokeJavaScript(workspace::menuRetryScript(function, id));
    }
}

void MyDocument::refresh() {
    const std::string function = workspace::menuPageFunction(ctx_.state.currentModule);
    log("refresh in {}", function);
    InvokeJavaScript(workspace::menuRefreshScript(function));
}

}  // namespace zv

#pragma once
// Application menus as a neutral tree: the module menus built from the service's menu
// description, the fixed "GoTo" menu built from the session's initial screens, and the
// decisions of showing a module's menu and of choosing an entry. No menu object of any toolkit
// appears here; the menu bar layer turns the tree into real menus, and the document that
// rebuilds the menu bar keeps the ids list (m_menuIDs) that the entries' tags index:
//
//   reloadModuleMenu(p):
//     const auto plan = workspace::planModuleMenu(p, m_webPageTitle, state);
//     if (plan.source == ModuleMenuSource::Skip) return;
//     state.currentModule = p; m_menuIDs.clear(); remove the menus after the second;
//     show or hide the module item (plan.showModuleItem);
//     menuBar.add("GoTo", workspace::buildGoToMenu(state.tabsScreens, m_menuIDs));
//     if (plan.source == Cached) menuBar.add(workspace::buildMenu(state.moduleMenus[plan.cacheKey],
//                                                               m_menuIDs));
//     if (plan.source == Fetch) if (auto d = Menu(plan.cacheKey))
//         if (workspace::acceptFetchedMenu(state)) { state.moduleMenus[plan.cacheKey] = *d;
//                                                   menuBar.add(buildMenu(*d, m_menuIDs)); }
//
//   processMenuItem(tag):  if (auto id = workspace::menuIdForTag(tag, m_menuIDs))
//                              processMenuItem_GoTo(*id, state.currentModule);
//   processMenuItem_GoTo(e, p):
//     if (selectTabWithTitle(workspace::captionForMenuItem(e, state.menuCaptions))) return;
//     const auto f = workspace::menuPageFunction(p);  log "[zv] process menuitem %@";
//     if (e == "tm_goto_contacts") { _focusContactsTab(); return; }
//     contacts tab ? run workspace::menuClickScript(f, e)
//                  : log ..., run workspace::menuRetryScript(f, e) in tab 0;
//   refresh:  run workspace::menuRefreshScript(workspace::menuPageFunction(state.currentModule))
//
// Every script text is built with jsCall (core/util/JsEscape.h): the entry ids come from the
// service and are written as escaped string literals.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/MenuItem.h"
#include "core/session/SessionState.h"

namespace zv::workspace {

// The menu entry tree is the menu bar seam's plain struct.
using zv::MenuItem;

// Submenus nested deeper than this are left out (logged): a menu description is outside input,
// and a menu bar deeper than this is no menu anyone can use.
inline constexpr int kMaxMenuDepth = 16;

// The entries of a menu description (an object whose values are entries; a list of entries is
// read the same way), sorted by "position". Entries with equal positions keep the order of the
// description's keys. Entries without a text "caption" are skipped; "&amp;" in a caption becomes
// "&". Entries without a submenu get tag = ids.size() and their id is appended to ids, in build
// order (depth first); an entry without submenu and without "css_id" gets the id "" so that the
// tags of the entries after it stay right.
std::vector<MenuItem> buildMenu(const Json& description, std::vector<std::string>& ids);

// The icon image name of an entry id: the id itself, or the shared image of its family
// ("tm_support_chapter_id..." -> "tm_support_chapter", "qa_tab_"/"qa_id_"/"qa_admin..." ->
// "tm_qas", "tm_extra_help_..." -> "tm_extra_help_main").
std::string menuIcon(std::string_view id);

// The "GoTo" menu: one entry per initial screen (tabsScreens, ascending "pos"), titled with the
// screen's "title", with a Control shortcut, its id appended to ids.
std::vector<MenuItem> buildGoToMenu(const std::optional<Json>& tabsScreens,
                                    std::vector<std::string>& ids);

// The id and key of a GoTo entry for screen key `screen` ("D" -> "tm_goto_home_dashboard" "h",
// ...; any other screen: "" and the key in lower case).
struct GoToEntry {
    std::string id;
    std::string key;
};
GoToEntry goToEntryFor(std::string_view screen);

enum class ModuleMenuSource {
    Skip,          // the module is shown already or is the e-mail module: change nothing
    Cached,        // build moduleMenus[cacheKey]
    NoModuleMenu,  // only the GoTo menu
    Fetch,         // fetch "menu" for cacheKey; store and build it when acceptFetchedMenu
};

struct ModuleMenuPlan {
    ModuleMenuSource source = ModuleMenuSource::Skip;
    bool showModuleItem = false;  // the second menu's module item is shown (CRM-like modules)
    std::string module;           // m: "" for "crm"
    std::string cacheKey;         // k: "home_dashboard" for the home dashboard, else m
};

// The decisions of reloadModuleMenu for module p. Logs "[zv] m_currentModule=%@, p_module=%@,
// webPageTitle=%@", "[zv] RELOAD MENU for module %@" and, for a cached menu, "[zv] reload menu
// for %@".
ModuleMenuPlan planModuleMenu(std::string_view p, std::string_view webPageTitle,
                              const SessionState& state);

// Whether a fetched default menu may be stored and shown: not while moduleMenus is still empty
// in a zorvaneInitDone session whose main screen is the home dashboard.
bool acceptFetchedMenu(const SessionState& state);

// The id at a chosen entry's tag, or nothing when the tag is not an index of ids.
std::optional<std::string> menuIdForTag(int tag, const std::vector<std::string>& ids);

// The caption of the tab registered for menu entry e in menuCaptions ("" when none). Logs each
// key compared ("[zv] %@ isEqual to %@?").
std::string captionForMenuItem(std::string_view e,
                               const std::map<std::string, std::string>& menuCaptions);

// The page function that navigates for a module: "top_menu_click" for "inbox" and "new inbox",
// else "manage_pop_items".
std::string menuPageFunction(std::string_view module);

// "f('e');", "f('e','retry');" and "f('refresh');", with e written as an escaped literal.
std::string menuClickScript(std::string_view function, std::string_view id);
std::string menuRetryScript(std::string_view function, std::string_view id);
std::string menuRefreshScript(std::string_view function);

}  // namespace zv::workspace

#pragma once
// Tab identity: the icon, module and menu item of a tab that a page opened, chosen from its page
// key (m_webPage) and the session's page entries. Pure functions of texts and SessionState; the
// tab document calls them from setForTheNewTabIconAndCaption and applies the result:
//
//   const auto id = workspace::tabIdentityFor(m_webPage, state);
//   if (id.screenKey) m_webPageTitle = *id.screenKey;
//   tab.setTitle(caption); tab.setIcon(id.icon); tab.m_key = m_webPageKey;
//   state.menuCaptions[id.menuItemId] = caption;            // an empty id included
//   const auto menu = workspace::tabMenuStep(id, state);
//   if (menu.useCached) reloadModuleMenu(menu.module);
//   else { fetch "menu" for menu.module, store it in moduleMenus, reloadModuleMenu(menu.module); }
#include <optional>
#include <string>
#include <string_view>

#include "core/session/SessionState.h"

namespace zv::workspace {

// The icon named by the session page entry of a page key: the "icon" of the entry of the first
// key of webPagesOrder that the page key contains (ignoring case); "contacts" for the main page
// ("title" "crm") of a zorvaneInitDone session; "" when there is no entry or it has no icon.
// Logs "[zv] title=%@, icon=%@".
std::string iconFromPageEntry(std::string_view webPage, const SessionState& state);

struct TabIdentity {
    std::string icon;
    std::string module;                    // "" when the screen has no module menu of its own
    std::string menuItemId;                // the menu entry that leads to this screen, "" when none
    std::optional<std::string> screenKey;  // new m_webPageTitle; only in a zorvaneInitDone session
    int row = 0;  // the caption table row that matched (1..20), for the log and tests
    bool operator==(const TabIdentity&) const = default;
};

// The caption table applied to page key `webPage` and page-entry icon `icon` (first matching row
// wins; tests on the page key ignore case, tests on the icon are exact), followed by the
// contacts override: a page key holding "contact_id=" or "zvwnd=sa" gets the "contacts" icon.
TabIdentity captionTable(std::string_view webPage, std::string_view icon, bool zorvaneInitDone);

// iconFromPageEntry followed by captionTable.
TabIdentity tabIdentityFor(std::string_view webPage, const SessionState& state);

// The module menu step of a new tab: use the cached description when the module has one;
// otherwise fetch one for the module, or for the icon name when the screen has no module.
struct TabMenuStep {
    std::string module;
    bool useCached = false;
};
TabMenuStep tabMenuStep(const TabIdentity& identity, const SessionState& state);

}  // namespace zv::workspace

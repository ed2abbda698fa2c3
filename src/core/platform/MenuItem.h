#pragma once
// One entry of a menu tree, as plain data: what the menu bar seam builds real menus from. The
// workspace's menu model (core/workspace/MenuModel.h) builds the trees from the service's menu
// descriptions.
#include <optional>
#include <string>
#include <vector>

namespace zv {

struct MenuItem {
    std::string title;
    std::string id;                       // handed to the page when chosen; "" when none
    std::optional<std::string> shortcut;  // the key equivalent; none when null, absent or ""
    bool controlModifier = false;         // the shortcut takes Control (the GoTo entries);
                                          // otherwise the platform's usual command modifier
    bool separatorBefore = false;         // a separator line goes above the entry
    std::string icon;                     // name of the icon image; set it only when the
                                          // image exists
    std::vector<MenuItem> submenu;
    bool hasSubmenu = false;  // the entry opens a submenu (titled like the entry), no action
    int tag = -1;             // index of id in the ids list; -1 for submenus
    bool operator==(const MenuItem&) const = default;
};

}  // namespace zv

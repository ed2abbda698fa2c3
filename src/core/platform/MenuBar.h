#pragma once
// The application's menu bar. Real: a GtkMenuBar at the top of the tab window with keyboard
// accelerators (src/platform/gtk/GtkMenuBar). Tests: FakeMenuBar, which keeps the menus as the
// built trees and lets a test choose an entry.
//
// The bar always starts with two fixed menus that the bar itself provides:
//   0  the application menu: About Zorvane, separators, placeholders, ... with at least seven
//      items; its sixth and seventh items act on the document that rebuilt the bar last;
//   1  the second menu, whose seventh item (the module item) acts on that document too and is
//      shown only for the screens that have it.
// Every menu after these two is built by a document from a menu tree (workspace::buildMenu,
// workspace::buildGoToMenu) and is replaced whenever the screen the user is on changes module.
#include "core/platform/MenuItem.h"

#include <functional>
#include <string>
#include <vector>

namespace zv {

class MenuBar {
  public:
    // Called with the tag of the chosen entry (MenuItem::tag).
    using ChooseHandler = std::function<void(int tag)>;

    // The index of the first menu after the fixed ones.
    static constexpr int kFirstBuiltMenu = 2;

    virtual ~MenuBar() = default;

    // The number of menus on the bar, the two fixed ones included.
    virtual int menuCount() const = 0;
    // Removes the menus from `first` on, last first; indexes below kFirstBuiltMenu are kept.
    virtual void removeMenusFrom(int first) = 0;
    // Appends `entry` to the bar: an entry with a submenu becomes a menu titled like the entry,
    // filled from its submenu tree; an entry without one becomes an item of the bar itself.
    // Choosing an entry that has a tag (an entry without submenu) calls `choose` with it. A
    // shortcut is a single key taken with Control, the desktop's command modifier (the GoTo
    // entries ask for Control by name). An entry's icon is shown when the desktop has an image
    // of that name, else left out.
    virtual void addMenu(const MenuItem& entry, ChooseHandler choose) = 0;

    // Points the sixth and seventh items of the application menu at a document.
    virtual void setApplicationItemActions(std::function<void()> sixth,
                                           std::function<void()> seventh) = 0;
    // Shows or hides the second menu's module item; `action` (when given) is what it does from
    // now on. A hidden item keeps its last action and does nothing until shown again.
    virtual void setModuleItem(bool visible, std::function<void()> action) = 0;
};

}  // namespace zv

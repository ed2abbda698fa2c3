#pragma once
// The menu bar as plain data: the two fixed menus stand as placeholders at indexes 0 and 1, every
// built menu is kept as the tree it was given, and a test chooses entries as the user would.
#include "core/platform/MenuBar.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv {

class FakeMenuBar final : public MenuBar {
  public:
    struct Menu {
        MenuItem entry;  // the bar entry; its submenu holds the menu's items
        ChooseHandler choose;
        const std::string& title() const { return entry.title; }
        const std::vector<MenuItem>& items() const { return entry.submenu; }
    };

    FakeMenuBar() {
        menus.resize(kFirstBuiltMenu);
        menus[0].entry.title = "Zorvane";
        menus[1].entry.title = "View";
    }

    int menuCount() const override { return static_cast<int>(menus.size()); }
    void removeMenusFrom(int first) override {
        if (first < kFirstBuiltMenu)
            first = kFirstBuiltMenu;
        while (static_cast<int>(menus.size()) > first) menus.pop_back();
        ++removeCalls;
    }
    void addMenu(const MenuItem& entry, ChooseHandler choose) override {
        menus.push_back({entry, std::move(choose)});
    }
    void setApplicationItemActions(std::function<void()> sixth,
                                   std::function<void()> seventh) override {
        applicationItem6 = std::move(sixth);
        applicationItem7 = std::move(seventh);
    }
    void setModuleItem(bool visible, std::function<void()> action) override {
        moduleItemVisible = visible;
        if (action)
            moduleItemAction = std::move(action);
    }

    // ---- For tests
    // The titles of the built menus (from index 2), left to right.
    std::vector<std::string> builtTitles() const {
        std::vector<std::string> t;
        for (std::size_t i = kFirstBuiltMenu; i < menus.size(); ++i) t.push_back(menus[i].title());
        return t;
    }
    // The built menu titled `title`; throws when there is none.
    const Menu& menu(const std::string& title) const {
        for (std::size_t i = kFirstBuiltMenu; i < menus.size(); ++i) {
            if (menus[i].title() == title)
                return menus[i];
        }
        throw std::out_of_range("no menu " + title);
    }
    // Chooses the entry titled `item` in the menu titled `title` (searching its submenus too),
    // as a click would; throws when there is no such entry with an action.
    void choose(const std::string& title, const std::string& item) const {
        const Menu& m = menu(title);
        const MenuItem* found = find(m.items(), item);
        if (!found || found->tag < 0 || !m.choose)
            throw std::out_of_range("no entry " + item);
        // The choice may rebuild the bar, and with it this menu.
        const ChooseHandler handler = m.choose;
        handler(found->tag);
    }

    std::vector<Menu> menus;
    std::function<void()> applicationItem6, applicationItem7, moduleItemAction;
    bool moduleItemVisible = false;  // shown once a screen that has it is on
    int removeCalls = 0;

  private:
    static const MenuItem* find(const std::vector<MenuItem>& items, const std::string& title) {
        for (const auto& i : items) {
            if (i.title == title)
                return &i;
            if (const auto* sub = find(i.submenu, title))
                return sub;
        }
        return nullptr;
    }
};

}  // namespace zv

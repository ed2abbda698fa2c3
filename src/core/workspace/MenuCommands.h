#pragma once
// The menus of one document: the menu bar for the module of the screen the user is on, the
// default menu, and what a chosen entry does. Made for one call by the document, which keeps the
// operation names; the bar's actions hold the document weakly and call back into it.
#include "core/session/AppContext.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace zv {

class TabDocument;
struct TabRegistry;

class MenuCommands {
  public:
    MenuCommands(AppContext& ctx, TabRegistry& tabs, TabDocument& doc,
                 std::weak_ptr<TabDocument> self)
        : ctx_(ctx), tabs_(tabs), doc_(doc), self_(std::move(self)) {}

    // Answers whether the bar was built for the module (false when there was nothing to do).
    bool reloadModuleMenu(const std::string& module);
    void reloadMenu();
    void displayMenu(const nlohmann::json& description);
    void processMenuItem(int tag);
    void processMenuItem_GoTo(const std::string& id, const std::string& module);
    void refresh();

  private:
    AppContext& ctx_;
    TabRegistry& tabs_;
    TabDocument& doc_;
    std::weak_ptr<TabDocument> self_;
};

}  // namespace zv

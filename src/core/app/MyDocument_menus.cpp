// The menus of a document; the bodies are in workspace/MenuCommands.
#include "core/app/MyDocument.h"
#include "core/workspace/MenuCommands.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/MyTabContents.h"

namespace zv {

void MyDocument::reloadModuleMenu(const std::string& module) {
    if (MenuCommands(ctx_, windows(), *this, weak_from_this()).reloadModuleMenu(module))
        m_menusShown = true;
}

// The initial tabs are activated before their pages have loaded; the active one builds the bar
// for its screen once its page is there.
void MyDocument::showMenusIfActiveTab() {
    if (!m_webPageTitle || m_menusShown || !m_displayAsTab)
        return;
    const auto b = getMyBrowser();
    if (!b)
        return;
    const auto active = b->activeTab();
    if (!active || active->document() != this)
        return;
    reloadModuleMenu(*m_webPageTitle);
}

void MyDocument::reloadMenu() {
    MenuCommands(ctx_, windows(), *this, weak_from_this()).reloadMenu();
}

void MyDocument::displayMenu(const nlohmann::json& description) {
    MenuCommands(ctx_, windows(), *this, weak_from_this()).displayMenu(description);
}

void MyDocument::processMenuItem(int tag) {
    MenuCommands(ctx_, windows(), *this, weak_from_this()).processMenuItem(tag);
}

void MyDocument::processMenuItem_GoTo(const std::string& id, const std::string& module) {
    MenuCommands(ctx_, windows(), *this, weak_from_this()).processMenuItem_GoTo(id, module);
}

void MyDocument::refresh() {
    MenuCommands(ctx_, windows(), *this, weak_from_this()).refresh();
}

}  // namespace zv

// The menus of a document; the bodies are in workspace/MenuCommands.
#include "core/app/MyDocument.h"
#include "core/workspace/MenuCommands.h"

namespace zv {

void MyDocument::reloadModuleMenu(const std::string& module) {
    MenuCommands(ctx_, windows(), *this, weak_from_this()).reloadModuleMenu(module);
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

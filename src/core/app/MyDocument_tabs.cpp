// The tab operations of a document; their bodies are in workspace/TabCommands.
#include "core/app/MyDocument.h"
#include "core/workspace/TabCommands.h"

namespace zv {

std::shared_ptr<MyBrowser> MyDocument::getActiveBrowser(const WebView* view) const {
    return TabCommands::activeBrowser(windows(), view);
}

void MyDocument::removeLastEmptyTab() {
    TabCommands(ctx_, windows(), *this).removeLastEmptyTab();
}

void MyDocument::positionMainTab(std::int64_t n) {
    TabCommands(ctx_, windows(), *this).positionMainTab(n);
}

void MyDocument::hideorderout(const WebView* view) {
    TabCommands(ctx_, windows(), *this).hideorderout(view);
}

void MyDocument::forceclose(const std::string& key) {
    TabCommands(ctx_, windows(), *this).forceclose(key);
}

}  // namespace zv

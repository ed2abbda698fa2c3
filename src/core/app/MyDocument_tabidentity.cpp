// Tab identity of a document; the bodies are in workspace/TabIdentityCommands.
#include "core/app/MyDocument.h"
#include "core/workspace/TabIdentityCommands.h"

namespace zv {

void MyDocument::setForTheNewTabIconAndCaption(WebView& view, const std::string& caption) {
    TabIdentityCommands(ctx_, windows(), *this).setForTheNewTabIconAndCaption(view, caption);
}

void MyDocument::checkIfTabExistsAlready(const std::string& screenKey) {
    TabIdentityCommands(ctx_, windows(), *this).checkIfTabExistsAlready(screenKey);
}

bool MyDocument::selectTabWithTitle(const std::string& caption) {
    return TabIdentityCommands(ctx_, windows(), *this).selectTabWithTitle(caption);
}

std::shared_ptr<MyTabContents> MyDocument::_getContactsTab() {
    return TabIdentityCommands(ctx_, windows(), *this).contactsTab();
}

void MyDocument::_focusContactsTab() {
    TabIdentityCommands(ctx_, windows(), *this).focusContactsTab();
}

void MyDocument::CRM_NavigateToContact(const std::string& contactId) {
    TabIdentityCommands(ctx_, windows(), *this).navigateToContact(contactId);
}

}  // namespace zv

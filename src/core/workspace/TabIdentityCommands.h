#pragma once
// The identity of a document's tab: its caption, icon, screen key and module menu once its page
// has loaded, one tab per sizable screen, and finding tabs by caption. Made for one call by the
// document, which keeps the operation names.
#include "core/session/AppContext.h"

#include <memory>
#include <string>

namespace zv {

class MyTabContents;
class TabDocument;
class WebView;
struct TabRegistry;

class TabIdentityCommands {
  public:
    TabIdentityCommands(AppContext& ctx, TabRegistry& tabs, TabDocument& doc)
        : ctx_(ctx), tabs_(tabs), doc_(doc) {}

    // The first load of a tab a page opened: caption, icon, key and the module menu.
    void setForTheNewTabIconAndCaption(WebView& view, const std::string& caption);
    // One tab per sizable screen: selects the older tab of the screen or registers this one.
    void checkIfTabExistsAlready(const std::string& screenKey);
    // Selects the tab with the caption; false when there is none (or fewer than two tabs).
    bool selectTabWithTitle(const std::string& caption);
    std::shared_ptr<MyTabContents> contactsTab();
    void focusContactsTab();
    // Shows the contact in the contacts tab.
    void navigateToContact(const std::string& contactId);

  private:
    AppContext& ctx_;
    TabRegistry& tabs_;
    TabDocument& doc_;
};

}  // namespace zv

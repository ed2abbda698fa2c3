#pragma once
// The tab operations of one document (a tab's or a document window's): finding its tab window,
// taking away an unwanted tab, placing the main tab, and the page commands "hideorderout" and
// "forceclose". Made for one call by the document, which keeps the operation names.
#include "core/session/AppContext.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zv {

class MyBrowser;
class TabDocument;
class WebView;
struct TabRegistry;

class TabCommands {
  public:
    TabCommands(AppContext& ctx, TabRegistry& tabs, TabDocument& doc)
        : ctx_(ctx), tabs_(tabs), doc_(doc) {}

    // The tab window that shows `view`, else the session's tab window.
    static std::shared_ptr<MyBrowser> activeBrowser(const TabRegistry& tabs, const WebView* view);
    // Takes away the last tab when a page-requested tab turned out to be a popup's.
    void removeLastEmptyTab();
    // Moves tab 0 n places to the right.
    void positionMainTab(std::int64_t n);
    // Remembers the active tab of the window of `view` and returns to its opener.
    void hideorderout(const WebView* view);
    // Closes the document's window or, for a tab, the tab with the key (or the remembered one).
    void forceclose(const std::string& key);

  private:
    AppContext& ctx_;
    TabRegistry& tabs_;
    TabDocument& doc_;
};

}  // namespace zv

#pragma once
// The session's tab windows and the tabs it finds again by key. The app layer's window registry
// holds it beside the document windows; the tab window reaches it through TabWindowHost.
#include <map>
#include <memory>
#include <string>

namespace zv {

class MyBrowser;
class MyTabContents;

struct TabRegistry {
    // The session's tab window (a window torn off it takes its place when it closes).
    std::shared_ptr<MyBrowser> tabsBrowser;
    // The tab window that "hideorderout" returns to, with rememberedTabIndex/-Title of the state.
    std::weak_ptr<MyBrowser> rememberedBrowser;
    // The tabs opened for a URL, by its text.
    std::map<std::string, std::weak_ptr<MyTabContents>> urlTabs;
    // The tabs of sizable screens, by screen key.
    std::map<std::string, std::weak_ptr<MyTabContents>> sizableWindows;
};

}  // namespace zv

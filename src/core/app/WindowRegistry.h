#pragma once
// The registry of the run's windows, tabs and documents: the tab windows (TabRegistry) and the
// document windows the session finds again. DocumentController owns it; everything here is
// used on the main thread.
#include "core/workspace/TabRegistry.h"

#include <map>
#include <memory>
#include <string>

namespace zv {

class MyDocument;

struct WindowRegistry : TabRegistry {
    // The start document: the one made while the login window was pending.
    std::weak_ptr<MyDocument> mainDocument;
    // The document whose window loaded last.
    std::weak_ptr<MyDocument> lastDocWindowController;
    // The popup windows, by page.
    std::map<std::string, std::weak_ptr<MyDocument>> popupWindows;
};

}  // namespace zv

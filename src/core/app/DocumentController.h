#pragma once
// DocumentController: makes the documents and keeps the ones with a window alive until their
// window has closed. The start document stays alive for the whole run (mainDocument), also after
// its window has gone, because the background schedule works through it.
#include "core/app/Splash.h"
#include "core/app/WindowRegistry.h"
#include "core/session/AppContext.h"
#include "core/session/StartUp.h"
#include "core/workspace/TabDocument.h"

#include <memory>
#include <vector>

namespace zv {

class MyDocument;
class MyTabContents;

class DocumentController final : public TabWindowHost {
  public:
    explicit DocumentController(AppContext& ctx);
    ~DocumentController() override;
    DocumentController(const DocumentController&) = delete;
    DocumentController& operator=(const DocumentController&) = delete;

    // A new untitled document with its own window: the window is made, loaded (the first one
    // runs the start-up and loads the login page) and, with `display`, shown. The start window
    // stays hidden while an update is being installed. Never null; a failure while loading is
    // logged and leaves the window empty.
    std::shared_ptr<MyDocument> openUntitledDocumentAndDisplay(bool display = true);

    // A tab's document. The tab owns it; the controller does not keep it.
    std::shared_ptr<MyDocument> makeTabDocument(std::weak_ptr<MyTabContents> tab);

    // The run's windows, tabs and documents.
    WindowRegistry& windows() { return windows_; }
    const WindowRegistry& windows() const { return windows_; }

    // ---- TabWindowHost
    std::shared_ptr<TabDocument> createTabDocument(std::weak_ptr<MyTabContents> tab) override;
    void closeApplicationFromStartDocument() override;
    TabRegistry& tabRegistry() override { return windows_; }

    // The documents that have a window, in the order they were made.
    const std::vector<std::shared_ptr<MyDocument>>& documents() const { return documents_; }

    // What the start-up asks of the service and the update check; set before start().
    StartUpHooks& hooks() { return hooks_; }

    SplashController& splash() { return splash_; }
    // Posts kSplashScreenCloseNotification: the splash window goes away.
    void postSplashScreenClose() { splash_.closeSplash(); }

    // A document's window is closing. The document lets go of it after the current event; when
    // no document window is left and there is no tab window, the application is asked to quit.
    void documentWindowClosed(MyDocument& doc);

  private:
    AppContext& ctx_;
    // First, so that it goes last: the windows and tabs it holds may still reach the rest.
    WindowRegistry windows_;
    StartUpHooks hooks_;
    SplashController splash_;
    std::vector<std::shared_ptr<MyDocument>> documents_;
    std::shared_ptr<MyDocument> mainDocument_;
    // Posted work tests this before touching the controller, which may be gone by then.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace zv

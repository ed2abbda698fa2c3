#pragma once
// ExitController: the window shown instead of the tab window when the service blocks the
// session. It says that the account may not use the desktop client and offers the web version;
// either way out ends the application.
#include "core/platform/ExitWindow.h"
#include "core/session/AppContext.h"

#include <memory>

namespace zv {

class DocumentController;

class ExitController final : public ExitWindowDelegate {
  public:
    ExitController(AppContext& ctx, DocumentController& documents);
    ~ExitController() override;
    ExitController(const ExitController&) = delete;
    ExitController& operator=(const ExitController&) = delete;

    // Makes the window, fills it (windowDidLoad) and shows it in front.
    void showWindow();
    void windowDidLoad();
    // The link to the web version: opens the web login page in the default browser, closes the
    // window and ends the application.
    void myLinkClicked();
    // Nothing asks the user on the way out; the application is asked to terminate.
    void windowWillClose();

    ExitWindow* window() const { return window_.get(); }

    // ---- ExitWindowDelegate
    void exitWindowLinkClicked() override;
    void exitWindowWillClose() override;

  private:
    AppContext& ctx_;
    DocumentController& documents_;
    std::unique_ptr<ExitWindow> window_;
    bool quitRequested_ = false;
};

}  // namespace zv

#pragma once
// The exit window that replaces a blocked session: a line saying the account may not use the
// desktop client and a clickable line that leads to the web version. Real: a GtkWindow
// (src/platform/gtk/GtkExitWindow). Tests: FakeExitWindows.
#include <memory>
#include <string>

namespace zv {

class ExitWindowDelegate {
  public:
    virtual ~ExitWindowDelegate() = default;
    // The user clicked the line that leads to the web version.
    virtual void exitWindowLinkClicked() = 0;
    // The window is closing (its close button, the window manager or close()). Runs once.
    virtual void exitWindowWillClose() = 0;
};

class ExitWindow {
  public:
    virtual ~ExitWindow() = default;
    virtual void setTexts(const std::string& notAllowedText, const std::string& linkText) = 0;
    // Shows the window in front of the others.
    virtual void show() = 0;
    // Closes the window for good; the delegate hears exitWindowWillClose.
    virtual void close() = 0;
    virtual bool isVisible() const = 0;
};

class ExitWindows {
  public:
    virtual ~ExitWindows() = default;
    // A new, hidden exit window whose events go to `delegate`, which must outlive it.
    virtual std::unique_ptr<ExitWindow> createExitWindow(ExitWindowDelegate& delegate) = 0;
};

}  // namespace zv

#pragma once
// The night auto-close window: a notice, the time left and one button that keeps the client
// open. It stays above the other windows and is modal to them while the timers of the session go
// on running. Real: a GtkWindow (src/platform/gtk/GtkCountdownWindow). Tests:
// FakeCountdownWindows.
#include <memory>
#include <string>

namespace zv {

class CountdownWindowDelegate {
  public:
    virtual ~CountdownWindowDelegate() = default;
    // The user pressed the keep-working button (or its default key).
    virtual void countdownResumeClicked() = 0;
};

class CountdownWindow {
  public:
    virtual ~CountdownWindow() = default;
    virtual void setTexts(const std::string& noticeText, const std::string& buttonTitle) = 0;
    // The time left as shown ("09:59"); `urgent` draws it in red.
    virtual void setCountdown(const std::string& text, bool urgent) = 0;
    // Shows the window in front of the others, kept above them and modal to the application's
    // windows, with the button as the default.
    virtual void show() = 0;
    // Takes the window off the screen for good. The window manager cannot close it otherwise.
    virtual void close() = 0;
    virtual bool isVisible() const = 0;
};

class CountdownWindows {
  public:
    virtual ~CountdownWindows() = default;
    // A new, hidden countdown window whose button goes to `delegate`, which must outlive it.
    virtual std::unique_ptr<CountdownWindow> createCountdownWindow(
        CountdownWindowDelegate& delegate) = 0;
};

}  // namespace zv

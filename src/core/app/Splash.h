#pragma once
// The splash window shown while the tab window is being filled. It goes away when the
// splash-close notification is posted: after the initial tabs are open, or by the exit window.
#include "core/platform/Windows.h"

namespace zv {

inline constexpr const char* kSplashScreenCloseNotification = "kSplashScreenCloseNotification";

class SplashController {
  public:
    explicit SplashController(WindowSystem& windows) : windows_(windows) {}

    // Shows the window with its "loading" and "all rights" texts and a running progress bar.
    void showWindow();
    // The answer to kSplashScreenCloseNotification; does nothing when no splash is shown.
    void closeSplash();
    bool isShown() const { return shown_; }

  private:
    WindowSystem& windows_;
    bool shown_ = false;
};

}  // namespace zv

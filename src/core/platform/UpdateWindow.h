#pragma once
// The update window: a caption, a progress bar fed by the download and a rights line, shown
// while a new version is fetched. Real: src/platform/gtk/GtkUpdateWindow.h. Tests: the fake in
// tests/support/FakeUpdateWindows.h.
#include <memory>
#include <string>

namespace zv {

class UpdateWindow {
  public:
    virtual ~UpdateWindow() = default;
    // Progress on the 0 to 100 scale.
    virtual void setProgress(double percent) = 0;
    // Closes the window; later calls do nothing.
    virtual void close() = 0;
};

class UpdateWindows {
  public:
    virtual ~UpdateWindows() = default;
    // Shows a new update window in front, its progress at 0.
    virtual std::unique_ptr<UpdateWindow> open(const std::string& loadingText,
                                               const std::string& allRightsText) = 0;
};

}  // namespace zv

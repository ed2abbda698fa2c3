#pragma once
// The update window on GTK 3: an undecorated, centred window with the caption, a progress bar
// that the download feeds, and the rights line. Its title is "Zorvane update", its window role
// "zv-update".
#include "core/platform/UpdateWindow.h"

namespace zv {

class GtkUpdateWindows final : public UpdateWindows {
  public:
    std::unique_ptr<UpdateWindow> open(const std::string& loadingText,
                                       const std::string& allRightsText) override;
};

}  // namespace zv

#pragma once
// The client's named images (tab icons, menu icons, the initial screen keys) shown through the
// desktop's icon theme. Each name maps to freedesktop icon names, tried in order; a name without
// an entry is used as it is when the theme has such an icon, and anything else gets a plain
// document image, so that a tab never shows a broken icon.
#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <vector>

namespace zv {

class IconTheme {
  public:
    // Shown when nothing else fits.
    static constexpr const char* kFallbackIcon = "text-x-generic";

    // The theme icon names tried for a named image, most fitting first; empty for an unknown name.
    static const std::vector<std::string>& candidates(std::string_view imageName);

    // The icon name to show for a named image with the current theme: the first candidate the
    // theme has, else the image name itself when the theme has it, else the fallback. Without a
    // display there is no theme to ask, and the first candidate (or the fallback) is answered.
    static std::string resolve(std::string_view imageName);

    // Shows the named image in `image` at `size`.
    static void apply(GtkImage* image, std::string_view imageName,
                      GtkIconSize size = GTK_ICON_SIZE_MENU);
};

}  // namespace zv

#include "platform/gtk/AppIdentity.h"
#include "platform/gtk/Toplevels.h"

#include "core/util/Version.h"
#include "platform/linux/GObjectPtr.h"

#include <unistd.h>

#include <climits>
#include <string>

namespace zv {
namespace {

GtkApplication* gApplication = nullptr;

// The folder share/icons beside the executable's bin/ folder, or "" when it cannot be told.
std::string iconsBesideExecutable() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    path[n] = '\0';
    GCharPtr bin(g_path_get_dirname(path));
    GCharPtr prefix(g_path_get_dirname(bin.get()));
    GCharPtr icons(g_build_filename(prefix.get(), "share", "icons", nullptr));
    return icons.get();
}

}  // namespace

void installApplicationIdentity(GtkApplication* app) {
    gApplication = app;
    const std::string icons = iconsBesideExecutable();
    if (!icons.empty() && g_file_test(icons.c_str(), G_FILE_TEST_IS_DIR))
        gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icons.c_str());
    gtk_window_set_default_icon_name(kApplicationId);
}

void joinApplication(GtkWindow* window) {
    if (gApplication && window && !gtk_window_get_application(window))
        gtk_window_set_application(window, gApplication);
}

void presentMainWindow() {
    GtkWindow* best = largestToplevel();
    if (best) {
        gtk_window_deiconify(best);
        gtk_window_present(best);
    }
}

}  // namespace zv

#include "platform/gtk/Toplevels.h"

namespace zv {

GtkWindow* largestToplevel(GtkWindow* except, bool preferActive) {
    GtkWindow* best = nullptr;
    int bestArea = -1;
    GList* all = gtk_window_list_toplevels();
    for (GList* it = all; it; it = it->next) {
        auto* w = GTK_WINDOW(it->data);
        if (w == except || !gtk_widget_get_visible(GTK_WIDGET(w)) ||
            gtk_window_get_window_type(w) != GTK_WINDOW_TOPLEVEL)
            continue;
        if (preferActive && gtk_window_is_active(w)) {
            best = w;
            break;
        }
        int width = 0, height = 0;
        gtk_window_get_size(w, &width, &height);
        if (width * height > bestArea) {
            bestArea = width * height;
            best = w;
        }
    }
    g_list_free(all);
    return best;
}

GdkRectangle monitorGeometryFor(GtkWindow* window) {
    GdkRectangle geometry{0, 0, 1024, 768};
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (!display)
        return geometry;
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window))) {
        monitor = gdk_display_get_monitor_at_window(display, gdkWindow);
    }
    if (!monitor)
        monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor)
        gdk_monitor_get_geometry(monitor, &geometry);
    return geometry;
}

}  // namespace zv

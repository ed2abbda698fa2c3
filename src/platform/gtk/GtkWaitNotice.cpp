#include "platform/gtk/GtkWaitNotice.h"
#include "platform/gtk/Toplevels.h"

namespace zv {
namespace {

void flush() {
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_flush(display);
}

// The window that waits: the one that has the focus, else the largest visible one.
GtkWindow* waitingWindow() {
    return largestToplevel(nullptr, true);
}

}  // namespace

GtkWaitNotice::~GtkWaitNotice() {
    waitEnds();
}

void GtkWaitNotice::waitBegins() {
    waitEnds();  // a wait inside a wait shows one notice
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return;
    GdkCursor* cursor = gdk_cursor_new_from_name(display, "wait");
    GList* all = gtk_window_list_toplevels();
    for (GList* it = all; it; it = it->next) {
        GtkWidget* w = GTK_WIDGET(it->data);
        GdkWindow* gdk = gtk_widget_get_window(w);
        if (!gdk || !gtk_widget_get_visible(w))
            continue;
        gdk_window_set_cursor(gdk, cursor);
        busy_.push_back(GDK_WINDOW(g_object_ref(gdk)));
    }
    g_list_free(all);
    if (cursor)
        g_object_unref(cursor);
    flush();
}

void GtkWaitNotice::waitIsLong() {
    GtkWindow* w = waitingWindow();
    if (!w)
        return;
    const gchar* title = gtk_window_get_title(w);
    const std::string old = title ? title : "";
    titled_.push_back({GTK_WINDOW(g_object_ref(w)), old});
    gtk_window_set_title(w, (old + kWaitingSuffix).c_str());
    flush();
}

void GtkWaitNotice::waitEnds() {
    for (GdkWindow* gdk : busy_) {
        if (!gdk_window_is_destroyed(gdk))
            gdk_window_set_cursor(gdk, nullptr);
        g_object_unref(gdk);
    }
    busy_.clear();
    for (const Titled& t : titled_) {
        // Only a title the wait itself changed goes back: the page may have set a new one.
        const gchar* now = gtk_window_get_title(t.window);
        if (now && std::string(now) == t.title + kWaitingSuffix)
            gtk_window_set_title(t.window, t.title.c_str());
        g_object_unref(t.window);
    }
    titled_.clear();
    flush();
}

}  // namespace zv

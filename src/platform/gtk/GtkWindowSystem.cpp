/*
 * Creates document windows and web views for the caller to own, and reports on monitors and open
 * windows by asking GTK afresh at each call. The state it keeps is the splash window and the timer
 * that animates it: showSplash() sets up both, and closeSplash() takes them down, timer first.
 */
#include "platform/gtk/GtkWindowSystem.h"

#include "platform/gtk/GtkWebView.h"
#include "platform/gtk/GtkWindowImpl.h"

namespace zv {

// GTK's own list would keep the splash window alive after this object, with its timer still
// running, so both are ended here.
GtkWindowSystem::~GtkWindowSystem() {
    closeSplash();
}

// The view is built first and handed over, so destroying the returned window also destroys its
// view.
std::unique_ptr<Window> GtkWindowSystem::createDocumentWindow(const WebViewConfig& config) {
    return std::make_unique<GtkWindowImpl>(std::make_unique<GtkWebViewImpl>(config));
}

std::unique_ptr<WebView> GtkWindowSystem::createWebView(const WebViewConfig& config) {
    return std::make_unique<GtkWebViewImpl>(config);
}

std::vector<Rect> GtkWindowSystem::screenFrames() const {
    std::vector<Rect> frames;
    GdkDisplay* display = gdk_display_get_default();
    if (display) {
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        const int n = gdk_display_get_n_monitors(display);
        auto add = [&frames](GdkMonitor* m) {
            GdkRectangle g;
            gdk_monitor_get_geometry(m, &g);
            frames.push_back(Rect{static_cast<double>(g.x), static_cast<double>(g.y),
                                  static_cast<double>(g.width), static_cast<double>(g.height)});
        };
        // The primary monitor first (monitor 0 when none is marked primary), then the others.
        if (!primary && n > 0)
            primary = gdk_display_get_monitor(display, 0);
        if (primary)
            add(primary);
        // The primary was added above, so it is skipped here. With monitors 0, 1 and 2 and 1 as
        // primary, the result is ordered 1, 0, 2.
        for (int i = 0; i < n; ++i) {
            GdkMonitor* m = gdk_display_get_monitor(display, i);
            if (m && m != primary)
                add(m);
        }
    }
    // Callers can rely on at least one frame, even without a display or a monitor.
    if (frames.empty())
        frames.push_back(Rect{0, 0, 1024, 768});
    return frames;
}

double GtkWindowSystem::menuBarHeight() const {
    // The application's menu bar lives inside its own windows; no desktop bar is reported.
    return 0;
}

std::vector<std::string> GtkWindowSystem::windowTitles() const {
    std::vector<std::string> titles;
    // The list is the caller's to free, but the windows in it are not, so g_list_free releases the
    // nodes alone. Nothing in the loop may destroy a window, as no references are taken.
    GList* list = gtk_window_list_toplevels();
    for (GList* l = list; l; l = l->next) {
        GtkWindow* w = GTK_WINDOW(l->data);
        // The application's own windows: not menus and tooltips, not the splash, not the
        // transient message dialogs, and only those on screen.
        if (gtk_window_get_window_type(w) != GTK_WINDOW_TOPLEVEL)
            continue;
        // The splash is itself of the toplevel type, so the test above does not filter it out.
        if (w == splash_.get() || GTK_IS_DIALOG(w))
            continue;
        if (!gtk_widget_get_visible(GTK_WIDGET(w)))
            continue;
        const char* t = gtk_window_get_title(w);
        // A window without a title still yields an entry, an empty string.
        titles.emplace_back(t ? t : "");
    }
    g_list_free(list);
    return titles;
}

void GtkWindowSystem::showSplash(const std::string& loadingText, const std::string& rightsText) {
    // A splash already up is only brought forward; it keeps its first texts, and the new ones are
    // ignored.
    if (splash_) {
        gtk_window_present(splash_.get());
        return;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    splash_ = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(window));
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_default_size(GTK_WINDOW(window), 360, 120);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 24);
    GtkWidget* loading = gtk_label_new(loadingText.c_str());
    GtkWidget* progress = gtk_progress_bar_new();
    GtkWidget* rights = gtk_label_new(rightsText.c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(rights), "dim-label");
    gtk_box_pack_start(GTK_BOX(box), loading, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), progress, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), rights, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);

    // The progress is not measurable, so the bar pulses until the splash goes away.
    pulseTimer_ = g_timeout_add(
        100,
        +[](gpointer bar) -> gboolean {
            gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
            return G_SOURCE_CONTINUE;
        },
        progress);
    gtk_widget_show_all(window);
}

void GtkWindowSystem::closeSplash() {
    // The timer holds a bare pointer to the progress bar, so it must stop before the window and
    // the bar are destroyed. Clearing both fields makes a second call do nothing and lets
    // showSplash() build a new splash.
    if (pulseTimer_) {
        g_source_remove(pulseTimer_);
        pulseTimer_ = 0;
    }
    if (splash_) {
        gtk_widget_destroy(GTK_WIDGET(splash_.get()));
        splash_.reset();
    }
}

}  // namespace zv

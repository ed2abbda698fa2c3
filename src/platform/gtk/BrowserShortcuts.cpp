#include "platform/gtk/BrowserShortcuts.h"

#include "core/util/Log.h"
#include "platform/linux/CallbackGuard.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

WebKitWebView* findWebView(GtkWidget* widget) {
    if (!widget)
        return nullptr;
    if (WEBKIT_IS_WEB_VIEW(widget))
        return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    WebKitWebView* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* it = children; it && !found; it = it->next)
        found = findWebView(GTK_WIDGET(it->data));
    g_list_free(children);
    return found;
}

bool isKey(const GdkEventKey* e, std::initializer_list<guint> keys) {
    return std::find(keys.begin(), keys.end(), e->keyval) != keys.end();
}

}  // namespace

BrowserShortcuts::BrowserShortcuts(GtkWindow* window, GtkOverlay* overlay, GtkNotebook* notebook,
                                   std::function<bool()> fullScreenAllowed)
    : window_(window), notebook_(notebook), fullScreenAllowed_(std::move(fullScreenAllowed)) {
    findBar_ = gtk_frame_new(nullptr);
    gtk_widget_set_halign(findBar_, GTK_ALIGN_END);
    gtk_widget_set_valign(findBar_, GTK_ALIGN_START);
    gtk_widget_set_margin_top(findBar_, 6);
    gtk_widget_set_margin_end(findBar_, 16);
    gtk_widget_set_no_show_all(findBar_, TRUE);
    findEntry_ = gtk_search_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(findEntry_), 28);
    gtk_entry_set_placeholder_text(GTK_ENTRY(findEntry_), "Find in page");
    gtk_widget_set_name(findEntry_, "zv-find");
    gtk_container_add(GTK_CONTAINER(findBar_), findEntry_);
    gtk_widget_show(findEntry_);
    gtk_overlay_add_overlay(overlay, findBar_);
    changed_ = SignalConnection(findEntry_, g_signal_connect(findEntry_, "search-changed",
                                                             G_CALLBACK(onSearchChanged), this));
    entryKey_ = SignalConnection(
        findEntry_, g_signal_connect(findEntry_, "key-press-event", G_CALLBACK(onEntryKey), this));
}

BrowserShortcuts::~BrowserShortcuts() {
    changed_.disconnect();
    entryKey_.disconnect();
    found_.disconnect();
    notFound_.disconnect();
}

bool BrowserShortcuts::isStandardKey(guint key, bool shift) {
    const guint k = gdk_keyval_to_lower(key);
    if (shift)
        return k == GDK_KEY_plus;  // Ctrl+Shift+plus zooms in on keyboards where + needs Shift
    return k == GDK_KEY_f || k == GDK_KEY_r || k == GDK_KEY_w || k == GDK_KEY_q || k == GDK_KEY_0 ||
           k == GDK_KEY_plus || k == GDK_KEY_equal || k == GDK_KEY_minus;
}

WebKitWebView* BrowserShortcuts::activeView() const {
    const int page = gtk_notebook_get_current_page(notebook_);
    return page < 0 ? nullptr : findWebView(gtk_notebook_get_nth_page(notebook_, page));
}

bool BrowserShortcuts::keyPress(const GdkEventKey* e) {
    const auto mods =
        static_cast<GdkModifierType>(e->state & gtk_accelerator_get_default_mod_mask());
    const bool ctrl = mods == GDK_CONTROL_MASK;
    const bool ctrlShift = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    const bool alt = mods == GDK_MOD1_MASK;
    const bool none = mods == 0;

    if ((ctrl || ctrlShift) && isKey(e, {GDK_KEY_plus, GDK_KEY_equal, GDK_KEY_KP_Add})) {
        zoom(1);
    } else if (ctrl && isKey(e, {GDK_KEY_minus, GDK_KEY_KP_Subtract, GDK_KEY_underscore})) {
        zoom(-1);
    } else if (ctrl && isKey(e, {GDK_KEY_0, GDK_KEY_KP_0})) {
        zoom(0);
    } else if ((none && e->keyval == GDK_KEY_F5) || (ctrl && isKey(e, {GDK_KEY_r, GDK_KEY_R}))) {
        if (WebKitWebView* v = activeView()) {
            log("shortcut: reload");
            webkit_web_view_reload(v);
        }
    } else if (alt && isKey(e, {GDK_KEY_Left, GDK_KEY_Right})) {
        WebKitWebView* v = activeView();
        const bool back = e->keyval == GDK_KEY_Left;
        if (v && back && webkit_web_view_can_go_back(v))
            webkit_web_view_go_back(v);
        else if (v && !back && webkit_web_view_can_go_forward(v))
            webkit_web_view_go_forward(v);
        log("shortcut: {}", back ? "back" : "forward");
    } else if ((ctrl && isKey(e, {GDK_KEY_Tab, GDK_KEY_Page_Down})) ||
               (ctrlShift && isKey(e, {GDK_KEY_ISO_Left_Tab, GDK_KEY_Tab})) ||
               (ctrl && e->keyval == GDK_KEY_Page_Up)) {
        const int n = gtk_notebook_get_n_pages(notebook_);
        if (n > 1) {
            const bool previous = ctrlShift || e->keyval == GDK_KEY_Page_Up;
            const int current = gtk_notebook_get_current_page(notebook_);
            const int next = (current + (previous ? n - 1 : 1)) % n;
            gtk_notebook_set_current_page(notebook_, next);
            log("shortcut: tab {}", next);
        }
    } else if (ctrl && isKey(e, {GDK_KEY_f, GDK_KEY_F})) {
        openFind();
    } else if (none && e->keyval == GDK_KEY_Escape && gtk_widget_get_visible(findBar_)) {
        closeFind();
    } else if (none && e->keyval == GDK_KEY_F11) {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
        const bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
        if (full) {
            gtk_window_unfullscreen(window_);
        } else if (!fullScreenAllowed_ || fullScreenAllowed_()) {
            gtk_window_fullscreen(window_);
        }
        log("shortcut: full screen {}", full ? "off" : "on");
    } else {
        return false;
    }
    return true;
}

void BrowserShortcuts::zoom(double direction) {
    WebKitWebView* v = activeView();
    if (!v)
        return;
    double level = webkit_web_view_get_zoom_level(v);
    if (direction == 0)
        level = 1.0;
    else
        level =
            std::clamp(std::round((level + direction * kZoomStep) * 10) / 10, kZoomMin, kZoomMax);
    webkit_web_view_set_zoom_level(v, level);
    log("shortcut: zoom {}%", static_cast<int>(std::lround(level * 100)));
}

void BrowserShortcuts::openFind() {
    WebKitWebView* v = activeView();
    if (!v)
        return;
    WebKitFindController* controller = webkit_web_view_get_find_controller(v);
    if (finding_.get() != controller) {
        found_.disconnect();
        notFound_.disconnect();
        finding_ = GObjectPtr<WebKitFindController>::ref(controller);
        found_ = SignalConnection(
            controller, g_signal_connect(controller, "found-text", G_CALLBACK(onFound), this));
        notFound_ = SignalConnection(controller, g_signal_connect(controller, "failed-to-find-text",
                                                                  G_CALLBACK(onNotFound), this));
    }
    gtk_widget_show(findBar_);
    gtk_widget_grab_focus(findEntry_);
    gtk_editable_select_region(GTK_EDITABLE(findEntry_), 0, -1);
}

void BrowserShortcuts::closeFind() {
    if (finding_)
        webkit_find_controller_search_finish(finding_.get());
    gtk_widget_hide(findBar_);
    if (WebKitWebView* v = activeView())
        gtk_widget_grab_focus(GTK_WIDGET(v));
}

void BrowserShortcuts::search() {
    if (!finding_)
        return;
    const gchar* text = gtk_entry_get_text(GTK_ENTRY(findEntry_));
    if (!text || !*text) {
        webkit_find_controller_search_finish(finding_.get());
        return;
    }
    webkit_find_controller_search(
        finding_.get(), text,
        WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND, G_MAXUINT);
}

void BrowserShortcuts::findNext(bool backwards) {
    if (!finding_)
        return;
    if (backwards)
        webkit_find_controller_search_previous(finding_.get());
    else
        webkit_find_controller_search_next(finding_.get());
}

void BrowserShortcuts::onSearchChanged(GtkSearchEntry*, gpointer data) {
    guarded("find", [&] { static_cast<BrowserShortcuts*>(data)->search(); });
}

gboolean BrowserShortcuts::onEntryKey(GtkWidget*, GdkEventKey* e, gpointer data) {
    auto* self = static_cast<BrowserShortcuts*>(data);
    bool handled = false;
    guarded("find key", [&] {
        if (e->keyval == GDK_KEY_Escape) {
            self->closeFind();
            handled = true;
        } else if (e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter) {
            self->findNext((e->state & GDK_SHIFT_MASK) != 0);
            handled = true;
        }
    });
    return handled;
}

void BrowserShortcuts::onFound(WebKitFindController*, guint matches, gpointer data) {
    auto* self = static_cast<BrowserShortcuts*>(data);
    gtk_style_context_remove_class(gtk_widget_get_style_context(self->findEntry_), "error");
    log("find in page: {} matches", matches);
}

void BrowserShortcuts::onNotFound(WebKitFindController*, gpointer data) {
    auto* self = static_cast<BrowserShortcuts*>(data);
    gtk_style_context_add_class(gtk_widget_get_style_context(self->findEntry_), "error");
    log("find in page: no match");
}

}  // namespace zv

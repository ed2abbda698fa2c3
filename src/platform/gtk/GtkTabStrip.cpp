#include "platform/gtk/GtkTabStrip.h"
#include "platform/gtk/AppIdentity.h"
#include "platform/gtk/BrowserShortcuts.h"
#include "platform/gtk/Toplevels.h"

#include "core/util/Log.h"
#include "platform/gtk/IconTheme.h"
#include "platform/linux/CallbackGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace zv {
namespace {

// A page's tab data lives on the page widget (the web view's widget), so it travels with the
// page when a tab is torn off into another window. The notebook knows its strip the same way.
constexpr const char* kTabDataKey = "zv-tab-data";
// The constructor sets this key on the notebook and the destructor clears it, so a close button
// whose page has moved finds the strip that holds it now, and finds null once that strip is gone.
constexpr const char* kStripKey = "zv-tab-strip";
// A scrollable notebook gives each tab its minimum width, so a label asks for its title's width
// up to this many characters and is shortened with an ellipsis beyond.
constexpr int kMaxTitleChars = 24;

int px(double v) {
    return static_cast<int>(std::lround(v));
}

// Titles come from pages; GTK takes only valid UTF-8.
std::string validText(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    GCharPtr fixed(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return std::string(fixed.view());
}

}  // namespace

struct GtkTabStrip::TabData {
    WebView* view = nullptr;
    GtkImage* icon = nullptr;   // inside the tab label, which the notebook owns
    GtkLabel* label = nullptr;  // likewise
    std::string iconName;
    bool alwaysShow = false;
    std::optional<double> progress;  // the tab's progress bar: shown with this fraction, or hidden
    std::string progressText;        // the words over the bar
    std::function<void()> progressCancel;  // what the card's Cancel button does, when shown
};

// ---- The tab window as a Window

class GtkTabStrip::TabWindow final : public Window {
  public:
    explicit TabWindow(GtkTabStrip& strip) : strip_(strip) {
        GtkWindow* w = strip_.window_.get();
        gtk_window_set_default_size(w, px(frame_.width), px(frame_.height));
        configure_ = SignalConnection(
            w, g_signal_connect(w, "configure-event", G_CALLBACK(onConfigure), this));
        windowState_ = SignalConnection(
            w, g_signal_connect(w, "window-state-event", G_CALLBACK(onWindowState), this));
    }
    ~TabWindow() override { disconnect(); }
    TabWindow(const TabWindow&) = delete;
    TabWindow& operator=(const TabWindow&) = delete;

    // The strip calls this before it destroys the GTK window, as both handlers hold a raw pointer
    // to this object; the destructor then calls it a second time.
    void disconnect() {
        configure_.disconnect();
        windowState_.disconnect();
    }

    // The tab window's close hooks are the strip delegate's.
    void setDelegate(WindowDelegate* /*delegate*/) override {}

    void setFrame(const Rect& frame, bool /*animate*/) override {
        if (gone())
            return;
        frame_ = frame;
        if (frame.width < 1 || frame.height < 1)
            return;
        GtkWindow* w = strip_.window_.get();
        gtk_window_move(w, px(frame.x), px(frame.y));
        gtk_window_resize(w, px(frame.width), px(frame.height));
        gtk_window_set_default_size(w, px(frame.width), px(frame.height));
    }
    Rect frame() const override { return frame_; }

    void setTitle(const std::string& title) override {
        if (!gone())
            gtk_window_set_title(strip_.window_.get(), validText(title).c_str());
    }
    std::string title() const override {
        if (gone())
            return "";
        const char* t = gtk_window_get_title(strip_.window_.get());
        return t ? t : "";
    }

    void setStyle(unsigned styleMask) override {
        if (gone())
            return;
        GtkWindow* w = strip_.window_.get();
        gtk_window_set_decorated(w, (styleMask & kStyleTitled) != 0);
        gtk_window_set_deletable(w, (styleMask & kStyleClosable) != 0);
        gtk_window_set_resizable(w, (styleMask & kStyleResizable) != 0);
    }
    void setTransparentTitlebar(bool /*transparent*/) override {
        // The window manager draws the title bar; there is no transparent form to ask for.
    }
    void setFullScreenAllowed(bool allowed) override {
        fullScreenAllowed_ = allowed;
        if (!allowed && !gone())
            gtk_window_unfullscreen(strip_.window_.get());
    }
    void setZoomButtonEnabled(bool enabled) override { zoomEnabled_ = enabled; }
    bool isZoomed() const override {
        return !gone() && gtk_window_is_maximized(strip_.window_.get());
    }

    void center() override {
        if (gone())
            return;
        const GdkRectangle m = monitorGeometryFor(strip_.window_.get());
        Rect f = frame_;
        f.x = m.x + std::floor((m.width - f.width) / 2);
        f.y = m.y + std::floor((m.height - f.height) / 2);
        setFrame(f, false);
    }
    void miniaturize() override {
        if (!gone())
            gtk_window_iconify(strip_.window_.get());
    }
    void deminiaturize() override {
        if (gone())
            return;
        gtk_window_deiconify(strip_.window_.get());
        if (gtk_widget_get_visible(GTK_WIDGET(strip_.window_.get())))
            gtk_window_present(strip_.window_.get());
    }
    void orderOut() override {
        if (!gone())
            gtk_widget_hide(GTK_WIDGET(strip_.window_.get()));
    }
    void makeKeyAndOrderFront() override {
        if (gone())
            return;
        gtk_widget_show(GTK_WIDGET(strip_.window_.get()));
        gtk_window_present(strip_.window_.get());
    }
    void close() override { strip_.closeWindow(); }
    bool isVisible() const override {
        return !gone() && gtk_widget_get_visible(GTK_WIDGET(strip_.window_.get()));
    }
    WebView& webView() override {
        WebView* v = strip_.view(strip_.activeIndex());
        if (!v)
            throw std::out_of_range("the tab window has no active tab");
        return *v;
    }

  private:
    bool gone() const { return strip_.closed_; }

    static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
        auto* self = static_cast<TabWindow*>(data);
        int x = event->x, y = event->y;
        // gtk_window_get_position gives the coordinates that gtk_window_move would need to keep
        // the window where it is. The event's own x and y may differ from these by the window
        // decorations, and a frame read and set again would then drift.
        gtk_window_get_position(self->strip_.window_.get(), &x, &y);
        self->frame_ = Rect{static_cast<double>(x), static_cast<double>(y),
                            static_cast<double>(event->width), static_cast<double>(event->height)};
        return FALSE;
    }
    static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
        auto* self = static_cast<TabWindow*>(data);
        // Requests of the window manager that the window does not allow are turned back.
        GtkWindow* w = self->strip_.window_.get();
        // Both masks are tested so that only entering the state is answered. The unfullscreen call
        // causes another event with the changed bit set but the new state clear, which falls
        // through here and so cannot loop.
        if (!self->fullScreenAllowed_ && (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) &&
            (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN)) {
            gtk_window_unfullscreen(w);
        }
        if (!self->zoomEnabled_ && (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) &&
            (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED)) {
            gtk_window_unmaximize(w);
        }
        return FALSE;
    }

    GtkTabStrip& strip_;
    Rect frame_{0, 0, 1400, 950};
    bool fullScreenAllowed_ = true;
    bool zoomEnabled_ = true;
    SignalConnection configure_, windowState_;
};

// ---- Construction

GtkTabStrip::GtkTabStrip(TabStripDelegate& delegate) : delegate_(delegate) {
    // GTK keeps toplevels in its own list; this object takes a reference of its own.
    window_ = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    joinApplication(window_.get());
    gtk_window_set_title(window_.get(), "Zorvane");
    gtk_window_set_role(window_.get(), kRole);
    notebook_ = GObjectPtr<GtkNotebook>::refSink(GTK_NOTEBOOK(gtk_notebook_new()));
    GtkNotebook* nb = notebook_.get();
    gtk_notebook_set_scrollable(nb, TRUE);
    gtk_notebook_set_show_border(nb, FALSE);
    gtk_notebook_popup_enable(nb);
    // A group of its own: a dragged tab can be reordered here or torn off into a new window,
    // but never dropped into another tab window behind its controllers' backs.
    groupName_ = "zv-tabs-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    gtk_notebook_set_group_name(nb, groupName_.c_str());
    g_object_set_data(G_OBJECT(nb), kStripKey, this);
    // The pages sit in an overlay whose second layer is the progress card of the active tab,
    // centred over the page at half its width: what is moving, the bar, and Cancel.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(nb));
    progressCard_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_style_context_add_class(gtk_widget_get_style_context(progressCard_), "app-notification");
    gtk_widget_set_halign(progressCard_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(progressCard_, GTK_ALIGN_CENTER);
    gtk_widget_set_no_show_all(progressCard_, TRUE);
    progressLabel_ = gtk_label_new("");
    gtk_label_set_ellipsize(GTK_LABEL(progressLabel_), PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_set_no_show_all(progressLabel_, TRUE);
    gtk_box_pack_start(GTK_BOX(progressCard_), progressLabel_, FALSE, FALSE, 0);
    progressBar_ = gtk_progress_bar_new();
    gtk_widget_show(progressBar_);
    gtk_box_pack_start(GTK_BOX(progressCard_), progressBar_, FALSE, FALSE, 0);
    progressCancel_ = gtk_button_new_with_mnemonic("_Cancel");
    gtk_widget_set_halign(progressCancel_, GTK_ALIGN_END);
    gtk_widget_set_no_show_all(progressCancel_, TRUE);
    g_signal_connect(progressCancel_, "clicked", G_CALLBACK(onProgressCancel), this);
    gtk_box_pack_start(GTK_BOX(progressCard_), progressCancel_, FALSE, FALSE, 0);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), progressCard_);
    gtk_container_add(GTK_CONTAINER(window_.get()), overlay);
    gtk_widget_show(GTK_WIDGET(nb));
    gtk_widget_show(overlay);
    overlaySize_ = SignalConnection(
        overlay,
        g_signal_connect(overlay, "size-allocate", G_CALLBACK(onOverlaySizeAllocate), this));
    windowPart_ = std::make_unique<TabWindow>(*this);
    // The window's own rules undo a full screen it does not allow.
    shortcuts_ = std::make_unique<BrowserShortcuts>(window_.get(), GTK_OVERLAY(overlay), nb,
                                                    std::function<bool()>{});

    switchPage_ = SignalConnection(
        nb, g_signal_connect_after(nb, "switch-page", G_CALLBACK(onSwitchPage), this));
    pageReordered_ = SignalConnection(
        nb, g_signal_connect(nb, "page-reordered", G_CALLBACK(onPageReordered), this));
    pageAdded_ =
        SignalConnection(nb, g_signal_connect(nb, "page-added", G_CALLBACK(onPageAdded), this));
    pageRemoved_ =
        SignalConnection(nb, g_signal_connect(nb, "page-removed", G_CALLBACK(onPageRemoved), this));
    createWindow_ = SignalConnection(
        nb, g_signal_connect(nb, "create-window", G_CALLBACK(onCreateWindow), this));
    deleteEvent_ = SignalConnection(
        window_.get(),
        g_signal_connect(window_.get(), "delete-event", G_CALLBACK(onDeleteEvent), this));
    // Ctrl+W closes the active tab, as in every tabbed window; before the page sees the key.
    keyPress_ = SignalConnection(window_.get(), g_signal_connect(window_.get(), "key-press-event",
                                                                 G_CALLBACK(onKeyPress), this));
}

GtkTabStrip::~GtkTabStrip() {
    // Must come first: taking pages out makes GTK emit page-removed and switch-page, which would
    // otherwise call into the delegate from a half-destroyed strip.
    disconnectAll();
    if (!closed_) {
        // The views belong to their tabs' controllers: take them out before the window goes, so
        // that destroying the window does not destroy them.
        GtkNotebook* nb = notebook_.get();
        while (gtk_notebook_get_n_pages(nb) > 0) {
            GtkWidget* p = gtk_notebook_get_nth_page(nb, -1);
            // The notebook drops its reference on removal; this one keeps the widget alive until
            // its tab data has been cleared.
            g_object_ref(p);
            gtk_notebook_remove_page(nb, -1);
            g_object_set_data(G_OBJECT(p), kTabDataKey, nullptr);
            g_object_unref(p);
        }
        closed_ = true;
        gtk_widget_destroy(GTK_WIDGET(window_.get()));
    }
    g_object_set_data(G_OBJECT(notebook_.get()), kStripKey, nullptr);
}

void GtkTabStrip::disconnectAll() {
    shortcuts_.reset();  // before the find bar inside the window goes
    switchPage_.disconnect();
    pageReordered_.disconnect();
    pageAdded_.disconnect();
    pageRemoved_.disconnect();
    createWindow_.disconnect();
    deleteEvent_.disconnect();
    keyPress_.disconnect();
    overlaySize_.disconnect();
    if (windowPart_)
        windowPart_->disconnect();
}

// ---- Pages

GtkWidget* GtkTabStrip::page(int index) const {
    if (closed_ || index < 0)
        return nullptr;
    return gtk_notebook_get_nth_page(notebook_.get(), index);
}

// Passes null through, so callers can chain data(page(i)) and test once for a bad index, a closed
// window and a page without tab data.
GtkTabStrip::TabData* GtkTabStrip::data(GtkWidget* p) {
    return p ? static_cast<TabData*>(g_object_get_data(G_OBJECT(p), kTabDataKey)) : nullptr;
}

void GtkTabStrip::preparePage(GtkWidget* p) {
    gtk_notebook_set_tab_reorderable(notebook_.get(), p, TRUE);
    gtk_notebook_set_tab_detachable(notebook_.get(), p, tearingAllowed_);
}

void GtkTabStrip::refreshOrder() {
    order_.clear();
    if (closed_)
        return;
    const int n = gtk_notebook_get_n_pages(notebook_.get());
    for (int i = 0; i < n; ++i) order_.push_back(gtk_notebook_get_nth_page(notebook_.get(), i));
}

void GtkTabStrip::updateTabsVisible() {
    if (closed_)
        return;
    bool show = order_.size() > 1;
    for (GtkWidget* p : order_) {
        if (const TabData* d = data(p); d && d->alwaysShow)
            show = true;
    }
    gtk_notebook_set_show_tabs(notebook_.get(), show);
}

int GtkTabStrip::addTab(WebView& v, bool foreground, bool alwaysShow) {
    if (closed_) {
        log("tab window already closed: tab not added");
        return -1;
    }
    auto* gtkView = dynamic_cast<GtkWebViewImpl*>(&v);
    GtkWidget* child = gtkView ? gtkView->widget() : nullptr;
    if (!child || gtk_widget_get_parent(child)) {
        log("tab window: view cannot be shown in a tab");
        return -1;
    }

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    GtkWidget* icon = gtk_image_new();
    GtkWidget* label = gtk_label_new("");
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(label), kMaxTitleChars);
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_widget_set_focus_on_click(close, FALSE);
    gtk_widget_set_tooltip_text(close, "Close tab");
    gtk_box_pack_start(GTK_BOX(box), icon, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), close, FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    // The handler goes with the page widget: it finds the page's notebook at click time, which
    // after a tear-off is another window's.
    g_signal_connect_object(close, "clicked", G_CALLBACK(onCloseClicked), child,
                            static_cast<GConnectFlags>(0));

    auto* d = new TabData{&v, GTK_IMAGE(icon), GTK_LABEL(label), "", alwaysShow, std::nullopt};
    g_object_set_data_full(G_OBJECT(child), kTabDataKey, d,
                           [](gpointer p) { delete static_cast<TabData*>(p); });
    IconTheme::apply(d->icon, d->iconName);
    gtk_widget_show(child);  // the notebook shows only visible pages

    std::weak_ptr<int> alive = life_;
    const int index = gtk_notebook_append_page(notebook_.get(), child, box);
    if (alive.expired())
        return -1;
    if (index < 0) {
        g_object_set_data(G_OBJECT(child), kTabDataKey, nullptr);
        log("tab window: the tab could not be added");
        return -1;
    }
    if (foreground && gtk_notebook_get_current_page(notebook_.get()) != index) {
        gtk_notebook_set_current_page(notebook_.get(), index);
        if (alive.expired())
            return -1;
    }
    return closed_ ? -1 : gtk_notebook_page_num(notebook_.get(), child);
}

int GtkTabStrip::count() const {
    return closed_ ? 0 : gtk_notebook_get_n_pages(notebook_.get());
}

int GtkTabStrip::activeIndex() const {
    return closed_ ? -1 : gtk_notebook_get_current_page(notebook_.get());
}

WebView* GtkTabStrip::view(int index) const {
    const TabData* d = data(page(index));
    return d ? d->view : nullptr;
}

int GtkTabStrip::indexOf(const WebView& v) const {
    const int n = count();
    for (int i = 0; i < n; ++i) {
        if (view(i) == &v)
            return i;
    }
    return -1;
}

void GtkTabStrip::select(int index) {
    if (!page(index))
        return;
    gtk_notebook_set_current_page(notebook_.get(), index);
}

void GtkTabStrip::selectLast() {
    select(count() - 1);
}

void GtkTabStrip::moveSelectedRight() {
    const int current = activeIndex();
    if (current < 0 || current + 1 >= count())
        return;
    programMove_ = true;
    gtk_notebook_reorder_child(notebook_.get(), page(current), current + 1);
    programMove_ = false;
    refreshOrder();
}

bool GtkTabStrip::removeWithHooks(GtkWidget* p) {
    std::weak_ptr<int> alive = life_;
    int index = gtk_notebook_page_num(notebook_.get(), p);
    guarded("tabWillClose", [&] { delegate_.tabWillClose(*this, index); });
    if (alive.expired())
        return false;
    if (closed_)
        return true;
    index = gtk_notebook_page_num(notebook_.get(), p);
    if (index < 0)
        return true;  // the delegate took it out already
    const TabData* d = data(p);
    WebView* v = d ? d->view : nullptr;
    g_object_ref(p);
    ++suppressSwitch_;
    gtk_notebook_remove_page(notebook_.get(), index);
    --suppressSwitch_;
    g_object_set_data(G_OBJECT(p), kTabDataKey, nullptr);
    g_object_unref(p);
    if (v)
        guarded("tabClosed", [&] { delegate_.tabClosed(*this, *v); });
    return !alive.expired();
}

bool GtkTabStrip::closeTab(int index) {
    GtkWidget* p = page(index);
    if (!p)
        return false;
    std::weak_ptr<int> alive = life_;
    bool mayClose = false;
    guarded("shouldCloseTab", [&] { mayClose = delegate_.shouldCloseTab(*this, index); });
    if (alive.expired() || closed_ || !mayClose)
        return false;
    // The delegate may have selected or rearranged tabs while it decided.
    index = gtk_notebook_page_num(notebook_.get(), p);
    if (index < 0)
        return false;
    const bool wasActive = index == activeIndex();
    if (!removeWithHooks(p))
        return true;
    if (closed_)
        return true;
    if (count() == 0) {
        closeWindow();
        return true;
    }
    if (wasActive) {
        // The neighbour to the right takes the closed tab's place, else the one to its left;
        // GTK's own choice during the removal was not reported.
        const int next = std::min(index, count() - 1);
        ++suppressSwitch_;
        gtk_notebook_set_current_page(notebook_.get(), next);
        --suppressSwitch_;
        guarded("tabActivated", [&] { delegate_.tabActivated(*this, next); });
    }
    return true;
}

bool GtkTabStrip::closeActive() {
    return closeTab(activeIndex());
}

void GtkTabStrip::closeWindow() {
    if (closed_)
        return;
    std::weak_ptr<int> alive = life_;
    // Bounded, in case a hook keeps adding tabs while the window closes.
    for (int left = count() + 16; count() > 0 && left > 0; --left) {
        if (!removeWithHooks(page(count() - 1)))
            return;
        if (closed_)
            return;
    }
    guarded("windowWillClose", [&] { delegate_.windowWillClose(*this); });
    if (alive.expired() || closed_)
        return;
    disconnectAll();
    // Anything still in the notebook leaves it without hooks; the views stay with their owners.
    GtkNotebook* nb = notebook_.get();
    while (gtk_notebook_get_n_pages(nb) > 0) {
        GtkWidget* p = gtk_notebook_get_nth_page(nb, -1);
        g_object_ref(p);
        gtk_notebook_remove_page(nb, -1);
        g_object_set_data(G_OBJECT(p), kTabDataKey, nullptr);
        g_object_unref(p);
    }
    closed_ = true;
    order_.clear();
    gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

void GtkTabStrip::setTitle(int index, const std::string& text) {
    GtkWidget* p = page(index);
    TabData* d = data(p);
    if (!d)
        return;
    const std::string title = validText(text);
    gtk_label_set_text(d->label, title.c_str());
    // A title that fits is shown whole (a character count alone undersizes wide letters); a
    // longer one gets the width of kMaxTitleChars characters and an ellipsis.
    const glong chars = g_utf8_strlen(title.c_str(), -1);
    const bool shorten = chars > kMaxTitleChars;
    gtk_label_set_ellipsize(d->label, shorten ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    gtk_label_set_width_chars(d->label, shorten ? kMaxTitleChars : -1);
    gtk_widget_set_tooltip_text(GTK_WIDGET(d->label), title.empty() ? nullptr : title.c_str());
    gtk_notebook_set_menu_label_text(notebook_.get(), p, title.c_str());
}

std::string GtkTabStrip::title(int index) const {
    const TabData* d = data(page(index));
    if (!d)
        return "";
    const char* t = gtk_label_get_text(d->label);
    return t ? t : "";
}

void GtkTabStrip::setIcon(int index, const std::string& imageName) {
    TabData* d = data(page(index));
    if (!d)
        return;
    d->iconName = imageName;
    IconTheme::apply(d->icon, imageName);
}

void GtkTabStrip::setProgress(int index, std::optional<double> fraction) {
    TabData* d = data(page(index));
    if (!d)
        return;
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    d->progress = fraction;
    if (index == activeIndex())
        updateProgressBar();
}

void GtkTabStrip::setProgressText(int index, const std::string& text,
                                  std::function<void()> cancel) {
    TabData* d = data(page(index));
    if (!d)
        return;
    d->progressText = text;
    d->progressCancel = std::move(cancel);
    if (index == activeIndex())
        updateProgressBar();
}

void GtkTabStrip::onProgressCancel(GtkButton*, gpointer data) {
    auto* self = static_cast<GtkTabStrip*>(data);
    if (self->closed_)
        return;
    const TabData* d = self->data(self->page(self->activeIndex()));
    if (!d || !d->progressCancel)
        return;
    const auto cancel = d->progressCancel;  // the action may change the tab's progress
    guarded("progressCancel", [&] { cancel(); });
}

void GtkTabStrip::updateProgressBar() {
    if (closed_ || !progressCard_)
        return;
    const TabData* d = data(page(activeIndex()));
    if (!d || !d->progress) {
        gtk_widget_hide(progressCard_);
        return;
    }
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progressBar_), *d->progress);
    gtk_label_set_text(GTK_LABEL(progressLabel_), d->progressText.c_str());
    gtk_widget_set_visible(progressLabel_, !d->progressText.empty());
    gtk_widget_set_visible(progressCancel_, static_cast<bool>(d->progressCancel));
    gtk_widget_show(progressCard_);
}

void GtkTabStrip::onOverlaySizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    auto* self = static_cast<GtkTabStrip*>(data);
    if (self->closed_ || !self->progressCard_)
        return;
    // Half the page's width; re-asked only when the width really changed.
    const int width = std::max(1, allocation->width / 2);
    int current = -1;
    gtk_widget_get_size_request(self->progressCard_, &current, nullptr);
    if (current != width)
        gtk_widget_set_size_request(self->progressCard_, width, -1);
}

void GtkTabStrip::setTearingAllowed(bool allowed) {
    tearingAllowed_ = allowed;
    if (closed_)
        return;
    for (int i = 0; i < count(); ++i)
        gtk_notebook_set_tab_detachable(notebook_.get(), page(i), allowed);
}

void GtkTabStrip::show() {
    if (!closed_)
        gtk_widget_show(GTK_WIDGET(window_.get()));
}

void GtkTabStrip::activate() {
    if (!closed_)
        gtk_window_present(window_.get());
}

void GtkTabStrip::focusActiveContents() {
    if (GtkWidget* p = page(activeIndex()))
        gtk_widget_grab_focus(p);
}

Window& GtkTabStrip::window() {
    return *windowPart_;
}

// ---- Signals

void GtkTabStrip::onSwitchPage(GtkNotebook*, GtkWidget*, guint index, gpointer data) {
    auto* self = static_cast<GtkTabStrip*>(data);
    if (self->closed_)
        return;
    self->updateProgressBar();
    if (self->suppressSwitch_ > 0)
        return;
    guarded("tabActivated", [&] { self->delegate_.tabActivated(*self, static_cast<int>(index)); });
}

void GtkTabStrip::onPageReordered(GtkNotebook*, GtkWidget* p, guint index, gpointer data) {
    auto* self = static_cast<GtkTabStrip*>(data);
    const auto it = std::find(self->order_.begin(), self->order_.end(), p);
    const int from = it == self->order_.end() ? -1 : static_cast<int>(it - self->order_.begin());
    self->refreshOrder();
    if (self->programMove_ || from < 0 || from == static_cast<int>(index))
        return;
    guarded("tabMoved", [&] { self->delegate_.tabMoved(*self, from, static_cast<int>(index)); });
}

void GtkTabStrip::onPageAdded(GtkNotebook*, GtkWidget* p, guint, gpointer data) {
    auto* self = static_cast<GtkTabStrip*>(data);
    self->preparePage(p);  // also for a tab torn off another window into this one
    self->refreshOrder();
    self->updateTabsVisible();
}

// Runs for tear-offs as well as closings, so a strip left with one tab can hide its tab row.
void GtkTabStrip::onPageRemoved(GtkNotebook*, GtkWidget*, guint, gpointer data) {
    auto* self = static_cast<GtkTabStrip*>(data);
    self->refreshOrder();
    self->updateTabsVisible();
}

GtkNotebook* GtkTabStrip::onCreateWindow(GtkNotebook*, GtkWidget* p, gint x, gint y,
                                         gpointer data) {
    auto* self = static_cast<GtkTabStrip*>(data);
    if (self->closed_ || !self->tearingAllowed_ || self->count() < 2)
        return nullptr;
    const int index = gtk_notebook_page_num(self->notebook_.get(), p);
    if (index < 0)
        return nullptr;
    std::weak_ptr<int> alive = self->life_;
    TabStrip* target = nullptr;
    guarded("tabDetached", [&] { target = self->delegate_.tabDetached(*self, index); });
    if (alive.expired())
        return nullptr;
    auto* other = dynamic_cast<GtkTabStrip*>(target);
    if (!other || other == self || other->closed_)
        return nullptr;
    gtk_window_move(other->window_.get(), x, y);
    other->show();
    return other->notebook_.get();
}

gboolean GtkTabStrip::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkTabStrip*>(data);
    const GdkModifierType mods =
        static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
    const bool closeKey =
        mods == GDK_CONTROL_MASK && (event->keyval == GDK_KEY_w || event->keyval == GDK_KEY_W);
    if (self->closed_)
        return FALSE;
    if (!closeKey) {
        bool handled = false;
        guarded("shortcut",
                [&] { handled = self->shortcuts_ && self->shortcuts_->keyPress(event); });
        return handled;
    }
    const int index = self->activeIndex();
    // The tab's close rules decide, exactly as for its close button.
    if (index >= 0)
        guarded("closeTab", [&] { self->closeTab(index); });
    return TRUE;
}

gboolean GtkTabStrip::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkTabStrip*>(data);
    std::weak_ptr<int> alive = self->life_;
    bool mayClose = false;
    guarded("shouldCloseWindow", [&] { mayClose = self->delegate_.shouldCloseWindow(*self); });
    if (!alive.expired() && mayClose && !self->closed_)
        self->closeWindow();
    return TRUE;  // the window goes through closeWindow(), never behind this object's back
}

void GtkTabStrip::onCloseClicked(GtkButton*, gpointer pageWidget) {
    auto* p = static_cast<GtkWidget*>(pageWidget);
    GtkWidget* parent = gtk_widget_get_parent(p);
    if (!parent || !GTK_IS_NOTEBOOK(parent))
        return;
    auto* strip = static_cast<GtkTabStrip*>(g_object_get_data(G_OBJECT(parent), kStripKey));
    if (!strip)
        return;
    const int index = gtk_notebook_page_num(GTK_NOTEBOOK(parent), p);
    guarded("closeTab", [&] { strip->closeTab(index); });
}

// ---- The menu bar's place

void GtkTabStrip::setTopBar(GtkWidget* bar) {
    if (closed_ || !bar)
        return;
    // The window's content becomes a column: the bar on top, the pages below it.
    constexpr const char* kColumnKey = "zv-top-column";
    GtkContainer* window = GTK_CONTAINER(window_.get());
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(window_.get()));
    GtkWidget* column =
        content && g_object_get_data(G_OBJECT(content), kColumnKey) ? content : nullptr;
    if (!column) {
        column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        g_object_set_data(G_OBJECT(column), kColumnKey, column);
        if (content) {
            g_object_ref(content);
            gtk_container_remove(window, content);
            gtk_box_pack_end(GTK_BOX(column), content, TRUE, TRUE, 0);
            g_object_unref(content);
        }
        gtk_container_add(window, column);
        gtk_widget_show(column);
    }
    gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
    gtk_widget_show(bar);
}

// ---- Factory

std::unique_ptr<TabStrip> GtkTabStripFactory::createTabStrip(TabStripDelegate& delegate) {
    return std::make_unique<GtkTabStrip>(delegate);
}

}  // namespace zv

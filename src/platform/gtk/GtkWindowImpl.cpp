#include "platform/gtk/GtkWindowImpl.h"
#include "platform/gtk/AppIdentity.h"
#include "platform/gtk/Toplevels.h"

#include "core/util/Log.h"
#include "platform/linux/CallbackGuard.h"

#include <cmath>

namespace zv {
namespace {

int px(double v) {
    return static_cast<int>(std::lround(v));
}

}  // namespace

GtkWindowImpl::GtkWindowImpl(std::unique_ptr<GtkWebViewImpl> view) : view_(std::move(view)) {
    // GTK keeps toplevels in its own list; this object takes a reference of its own.
    window_ = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    joinApplication(window_.get());
    gtk_container_add(GTK_CONTAINER(window_.get()), view_->widget());
    gtk_window_set_default_size(window_.get(), px(frame_.width), px(frame_.height));
    deleteEvent_ = SignalConnection(
        window_.get(),
        g_signal_connect(window_.get(), "delete-event", G_CALLBACK(onDeleteEvent), this));
    configure_ = SignalConnection(window_.get(), g_signal_connect(window_.get(), "configure-event",
                                                                  G_CALLBACK(onConfigure), this));
    windowState_ = SignalConnection(
        window_.get(),
        g_signal_connect(window_.get(), "window-state-event", G_CALLBACK(onWindowState), this));
}

GtkWindowImpl::~GtkWindowImpl() {
    deleteEvent_.disconnect();
    configure_.disconnect();
    windowState_.disconnect();
    // The web view first: it answers whatever its page still waits for, then leaves the window.
    view_.reset();
    if (!closed_)
        gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

gboolean GtkWindowImpl::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    bool mayClose = true;
    std::weak_ptr<int> alive = self->life_;
    guarded("windowShouldClose", [&] {
        if (self->delegate_)
            mayClose = self->delegate_->windowShouldClose();
    });
    // The delegate may already have closed the window, or even dropped this object, while
    // answering.
    if (alive.expired())
        return TRUE;
    if (mayClose && !self->closed_)
        self->close();
    return TRUE;  // the window is destroyed by close(), never behind this object's back
}

gboolean GtkWindowImpl::onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (!self->emptyFrame_) {
        int x = event->x, y = event->y;
        gtk_window_get_position(self->window_.get(), &x, &y);
        self->frame_ = Rect{static_cast<double>(x), static_cast<double>(y),
                            static_cast<double>(event->width), static_cast<double>(event->height)};
    }
    return FALSE;
}

gboolean GtkWindowImpl::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    // Requests from the window manager that the window does not allow are turned back.
    if (!self->fullScreenAllowed_ && (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) &&
        (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN)) {
        gtk_window_unfullscreen(self->window_.get());
    }
    if (!self->zoomEnabled_ && (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) &&
        (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED)) {
        gtk_window_unmaximize(self->window_.get());
    }
    return FALSE;
}

void GtkWindowImpl::applySizeConstraint() {
    // A window that may not be resized takes its minimum size as its size, so the minimum is
    // what carries the frame's size.
    if (resizable_ || emptyFrame_) {
        gtk_widget_set_size_request(GTK_WIDGET(window_.get()), -1, -1);
    } else {
        gtk_widget_set_size_request(GTK_WIDGET(window_.get()), px(frame_.width), px(frame_.height));
    }
}

void GtkWindowImpl::setFrame(const Rect& frame, bool /*animate*/) {
    if (closed_)
        return;
    frame_ = frame;
    emptyFrame_ = frame.width < 1 || frame.height < 1;
    if (emptyFrame_) {
        gtk_widget_hide(GTK_WIDGET(window_.get()));
        return;
    }
    applySizeConstraint();
    gtk_window_move(window_.get(), px(frame.x), px(frame.y));
    gtk_window_resize(window_.get(), px(frame.width), px(frame.height));
    gtk_window_set_default_size(window_.get(), px(frame.width), px(frame.height));
}

Rect GtkWindowImpl::frame() const {
    return frame_;
}

void GtkWindowImpl::setTitle(const std::string& title) {
    if (!closed_)
        gtk_window_set_title(window_.get(), title.c_str());
}

std::string GtkWindowImpl::title() const {
    if (closed_)
        return "";
    const char* t = gtk_window_get_title(window_.get());
    return t ? t : "";
}

void GtkWindowImpl::setStyle(unsigned styleMask) {
    if (closed_)
        return;
    GtkWindow* w = window_.get();
    gtk_window_set_decorated(w, (styleMask & kStyleTitled) != 0);
    gtk_window_set_deletable(w, (styleMask & kStyleClosable) != 0);
    resizable_ = (styleMask & kStyleResizable) != 0;
    gtk_window_set_resizable(w, resizable_);
    // Window managers offer no minimise button on dialog-type windows; the hint has to be set
    // before the window is first shown to count.
    if (!gtk_widget_get_mapped(GTK_WIDGET(w))) {
        gtk_window_set_type_hint(w, (styleMask & kStyleMiniaturizable)
                                        ? GDK_WINDOW_TYPE_HINT_NORMAL
                                        : GDK_WINDOW_TYPE_HINT_DIALOG);
    }
    applySizeConstraint();
}

void GtkWindowImpl::setTransparentTitlebar(bool /*transparent*/) {
    // Title bars belong to the window manager here; there is no transparent form to ask for.
}

void GtkWindowImpl::setFullScreenAllowed(bool allowed) {
    fullScreenAllowed_ = allowed;
    if (!allowed && !closed_)
        gtk_window_unfullscreen(window_.get());
}

void GtkWindowImpl::setZoomButtonEnabled(bool enabled) {
    zoomEnabled_ = enabled;
}

bool GtkWindowImpl::isZoomed() const {
    return !closed_ && gtk_window_is_maximized(window_.get());
}

void GtkWindowImpl::center() {
    if (closed_)
        return;
    const GdkRectangle m = monitorGeometryFor(window_.get());
    Rect f = frame_;
    f.x = m.x + std::floor((m.width - f.width) / 2);
    f.y = m.y + std::floor((m.height - f.height) / 2);
    setFrame(f, false);
}

void GtkWindowImpl::miniaturize() {
    if (!closed_)
        gtk_window_iconify(window_.get());
}

void GtkWindowImpl::deminiaturize() {
    if (closed_)
        return;
    gtk_window_deiconify(window_.get());
    if (gtk_widget_get_visible(GTK_WIDGET(window_.get())))
        gtk_window_present(window_.get());
}

void GtkWindowImpl::orderOut() {
    if (!closed_)
        gtk_widget_hide(GTK_WIDGET(window_.get()));
}

void GtkWindowImpl::makeKeyAndOrderFront() {
    if (closed_ || emptyFrame_)
        return;
    gtk_window_present(window_.get());
}

void GtkWindowImpl::close() {
    if (closed_)
        return;
    closed_ = true;
    guarded("windowWillClose", [&] {
        if (delegate_)
            delegate_->windowWillClose();
    });
    deleteEvent_.disconnect();
    configure_.disconnect();
    windowState_.disconnect();
    // The web view leaves the window first and goes away after the current event (the close
    // often comes from one of its own callbacks); the view object stays (webView() remains
    // valid) and does nothing from then on.
    view_->close();
    gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

bool GtkWindowImpl::isVisible() const {
    return !closed_ && gtk_widget_get_visible(GTK_WIDGET(window_.get()));
}

}  // namespace zv

/*
 * Holds one toplevel window together with the web view inside it, and answers frame queries from
 * its own stored copy. A close request from the window manager goes through onDeleteEvent to the
 * delegate and, if granted, to close(), which ends the view before it destroys the window.
 */
#pragma once
// A document window: a GtkWindow whose content is one web view.
#include "core/platform/Windows.h"
#include "platform/gtk/GtkWebView.h"
#include "platform/linux/GObjectPtr.h"

#include <gtk/gtk.h>

#include <memory>

namespace zv {

class GtkWindowImpl final : public Window {
  public:
    explicit GtkWindowImpl(std::unique_ptr<GtkWebViewImpl> view);
    ~GtkWindowImpl() override;
    GtkWindowImpl(const GtkWindowImpl&) = delete;
    GtkWindowImpl& operator=(const GtkWindowImpl&) = delete;

    GtkWindow* gtkWindow() const { return window_.get(); }

    void setDelegate(WindowDelegate* delegate) override { delegate_ = delegate; }
    void setFrame(const Rect& frame, bool animate) override;
    Rect frame() const override;
    void setTitle(const std::string& title) override;
    std::string title() const override;
    void setStyle(unsigned styleMask) override;
    void setTransparentTitlebar(bool transparent) override;
    void setFullScreenAllowed(bool allowed) override;
    void setZoomButtonEnabled(bool enabled) override;
    bool isZoomed() const override;
    void center() override;
    void miniaturize() override;
    void deminiaturize() override;
    void orderOut() override;
    void makeKeyAndOrderFront() override;
    void close() override;
    bool isVisible() const override;
    WebView& webView() override { return *view_; }

  private:
    static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
    void applySizeConstraint();

    GObjectPtr<GtkWindow> window_;
    std::unique_ptr<GtkWebViewImpl> view_;
    // Not owned. While it is null, a close request is granted without asking.
    WindowDelegate* delegate_ = nullptr;
    SignalConnection deleteEvent_, configure_, windowState_;
    // The last known position and size. onConfigure refreshes it unless emptyFrame_ is set, so the
    // empty frame given to setFrame stays as stored.
    Rect frame_{0, 0, 850, 345};
    // Set once, before windowWillClose is sent, so a delegate that calls close() again from there
    // returns at once.
    bool closed_ = false;
    bool resizable_ = true;
    bool emptyFrame_ = false;  // a frame of no size keeps the window out of sight
    bool fullScreenAllowed_ = true;
    bool zoomEnabled_ = true;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);  // expires with this object
};

}  // namespace zv

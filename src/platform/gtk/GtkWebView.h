#pragma once
// The WebKitGTK web view behind zv::WebView. Windows and the tab strip place widget() in their
// own containers; the object owns the WebKitWebView (a strong reference) and all of its signal
// handlers. Destroying the object (or close()) answers every alert, policy decision and file
// chooser still waiting on the delegate, disconnects the handlers, takes the widget out of
// whatever container holds it and destroys it after the current event.
#include "core/platform/WebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace zv {

class GtkWebViewImpl final : public WebView {
  public:
    // The X window roles of the questions a page's confirm() and prompt() show.
    static constexpr const char* kConfirmRole = "zv-page-confirm";
    static constexpr const char* kPromptRole = "zv-page-prompt";

    explicit GtkWebViewImpl(const WebViewConfig& config);
    ~GtkWebViewImpl() override;
    GtkWebViewImpl(const GtkWebViewImpl&) = delete;
    GtkWebViewImpl& operator=(const GtkWebViewImpl&) = delete;

    // The view as a GTK widget (a WebKitWebView), to be packed into a container.
    GtkWidget* widget() const;
    WebKitWebView* webKitView() const;

    void setDelegate(WebViewDelegate* delegate) override;
    void load(const std::string& url) override;
    void runScript(const std::string& script) override;
    void setCustomUserAgent(const std::string& userAgent) override;
    void stopLoading() override;
    std::string title() const override;
    std::string url() const override;
    std::string documentUrl() const override;
    void print() override;

    // Ends the view for good: answers what its page still waits for, cuts the delegate off,
    // takes the widget out of its container and destroys it once the current event has been
    // handled. Safe to call from inside any of the view's callbacks; the destructor calls it.
    // Containers that hold the widget should let the view go this way (destroy the object, or
    // call close()) rather than destroy the widget with themselves.
    void close();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zv

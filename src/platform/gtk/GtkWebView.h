#pragma once
// The WebKitGTK web view behind zv::WebView. Windows and the tab strip place widget() in their
// own containers; the object owns the WebKitWebView (a strong reference) and all of its signal
// handlers. Destroying the object answers every alert, policy decision and file chooser still
// waiting on the delegate, disconnects the handlers and destroys the widget, which takes it out
// of whatever container holds it.
#include "core/platform/WebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace zv {

class GtkWebViewImpl final : public WebView {
  public:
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
    void print() override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zv

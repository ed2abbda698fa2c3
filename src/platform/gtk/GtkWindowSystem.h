/*
 * Hands out windows and web views that the caller owns, while keeping the one splash window to
 * itself.
 */
#pragma once
// Document windows, web views, screens and the splash window on GTK 3.
#include "core/platform/Windows.h"
#include "platform/linux/GObjectPtr.h"

#include <gtk/gtk.h>

namespace zv {

class GtkWindowSystem final : public WindowSystem {
  public:
    GtkWindowSystem() = default;
    ~GtkWindowSystem() override;
    GtkWindowSystem(const GtkWindowSystem&) = delete;
    GtkWindowSystem& operator=(const GtkWindowSystem&) = delete;

    std::unique_ptr<Window> createDocumentWindow(const WebViewConfig& config) override;
    std::unique_ptr<WebView> createWebView(const WebViewConfig& config) override;
    std::vector<Rect> screenFrames() const override;
    double menuBarHeight() const override;
    std::vector<std::string> windowTitles() const override;
    void showSplash(const std::string& loadingText, const std::string& rightsText) override;
    void closeSplash() override;

  private:
    // Empty while no splash is up, which is how showSplash() decides whether to build one.
    GObjectPtr<GtkWindow> splash_;
    // GLib source id of the pulse timer; 0 means none is running.
    guint pulseTimer_ = 0;
};

}  // namespace zv

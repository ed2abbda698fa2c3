#pragma once
// Top-level windows and the screens they are placed on. Real: GtkWindow and GdkMonitor.
// Frames are in screen coordinates with the origin at the top left of the first monitor.
#include "core/platform/WebView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zv {

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

enum WindowStyle : unsigned {
    kStyleTitled = 1u << 0,
    kStyleClosable = 1u << 1,
    kStyleMiniaturizable = 1u << 2,
    kStyleResizable = 1u << 3,
};

class WindowDelegate {
  public:
    virtual ~WindowDelegate() = default;
    // The user asked to close the window (close button). Answer whether it may close.
    virtual bool windowShouldClose() = 0;
    // The window is going away.
    virtual void windowWillClose() = 0;
};

class Window {
  public:
    virtual ~Window() = default;
    virtual void setDelegate(WindowDelegate* delegate) = 0;
    virtual void setFrame(const Rect& frame, bool animate) = 0;
    virtual Rect frame() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual std::string title() const = 0;
    virtual void setStyle(unsigned styleMask) = 0;
    virtual void setTransparentTitlebar(bool transparent) = 0;
    virtual void setFullScreenAllowed(bool allowed) = 0;
    virtual void setZoomButtonEnabled(bool enabled) = 0;
    virtual bool isZoomed() const = 0;
    virtual void center() = 0;
    virtual void miniaturize() = 0;
    virtual void deminiaturize() = 0;
    virtual void orderOut() = 0;              // hide without closing
    virtual void makeKeyAndOrderFront() = 0;  // show and raise
    virtual void close() = 0;                 // closes for good; the delegate hears windowWillClose
    virtual bool isVisible() const = 0;
    // The web view that fills the window's content.
    virtual WebView& webView() = 0;
};

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    // A new, hidden document window whose content is one web view made with `config`.
    virtual std::unique_ptr<Window> createDocumentWindow(const WebViewConfig& config) = 0;
    // A web view that is not yet in any window (a tab's view; the tab strip takes it).
    virtual std::unique_ptr<WebView> createWebView(const WebViewConfig& config) = 0;
    // The frames of the screens; the first is the primary screen. Never empty.
    virtual std::vector<Rect> screenFrames() const = 0;
    // Height of the desktop's top bar on the primary screen (0 when there is none).
    virtual double menuBarHeight() const = 0;
    // Titles of the application's open windows (used to tell whether a window is the last one).
    virtual std::vector<std::string> windowTitles() const = 0;
    // The splash window shown while the tab window is being filled; closeSplash() hides it.
    virtual void showSplash(const std::string& loadingText, const std::string& rightsText) = 0;
    virtual void closeSplash() = 0;
};

}  // namespace zv

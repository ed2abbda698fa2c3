#pragma once
// Windows and screens as plain data. FakeWindowSystem makes FakeWindows (each with a FakeWebView)
// and loose FakeWebViews, keeps a registry of the ones still alive, and holds the screens, the
// menu bar height and the splash window's state.
#include "FakeWebView.h"

#include "core/platform/Windows.h"

#include <optional>
#include <string>
#include <vector>

namespace zv {

class FakeWindowSystem;

class FakeWindow final : public Window {
  public:
    FakeWindow(FakeWindowSystem* system, WebViewConfig config);
    ~FakeWindow() override;

    void setDelegate(WindowDelegate* d) override { delegate = d; }
    void setFrame(const Rect& f, bool animate) override {
        frames.push_back(f);
        lastFrameAnimated = animate;
    }
    Rect frame() const override { return frames.empty() ? Rect{} : frames.back(); }
    void setTitle(const std::string& t) override { windowTitle = t; }
    std::string title() const override { return windowTitle; }
    void setStyle(unsigned styleMask) override { style = styleMask; }
    void setTransparentTitlebar(bool t) override { transparentTitlebar = t; }
    void setFullScreenAllowed(bool allowed) override { fullScreenAllowed = allowed; }
    void setZoomButtonEnabled(bool enabled) override { zoomButtonEnabled = enabled; }
    bool isZoomed() const override { return zoomed; }
    void center() override { ++centerCalls; }
    void miniaturize() override { miniaturized = true; }
    void deminiaturize() override { miniaturized = false; }
    void orderOut() override { visible = false; }
    void makeKeyAndOrderFront() override {
        visible = true;
        ++orderFrontCalls;
    }
    // Closes for good (once): hides the window and tells the delegate windowWillClose.
    void close() override;
    bool isVisible() const override { return visible; }
    WebView& webView() override { return view; }

    // The user's close button: asks the delegate, closes when it agrees. Answers whether the
    // window closed.
    bool userClose();

    FakeWebView view;
    WindowDelegate* delegate = nullptr;
    std::vector<Rect> frames;  // every frame set, in order
    bool lastFrameAnimated = false;
    std::string windowTitle;
    unsigned style = kStyleTitled | kStyleClosable | kStyleMiniaturizable | kStyleResizable;
    bool transparentTitlebar = false;
    bool fullScreenAllowed = true;
    bool zoomButtonEnabled = true;
    bool zoomed = false;
    bool miniaturized = false;
    bool visible = false;
    bool closed = false;
    int centerCalls = 0;
    int orderFrontCalls = 0;

  private:
    friend class FakeWindowSystem;
    FakeWindowSystem* system_;
};

class FakeWindowSystem final : public WindowSystem {
  public:
    FakeWindowSystem() = default;
    ~FakeWindowSystem() override;
    FakeWindowSystem(const FakeWindowSystem&) = delete;
    FakeWindowSystem& operator=(const FakeWindowSystem&) = delete;

    // Throws std::runtime_error(failWindowCreation) when that is set.
    std::unique_ptr<Window> createDocumentWindow(const WebViewConfig& config) override;
    std::unique_ptr<WebView> createWebView(const WebViewConfig& config) override;
    std::vector<Rect> screenFrames() const override { return screens; }
    double menuBarHeight() const override { return menuBar; }
    // Titles of the windows that are alive and not closed, in creation order.
    std::vector<std::string> windowTitles() const override;
    void showSplash(const std::string& loadingText, const std::string& rightsText) override;
    void closeSplash() override;

    // The most recently made window that is still alive, or nullptr.
    FakeWindow* lastWindow() const { return windows.empty() ? nullptr : windows.back(); }

    std::vector<Rect> screens{{0, 0, 1440, 900}};
    double menuBar = 24;
    std::optional<std::string> failWindowCreation;

    std::vector<FakeWindow*> windows;    // alive, in creation order (owned by the code under test)
    std::vector<FakeWebView*> webViews;  // loose views made by createWebView, alive
    std::vector<WebViewConfig> documentWindowConfigs;  // every config asked for, in order
    std::vector<WebViewConfig> webViewConfigs;

    bool splashShown = false;
    std::string splashLoadingText, splashRightsText;
    int splashShowCalls = 0;
    int splashCloseCalls = 0;

  private:
    friend class FakeWindow;
    void forget(FakeWindow* window);
};

}  // namespace zv

#pragma once
// A tab window held as plain data. It keeps the same hook order as the real strip, records every
// hook and program call in `events` ("addTab 0", "hook:tabWillClose 1", ...), and offers the
// user's actions (click a tab, its close button, the window's close button, drag, tear off).
#include "core/platform/TabStrip.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv {

class FakeTabStrip;

// The tab window's frame, zoom and visibility as data.
class FakeTabStripWindow final : public Window {
  public:
    explicit FakeTabStripWindow(FakeTabStrip& strip) : strip_(strip) {}

    void setDelegate(WindowDelegate*) override {}
    void setFrame(const Rect& f, bool animate) override {
        frame_ = f;
        lastFrameAnimated = animate;
    }
    Rect frame() const override { return frame_; }
    void setTitle(const std::string& t) override { title_ = t; }
    std::string title() const override { return title_; }
    void setStyle(unsigned styleMask) override { style = styleMask; }
    void setTransparentTitlebar(bool t) override { transparentTitlebar = t; }
    void setFullScreenAllowed(bool allowed) override { fullScreenAllowed = allowed; }
    void setZoomButtonEnabled(bool enabled) override { zoomButtonEnabled = enabled; }
    bool isZoomed() const override { return zoomed; }
    void center() override { ++centerCalls; }
    void miniaturize() override { miniaturized = true; }
    void deminiaturize() override { miniaturized = false; }
    void orderOut() override { visible = false; }
    void makeKeyAndOrderFront() override { visible = true; }
    void close() override;
    bool isVisible() const override { return visible; }
    WebView& webView() override;

    // Open to tests.
    bool zoomed = false;
    bool miniaturized = false;
    bool visible = false;
    bool fullScreenAllowed = true;
    bool zoomButtonEnabled = true;
    bool transparentTitlebar = false;
    bool lastFrameAnimated = false;
    unsigned style = kStyleTitled | kStyleClosable | kStyleMiniaturizable | kStyleResizable;
    int centerCalls = 0;

  private:
    FakeTabStrip& strip_;
    Rect frame_{0, 0, 1400, 950};
    std::string title_ = "Zorvane";
};

class FakeTabStrip final : public TabStrip {
  public:
    struct Tab {
        WebView* view = nullptr;
        std::string title;
        std::string icon;
        bool alwaysShow = false;
        std::optional<double> progress;  // shown with this fraction, or hidden
        std::string progressText;
        std::function<void()> progressCancel;  // the Cancel button, when shown
    };

    explicit FakeTabStrip(TabStripDelegate& delegate) : delegate_(delegate), window_(*this) {}

    int addTab(WebView& view, bool foreground, bool alwaysShow) override;
    int count() const override { return static_cast<int>(tabs.size()); }
    int activeIndex() const override { return active; }
    WebView* view(int index) const override;
    int indexOf(const WebView& view) const override;
    void select(int index) override;
    void selectLast() override;
    void moveSelectedRight() override;
    bool closeTab(int index) override;
    bool closeActive() override;
    void closeWindow() override;
    bool isClosed() const override { return closed; }
    void setTitle(int index, const std::string& title) override;
    std::string title(int index) const override;
    void setIcon(int index, const std::string& imageName) override;
    void setProgress(int index, std::optional<double> fraction) override;
    void setProgressText(int index, const std::string& text, std::function<void()> cancel) override;
    void setTearingAllowed(bool allowed) override { tearingAllowed = allowed; }
    void show() override;
    void activate() override;
    void focusActiveContents() override;
    Window& window() override { return window_; }
    FakeTabStripWindow& fakeWindow() { return window_; }

    // The user's actions.
    void userSelect(int index);
    bool userCloseTab(int index) { return closeTab(index); }
    // The window's close button: asks shouldCloseWindow and closes when it agrees.
    bool userCloseWindow();
    // Drags the tab at `from` to `to` (both current indexes).
    void userMoveTab(int from, int to);
    // Drags the tab out of the window; answers whether it moved to another strip.
    bool userDetachTab(int index);

    // The tab titles left to right, for compact assertions.
    std::vector<std::string> titles() const;

    std::vector<Tab> tabs;
    int active = -1;
    bool closed = false;
    bool shown = false;
    bool tearingAllowed = true;
    int activateCalls = 0;
    int focusCalls = 0;
    std::vector<std::string> events;

  private:
    void setActive(int index);  // records and reports a change of the active tab
    void removeTab(int index);  // hooks around the removal of one tab

    TabStripDelegate& delegate_;
    FakeTabStripWindow window_;
};

class FakeTabStripFactory final : public TabStripFactory {
  public:
    std::unique_ptr<TabStrip> createTabStrip(TabStripDelegate& delegate) override;
    // Every strip made so far, in creation order (owned by whoever asked for it).
    std::vector<FakeTabStrip*> created;
};

}  // namespace zv

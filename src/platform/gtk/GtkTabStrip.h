#pragma once
// The tab window: a GtkWindow holding a GtkNotebook whose pages are the tabs' web views. Tabs
// scroll when they do not fit and can be dragged into another order; while tearing is allowed a
// tab dragged out of the window moves into a new window that the delegate provides. Each tab's
// label is its icon, its title and a close button. The notebook's own signals are turned into
// the TabStripDelegate's hooks in the order TabStrip.h describes.
#include "core/platform/TabStrip.h"
#include "platform/gtk/GtkWebView.h"
#include "platform/linux/GObjectPtr.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace zv {

class GtkTabStrip final : public TabStrip {
  public:
    // The role under which tests and window rules find the tab window.
    static constexpr const char* kRole = "zv-tabs";

    explicit GtkTabStrip(TabStripDelegate& delegate);
    ~GtkTabStrip() override;
    GtkTabStrip(const GtkTabStrip&) = delete;
    GtkTabStrip& operator=(const GtkTabStrip&) = delete;

    // Only views made by the GTK window system (GtkWebViewImpl) can be shown; any other view, or
    // one whose widget is already placed elsewhere, is refused with -1.
    int addTab(WebView& view, bool foreground, bool alwaysShow) override;
    int count() const override;
    int activeIndex() const override;
    WebView* view(int index) const override;
    int indexOf(const WebView& view) const override;
    void select(int index) override;
    void selectLast() override;
    void moveSelectedRight() override;
    bool closeTab(int index) override;
    bool closeActive() override;
    void closeWindow() override;
    bool isClosed() const override { return closed_; }
    void setTitle(int index, const std::string& title) override;
    std::string title(int index) const override;
    void setIcon(int index, const std::string& imageName) override;
    void setProgress(int index, std::optional<double> fraction) override;
    void setProgressText(int index, const std::string& text, std::function<void()> cancel) override;
    void setTearingAllowed(bool allowed) override;
    void show() override;
    void activate() override;
    void focusActiveContents() override;
    Window& window() override;

    GtkWindow* gtkWindow() const { return window_.get(); }
    // Places `bar` (the menu bar) above the tabs, for as long as the window lives. The window
    // holds its own reference; when it closes, the bar is destroyed with it.
    void setTopBar(GtkWidget* bar);
    GtkNotebook* notebook() const { return closed_ ? nullptr : notebook_.get(); }

  private:
    class TabWindow;
    struct TabData;

    static void onSwitchPage(GtkNotebook*, GtkWidget* page, guint index, gpointer self);
    static void onPageReordered(GtkNotebook*, GtkWidget* page, guint index, gpointer self);
    static void onPageAdded(GtkNotebook*, GtkWidget* page, guint index, gpointer self);
    static void onPageRemoved(GtkNotebook*, GtkWidget* page, guint index, gpointer self);
    static GtkNotebook* onCreateWindow(GtkNotebook*, GtkWidget* page, gint x, gint y,
                                       gpointer self);
    static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static void onCloseClicked(GtkButton*, gpointer page);

    GtkWidget* page(int index) const;
    static TabData* data(GtkWidget* page);
    void preparePage(GtkWidget* page);  // reorderable, detachable, visible
    void refreshOrder();
    void updateTabsVisible();
    // Shows the active tab's progress in the bar over the pages.
    void updateProgressBar();
    static void onOverlaySizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self);
    // Removes one tab with its hooks; answers false when this object went away in a hook.
    bool removeWithHooks(GtkWidget* page);
    void disconnectAll();

    TabStripDelegate& delegate_;
    GObjectPtr<GtkWindow> window_;
    GObjectPtr<GtkNotebook> notebook_;     // inside the window; our reference keeps it until we go
    GtkWidget* progressCard_ = nullptr;    // the card over the pages: text, bar, Cancel
    GtkWidget* progressLabel_ = nullptr;   // inside the card
    GtkWidget* progressCancel_ = nullptr;  // likewise
    static void onProgressCancel(GtkButton* button, gpointer self);
    GtkWidget* progressBar_ = nullptr;  // over the notebook, inside the window's overlay
    std::unique_ptr<TabWindow> windowPart_;
    std::unique_ptr<class BrowserShortcuts> shortcuts_;  // zoom, reload, find in page...
    std::string groupName_;
    std::vector<GtkWidget*>
        order_;  // the pages as last seen, to tell where a dragged tab came from
    SignalConnection switchPage_, pageReordered_, pageAdded_, pageRemoved_, createWindow_,
        deleteEvent_, overlaySize_, keyPress_;
    int suppressSwitch_ = 0;  // the program rearranges pages and reports activation itself
    bool programMove_ = false;
    bool tearingAllowed_ = true;
    bool closed_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);  // expires with this object
};

class GtkTabStripFactory final : public TabStripFactory {
  public:
    std::unique_ptr<TabStrip> createTabStrip(TabStripDelegate& delegate) override;
};

}  // namespace zv

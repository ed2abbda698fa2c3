#pragma once
// The keys every web browser window answers, for the tab window: zoom in, out and back
// (Ctrl+plus, Ctrl+minus, Ctrl+0), reload (F5, Ctrl+R), back and forward (Alt+Left, Alt+Right),
// the next and previous tab (Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+Page Down/Up), find in page
// (Ctrl+F, with a find bar over the page; Enter and Shift+Enter for the next and previous match,
// Escape to close it) and full screen (F11, where the window allows it). They come before the
// page and before the module menus' own shortcuts.
#include "platform/linux/GObjectPtr.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace zv {

class BrowserShortcuts {
  public:
    // `overlay` is the window's overlay over the pages, where the find bar goes; `notebook` holds
    // the tabs. `fullScreenAllowed` answers whether F11 may take the window to full screen.
    BrowserShortcuts(GtkWindow* window, GtkOverlay* overlay, GtkNotebook* notebook,
                     std::function<bool()> fullScreenAllowed);
    ~BrowserShortcuts();
    BrowserShortcuts(const BrowserShortcuts&) = delete;
    BrowserShortcuts& operator=(const BrowserShortcuts&) = delete;

    // The window's key press: true when it was one of the keys above (and is handled).
    bool keyPress(const GdkEventKey* event);

    // Whether a module menu may take Ctrl (with Shift when `shift`) + `key` as its shortcut: not
    // when a standard key above uses it.
    static bool isStandardKey(guint key, bool shift);

    static constexpr double kZoomStep = 0.1;
    static constexpr double kZoomMin = 0.3;
    static constexpr double kZoomMax = 3.0;

  private:
    WebKitWebView* activeView() const;
    void zoom(double factor);  // 0: back to 100 %
    void openFind();
    void closeFind();
    void findNext(bool backwards);
    void search();

    static void onSearchChanged(GtkSearchEntry*, gpointer self);
    static gboolean onEntryKey(GtkWidget*, GdkEventKey*, gpointer self);
    static void onFound(WebKitFindController*, guint matches, gpointer self);
    static void onNotFound(WebKitFindController*, gpointer self);

    GtkWindow* window_;
    GtkNotebook* notebook_;
    std::function<bool()> fullScreenAllowed_;
    GtkWidget* findBar_ = nullptr;              // inside the overlay
    GtkWidget* findEntry_ = nullptr;            // inside the find bar
    GObjectPtr<WebKitFindController> finding_;  // the controller of the view being searched
    SignalConnection changed_, entryKey_, found_, notFound_;
};

}  // namespace zv

#pragma once
// The tab window: one top-level window holding a strip of tabs, each showing one web view.
// Real: a GtkNotebook in a GtkWindow (src/platform/gtk/GtkTabStrip). Tests: FakeTabStrip, which
// keeps the tabs as a list, records the calls and lets a test act as the user.
//
// Indexes run from 0, left to right. A tab is identified across moves by its web view: the strip
// never owns the view, which must stay alive while it is in a tab (destroying the view takes its
// tab out of the strip without the close hooks, as when a tab's controller goes away; when it was
// the active tab, the tab that takes its place is reported as activated).
//
// Hooks may run during a call that changes the strip (addTab activates the new tab, closeTab
// activates a neighbour): register a tab's own bookkeeping before adding its view. A delegate must
// not destroy the strip from inside a hook; post the release to the main loop instead.
#include "core/platform/WebView.h"
#include "core/platform/Windows.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zv {

class TabStrip;

class TabStripDelegate {
  public:
    virtual ~TabStripDelegate() = default;

    // The user (a tab's close button) or the program (closeTab, closeActive) wants to close the
    // tab at `index`. Answer whether it may close; a tab that may not stays where it is. The
    // delegate may select the tab or ask the user before answering.
    virtual bool shouldCloseTab(TabStrip& strip, int index) = 0;

    // The tab at `index` is about to be removed: it is still in the strip with its view. Runs for
    // every tab that closes, also when the whole window closes.
    virtual void tabWillClose(TabStrip& strip, int index) = 0;

    // The tab's view has left the strip for good; its owner may now release it.
    virtual void tabClosed(TabStrip& /*strip*/, WebView& /*view*/) {}

    // The tab at `index` became the active one (by the user, by select(), by adding it in the
    // foreground, or because the active tab closed and this one took its place).
    virtual void tabActivated(TabStrip& strip, int index) = 0;

    // The user asked to close the window (its close button or the window manager). Answer whether
    // every tab may close now; when the answer is yes the strip closes as closeWindow() does.
    // The window itself never closes on its own.
    virtual bool shouldCloseWindow(TabStrip& strip) = 0;

    // The window is closing: after tabWillClose has run for each of its tabs, before it goes. Also
    // runs when the last tab closes, which takes the window with it.
    virtual void windowWillClose(TabStrip& strip) = 0;

    // The user dragged a tab to another place in the strip. Moves made by the program
    // (moveSelectedRight) are not reported.
    virtual void tabMoved(TabStrip& /*strip*/, int /*from*/, int /*to*/) {}

    // The user dragged the tab at `index` out of the window (only while tearing is allowed and
    // the window has at least two tabs). Answer the strip that takes it, normally a new, empty
    // window made through the factory, or nullptr to keep the tab where it is. The tab moves with
    // its view, title and icon; no close hooks run on either side; the new window is shown at the
    // drop point with the tab active. The returned strip must come from the same factory.
    virtual TabStrip* tabDetached(TabStrip& /*strip*/, int /*index*/) { return nullptr; }
};

class TabStrip {
  public:
    virtual ~TabStrip() = default;

    // Adds a tab for `view` at the end of the strip and answers its index. A foreground tab (and
    // the first tab of an empty strip) becomes the active one. `alwaysShow` keeps the strip
    // visible even with a single tab.
    virtual int addTab(WebView& view, bool foreground, bool alwaysShow) = 0;

    virtual int count() const = 0;
    // -1 when the strip has no tabs.
    virtual int activeIndex() const = 0;
    // The view of the tab at `index`, or nullptr when there is no such tab.
    virtual WebView* view(int index) const = 0;
    // The index of the tab showing `view`, or -1.
    virtual int indexOf(const WebView& view) const = 0;

    // Makes the tab at `index` the active one; an index out of range does nothing.
    virtual void select(int index) = 0;
    virtual void selectLast() = 0;
    // Moves the active tab one place to the right; the rightmost tab stays.
    virtual void moveSelectedRight() = 0;

    // Closes the tab at `index` after shouldCloseTab agreed: tabWillClose, removal, tabClosed, and
    // tabActivated for the tab that takes its place when it was the active one (the one to its
    // right, else the one to its left). Closing the last tab closes the window. Answers whether
    // the tab closed.
    virtual bool closeTab(int index) = 0;
    virtual bool closeActive() = 0;
    // Closes the window without asking: tabWillClose and tabClosed for every tab from the last to
    // the first, then windowWillClose. Afterwards the strip is empty and shows nothing.
    virtual void closeWindow() = 0;
    virtual bool isClosed() const = 0;

    virtual void setTitle(int index, const std::string& title) = 0;
    virtual std::string title(int index) const = 0;
    // The icon is one of the client's named images ("contacts", "inbox", the screen keys, ...);
    // a name the desktop cannot show gets a plain fallback image.
    virtual void setIcon(int index, const std::string& imageName) = 0;

    // The progress bar drawn centred over the tab's view: a fraction 0..1 shows it, nothing hides
    // it. Each tab keeps its own; the window draws the active tab's.
    virtual void setProgress(int index, std::optional<double> fraction) = 0;
    // The words shown with the tab's progress bar ("" none), and a Cancel button that calls
    // `cancel` (none: no button).
    virtual void setProgressText(int index, const std::string& text,
                                 std::function<void()> cancel) = 0;

    // Whether tabs may be dragged out into windows of their own.
    virtual void setTearingAllowed(bool allowed) = 0;

    // Shows the window (nothing is shown before the first call).
    virtual void show() = 0;
    // Brings the window to the front and gives it the keyboard focus.
    virtual void activate() = 0;
    // Gives the keyboard focus to the active tab's view.
    virtual void focusActiveContents() = 0;

    // The tab window as a window: frame, zoom, miniaturising, style. Its webView() is the active
    // tab's view (std::out_of_range when there is none), and window delegates are not used: the
    // window's close hooks are the TabStripDelegate's.
    virtual Window& window() = 0;
};

class TabStripFactory {
  public:
    virtual ~TabStripFactory() = default;
    // A new, hidden tab window without tabs whose hooks go to `delegate`, which must outlive it.
    virtual std::unique_ptr<TabStrip> createTabStrip(TabStripDelegate& delegate) = 0;
};

}  // namespace zv

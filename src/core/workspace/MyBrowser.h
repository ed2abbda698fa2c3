#pragma once
// MyBrowser: the tab window's tab model. It owns the window (a TabStrip from the platform's
// factory) and the MyTabContents of its tabs, and answers the strip's hooks: whether a tab or the
// whole window may close (with the close-all and the save-as-draft questions), what happens when
// a tab closes or becomes active, and what the closing window does. There is one tab window per
// session (TabRegistry::tabsBrowser); a tab torn off into a window of its own gets a further
// MyBrowser, which the session's browser keeps.
#include "core/platform/TabStrip.h"
#include "core/session/AppContext.h"

#include <memory>
#include <string>
#include <vector>

namespace zv {

class TabWindowHost;
class MyTabContents;

class MyBrowser final : public TabStripDelegate, public std::enable_shared_from_this<MyBrowser> {
  public:
    // A new, empty browser with its hidden window (the initialiser clears closeQuestionAsked).
    static std::shared_ptr<MyBrowser> create(AppContext& ctx, TabWindowHost& documents);
    ~MyBrowser() override;
    MyBrowser(const MyBrowser&) = delete;
    MyBrowser& operator=(const MyBrowser&) = delete;

    // ---- The window
    // The window has no new-tab button, so there is nothing to switch off.
    void disableNewTabButton() {}
    void disableTabTearing();
    void showWindow();
    void activateWindow();
    // Gives the keyboard focus to the active tab's page.
    void focusTabContents();
    Window& window();
    bool isClosed() const;
    TabStrip& strip() { return *strip_; }

    // ---- Tabs. Indexes run from 0, left to right.
    // Adds a tab made with the tab initialiser at the end of the strip, in the foreground when
    // asked; nullptr when no tab could be made.
    std::shared_ptr<MyTabContents> addBlankTabInForeground(bool foreground, bool alwaysShow);
    int tabCount() const;
    std::shared_ptr<MyTabContents> tabAtIndex(int index) const;
    int indexOfTab(const MyTabContents& tab) const;
    std::shared_ptr<MyTabContents> activeTab() const;
    int activeIndex() const;
    void selectTabAtIndex(int index);
    void selectLastTab();
    // Moves the selected tab one place to the right.
    void moveTabRight();
    // Each closes through the may-close hook; answers whether the tab closed.
    bool closeActiveTab();
    bool closeTabAtIndex(int index);
    // Closes the window and every tab in it without asking.
    void closeWindow();

    // The browser among the session's tab windows that shows `view`, or nullptr.
    std::shared_ptr<MyBrowser> browserShowing(const WebView& view);
    // The windows that tabs were torn off into, still open.
    std::vector<std::shared_ptr<MyBrowser>> detachedBrowsers() const;

    // ---- Own operations
    void md5(const std::string& value) { m_md5 = value; }
    bool questionAlreadyAsked() const;
    // Whether the whole window may close without the close-all question. openTabCount is left
    // alone: every tab takes itself off it as it closes.
    bool canCloseAppWithoutConfirmation();
    // Whether the whole window may close, asking the user when several tabs are open.
    bool shouldCloseAllTabs();
    // The window never closes on its own: its close button closes the tabs.
    bool windowShouldClose() const { return false; }
    // Whether the tab at `index` may close: e-mail forms ask whether to keep a draft.
    bool shouldCloseTabAtIndex(int index);

    std::string m_md5;

    // ---- TabStripDelegate
    bool shouldCloseTab(TabStrip& strip, int index) override;
    void tabWillClose(TabStrip& strip, int index) override;
    void tabClosed(TabStrip& strip, WebView& view) override;
    void tabActivated(TabStrip& strip, int index) override;
    bool shouldCloseWindow(TabStrip& strip) override;
    void windowWillClose(TabStrip& strip) override;
    TabStrip* tabDetached(TabStrip& strip, int index) override;

  private:
    MyBrowser(AppContext& ctx, TabWindowHost& documents);

    std::shared_ptr<MyTabContents> tabShowing(const WebView* view) const;
    // Lets go of a closed tab after the current event: its document may still be running.
    void releaseLater(std::shared_ptr<MyTabContents> tab);

    AppContext& ctx_;
    TabWindowHost& documents_;
    std::unique_ptr<TabStrip> strip_;
    std::vector<std::shared_ptr<MyTabContents>> tabs_;  // in no particular order; the strip orders
    std::vector<std::shared_ptr<MyBrowser>> detached_;
    // The tab that closed last: the window-closing hook works through it when no tab is left
    // (it is let go only after the closing event).
    std::weak_ptr<MyTabContents> lastClosed_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace zv

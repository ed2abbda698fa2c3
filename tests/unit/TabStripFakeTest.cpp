// The fake tab window keeps the hook order that the tab-window controllers are written against;
// these cases pin that order down so that a controller test on the fake means the same as a
// session on the real window.
#include "tests/support/FakeTabStrip.h"

#include <gtest/gtest.h>

#include <memory>

namespace zv {
namespace {

class StubView final : public WebView {
  public:
    void setDelegate(WebViewDelegate*) override {}
    void load(const std::string&) override {}
    void runScript(const std::string&) override {}
    void setCustomUserAgent(const std::string&) override {}
    void stopLoading() override {}
    std::string title() const override { return ""; }
    std::string url() const override { return ""; }
    std::string documentUrl() const override { return ""; }
    void print() override {}
};

class Delegate final : public TabStripDelegate {
  public:
    bool shouldCloseTab(TabStrip&, int) override { return allowTabClose; }
    void tabWillClose(TabStrip& s, int index) override { closing.push_back(s.title(index)); }
    void tabActivated(TabStrip& s, int index) override { activated.push_back(s.title(index)); }
    bool shouldCloseWindow(TabStrip&) override { return allowWindowClose; }
    void windowWillClose(TabStrip& s) override { windowClosedWithTabs = s.count(); }
    TabStrip* tabDetached(TabStrip&, int) override {
        if (!factory)
            return nullptr;
        torn = factory->createTabStrip(tornDelegate);
        return torn.get();
    }

    bool allowTabClose = true;
    bool allowWindowClose = false;
    std::vector<std::string> closing, activated;
    // Stays at -1 until windowWillClose has run, so a later 0 proves both that the hook came and
    // that no tab was left by then.
    int windowClosedWithTabs = -1;
    TabStripFactory* factory = nullptr;
    std::unique_ptr<TabStrip> torn;

  private:
    class Quiet final : public TabStripDelegate {
        bool shouldCloseTab(TabStrip&, int) override { return true; }
        void tabWillClose(TabStrip&, int) override {}
        void tabActivated(TabStrip&, int) override {}
        bool shouldCloseWindow(TabStrip&) override { return true; }
        void windowWillClose(TabStrip&) override {}
    } tornDelegate;
};

class FakeTabStripTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            const int index = strip.addTab(views[i], /*foreground=*/false, true);
            strip.setTitle(index, std::string(1, static_cast<char>('a' + i)));
        }
        // Drops whatever the setup recorded, so that each test compares only its own steps.
        delegate.activated.clear();
        strip.events.clear();
    }
    // Declared before strip, which is constructed from it; destruction runs in reverse, so the
    // delegate also outlives the strip.
    Delegate delegate;
    FakeTabStrip strip{delegate};
    StubView views[3];
};

TEST_F(FakeTabStripTest, ClosingTheActiveTabActivatesTheOneThatTakesItsPlace) {
    strip.select(1);
    strip.events.clear();
    EXPECT_TRUE(strip.closeActive());
    EXPECT_EQ(strip.events, (std::vector<std::string>{"closeTab 1", "hook:shouldCloseTab 1",
                                                      "hook:tabWillClose 1", "hook:tabClosed",
                                                      "hook:tabActivated 1"}));
    EXPECT_EQ(strip.titles(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(delegate.activated, (std::vector<std::string>{"b", "c"}));
    // The rightmost tab closing hands over to its left neighbour.
    EXPECT_TRUE(strip.closeActive());
    EXPECT_EQ(strip.activeIndex(), 0);
    EXPECT_EQ(delegate.activated.back(), "a");
}

TEST_F(FakeTabStripTest, RefusedCloseKeepsTheTabAndTheLastTabTakesTheWindow) {
    delegate.allowTabClose = false;
    EXPECT_FALSE(strip.userCloseTab(0));
    EXPECT_EQ(strip.count(), 3);
    // A refusal ends the close at the question, before tabWillClose.
    EXPECT_TRUE(delegate.closing.empty());

    delegate.allowTabClose = true;
    strip.closeTab(2);
    strip.closeTab(1);
    EXPECT_FALSE(strip.isClosed());
    // allowWindowClose is still false here, so closing the last tab takes the window along without
    // needing a yes to shouldCloseWindow.
    strip.closeTab(0);
    EXPECT_TRUE(strip.isClosed());
    EXPECT_EQ(delegate.windowClosedWithTabs, 0);
    EXPECT_EQ(strip.addTab(views[0], true, true), -1) << "a closed window takes no tabs";
}

TEST_F(FakeTabStripTest, WindowCloseButtonAsksAndClosesEveryTab) {
    EXPECT_FALSE(strip.userCloseWindow());
    EXPECT_EQ(strip.count(), 3);
    delegate.allowWindowClose = true;
    EXPECT_TRUE(strip.userCloseWindow());
    // Tabs go from the right end to the left, so the remaining indexes stay valid.
    EXPECT_EQ(delegate.closing, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_TRUE(delegate.activated.empty()) << "no activation while the window closes";
    EXPECT_EQ(delegate.windowClosedWithTabs, 0);
}

TEST_F(FakeTabStripTest, ProgramMovesAreSilentUserDragsAndTearOffsAreReported) {
    strip.select(0);
    strip.moveSelectedRight();
    strip.moveSelectedRight();
    // The third call finds a at the right end already and leaves the order as it is.
    strip.moveSelectedRight();
    EXPECT_EQ(strip.titles(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(strip.activeIndex(), 2);

    strip.userMoveTab(2, 0);
    EXPECT_EQ(strip.titles(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(strip.activeIndex(), 0) << "the active tab moves with the drag";
    EXPECT_EQ(strip.events.back(), "hook:tabMoved 2 0");

    FakeTabStripFactory factory;
    delegate.factory = &factory;
    strip.setTearingAllowed(false);
    EXPECT_FALSE(strip.userDetachTab(1));
    strip.setTearingAllowed(true);
    ASSERT_TRUE(strip.userDetachTab(0));
    EXPECT_EQ(strip.titles(), (std::vector<std::string>{"b", "c"}));
    ASSERT_EQ(factory.created.size(), 1u);
    // The new strip shows the very same view object, so the page moves along instead of being
    // loaded again.
    EXPECT_EQ(factory.created[0]->view(0), &views[0]);
    EXPECT_EQ(factory.created[0]->title(0), "a");
    EXPECT_TRUE(factory.created[0]->shown);
    EXPECT_TRUE(delegate.closing.empty()) << "a torn-off tab does not close";
}

}  // namespace
}  // namespace zv

// The menu bar following the active tab, and chosen entries going back into the pages, on the
// fake menu bar and the fake "menu" service of the workspace session.
#include "tests/unit/NavigationWiringSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

class MenuWiring : public ::testing::Test, public WorkspaceSession {
  protected:
    void SetUp() override {
        startSession();
        menuCalls.clear();
    }

    FakeMenuBar& bar() { return fakes.menus; }
    // The page calls a tab's page received since the last look, without the focus calls.
    std::vector<std::string> pageCalls(const std::string& key) {
        std::vector<std::string> calls;
        for (const auto& s : viewOf(*tab(key)).scripts) {
            if (!s.starts_with("focusTab("))
                calls.push_back(s);
        }
        viewOf(*tab(key)).scripts.clear();
        return calls;
    }
    void select(const std::string& key) {
        browser->selectTabAtIndex(browser->indexOfTab(*tab(key)));
    }
};

std::vector<std::string> titles(const std::vector<MenuItem>& items) {
    std::vector<std::string> t;
    for (const auto& i : items) t.push_back(i.title);
    return t;
}

TEST_F(MenuWiring, TheContactsScreenShowsTheGoToMenuAndTheDefaultMenu) {
    select("C");
    EXPECT_EQ(bar().builtTitles(), (std::vector<std::string>{"GoTo", "Contacts", "Documents"}));
    EXPECT_EQ(menuCalls, std::vector<std::string>{""});
    EXPECT_EQ(ctx.state.currentModule, "crm");
    EXPECT_TRUE(bar().moduleItemVisible);

    // One GoTo entry per initial screen, in "pos" order, each with its Control key.
    const auto& goTo = bar().menu("GoTo").items();
    EXPECT_EQ(titles(goTo), (std::vector<std::string>{"Home dashboard", "CRM", "Inbox", "Agenda"}));
    std::vector<std::string> keys;
    for (const auto& i : goTo) {
        EXPECT_TRUE(i.controlModifier);
        keys.push_back(i.shortcut.value_or("-"));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"h", "c", "i", "a"}));
    EXPECT_EQ(myDocument(tab("C"))->m_menuIDs,
              (std::vector<std::string>{"tm_goto_home_dashboard", "tm_goto_contacts_from_login",
                                        "tm_goto_inbox", "tm_goto_agenda", "tm_new_contact",
                                        "tm_files"}));

    // Choosing a module entry asks the contacts screen's page.
    pageCalls("C");
    bar().choose("Contacts", "New contact");
    EXPECT_EQ(pageCalls("C"), std::vector<std::string>{"manage_pop_items('tm_new_contact');"});
}

TEST_F(MenuWiring, TheBarFollowsTheActiveTabAndKeepsWhatItFetched) {
    select("C");
    const int removes = bar().removeCalls;
    select("I");  // no menu of its own is known for the inbox: GoTo only, nothing fetched
    EXPECT_EQ(bar().builtTitles(), std::vector<std::string>{"GoTo"});
    EXPECT_EQ(ctx.state.currentModule, "inbox");
    select("C");  // the default menu comes from what was fetched before
    EXPECT_EQ(bar().builtTitles(), (std::vector<std::string>{"GoTo", "Contacts", "Documents"}));
    EXPECT_EQ(menuCalls, std::vector<std::string>{""});
    EXPECT_EQ(bar().removeCalls, removes + 2);

    // The same module again changes nothing.
    myDocument(tab("C"))->reloadModuleMenu("crm");
    EXPECT_EQ(bar().removeCalls, removes + 2);
}

TEST_F(MenuWiring, ANewTabFetchesItsModulesMenu) {
    viewOf(*tab("D")).raiseCreateWindow(screenUrl("inbox/inbox", "&folder=2"));
    const auto added = lastTab();
    loadPage(viewOf(*added), screenUrl("inbox/inbox", "&folder=2"), "Inbox 2");
    EXPECT_EQ(menuCalls, std::vector<std::string>{"inbox"});
    EXPECT_EQ(bar().builtTitles(), (std::vector<std::string>{"GoTo", "Inbox"}));
    EXPECT_EQ(ctx.state.menuCaptions.at("tm_goto_inbox"), "Inbox 2");

    // A screen without a module asks for the menu named like its icon, and shows GoTo only
    // when the service has none.
    viewOf(*tab("D")).raiseCreateWindow(screenUrl("task/tasks"));
    loadPage(viewOf(*lastTab()), screenUrl("task/tasks"), "Tasks");
    EXPECT_EQ(menuCalls, (std::vector<std::string>{"inbox", "tasks"}));
    EXPECT_EQ(bar().builtTitles(), std::vector<std::string>{"GoTo"});
    EXPECT_EQ(ctx.state.moduleMenus.count("tasks"), 0u);
}

TEST_F(MenuWiring, AGoToEntrySelectsItsTabOrAsksTheContactsScreen) {
    select("C");
    bar().choose("GoTo", "Agenda");
    EXPECT_EQ(browser->activeTab(), tab("A"));
    EXPECT_TRUE(pageCalls("C").empty());

    // With the agenda tab closed, the contacts screen's page is asked to open it; its function
    // depends on the module shown.
    browser->closeTabAtIndex(browser->indexOfTab(*tab("A")));
    fakes.loop.runPending();
    select("C");
    pageCalls("C");
    myDocument(tab("C"))->processMenuItem_GoTo("tm_goto_agenda", "crm");
    EXPECT_EQ(pageCalls("C"), std::vector<std::string>{"manage_pop_items('tm_goto_agenda');"});
    myDocument(tab("C"))->processMenuItem_GoTo("tm_goto_agenda", "inbox");
    EXPECT_EQ(pageCalls("C"), std::vector<std::string>{"top_menu_click('tm_goto_agenda');"});

    // "tm_goto_contacts" only shows the contacts tab.
    select("I");
    viewOf(*tab("I")).raiseAlert("mac::menuGoTo::tm_goto_contacts");
    EXPECT_EQ(browser->activeTab(), tab("C"));
    EXPECT_TRUE(pageCalls("C").empty());
}

TEST_F(MenuWiring, WithoutAContactsTabTheFirstTabIsAskedToRetry) {
    browser->closeTabAtIndex(browser->indexOfTab(*tab("C")));
    browser->closeTabAtIndex(browser->indexOfTab(*tab("A")));
    fakes.loop.runPending();
    viewOf(*tab("I")).raiseAlert("mac::menuGoTo::tm_goto_agenda");
    EXPECT_EQ(pageCalls("D"),
              std::vector<std::string>{"manage_pop_items('tm_goto_agenda','retry');"});
}

TEST_F(MenuWiring, ReloadmenuShowsTheDefaultMenuWithoutGoTo) {
    select("I");
    viewOf(*tab("I")).raiseAlert("mac::reloadmenu::");
    EXPECT_EQ(bar().builtTitles(), (std::vector<std::string>{"Contacts", "Documents"}));
    EXPECT_EQ(menuCalls, std::vector<std::string>{""});
    EXPECT_EQ(ctx.state.currentModule, "inbox");
    // Its entries are chosen through the document that rebuilt the bar.
    pageCalls("C");
    bar().choose("Documents", "Files");
    EXPECT_EQ(pageCalls("C"), std::vector<std::string>{"top_menu_click('tm_files');"});

    // A refused menu leaves the fixed menus only.
    serviceMenus.clear();
    viewOf(*tab("I")).raiseAlert("mac::reloadmenu::");
    EXPECT_TRUE(bar().builtTitles().empty());
}

TEST_F(MenuWiring, TheFixedItemsActOnTheDocumentThatBuiltTheBar) {
    select("I");
    ASSERT_TRUE(bar().moduleItemVisible);
    pageCalls("I");
    bar().moduleItemAction();
    EXPECT_EQ(pageCalls("I"), std::vector<std::string>{"top_menu_click('refresh');"});

    menuCalls.clear();
    bar().applicationItem6();  // reload menu
    EXPECT_EQ(menuCalls, std::vector<std::string>{""});
    bar().applicationItem7();  // show contacts
    EXPECT_EQ(browser->activeTab(), tab("C"));

    // A screen without the module item hides it.
    viewOf(*tab("D")).raiseCreateWindow(screenUrl("task/tasks"));
    loadPage(viewOf(*lastTab()), screenUrl("task/tasks"), "Tasks");
    EXPECT_FALSE(bar().moduleItemVisible);
}

}  // namespace
}  // namespace zv

// Where navigations and page-requested windows go, through the documents of a session on the
// fakes: every outcome of the navigation decision, the four targets of a new-window request
// (popup, existing tab, the contacts shortcut, new tab) and what a finished page does.
#include "tests/unit/NavigationWiringSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zv {
namespace {

class NavigationWiring : public ::testing::Test, public WorkspaceSession {
  protected:
    void SetUp() override { startSession(); }
};

TEST_F(NavigationWiring, EveryDecisionOutcomeReachesTheDocumentAndTheDesktop) {
    struct Case {
        const char* name;
        std::string url;
        bool allow;
        bool identityChanges;
        bool origRequestChanges;
        std::optional<std::string> openedExternally;
    };
    const std::string internal = screenUrl("task/tasks", "&x=1&key=task_7");
    const Case cases[] = {
        {"no URL", "", true, false, false, std::nullopt},
        {"internal page", internal, true, true, true, std::nullopt},
        {"the blank template", kBase + "/users/templates/blank.html", false, true, true,
         std::nullopt},
        {"an e-mail view keeps the page", kBase + "/ZorvT/api/email/view/12", true, false, true,
         std::nullopt},
        {"about:blank", "about:blank", false, false, false, std::nullopt},
        {"outside web address", "https://www.example.test/a?b=1", false, false, true,
         "https://www.example.test/a?b=1"},
        {"outside mail address", "mailto:anna@example.test", false, false, true,
         "mailto:anna@example.test"},
        {"a local file is opened nowhere", "file:///etc/passwd", false, false, true, std::nullopt},
        {"another scheme is opened nowhere", "zvhelper://run?x", false, false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MyDocument& doc = *myDocument(tab("I"));
        const std::string url = doc.m_webUrl, page = doc.m_webPage, orig = doc.m_origRequest;
        ctx.state.externalUrlOpened = false;
        fakes.desktop.openedUrls.clear();

        EXPECT_EQ(viewOf(*tab("I")).raiseNavigation(c.url), c.allow);
        EXPECT_EQ(doc.m_webUrl != url, c.identityChanges);
        if (c.identityChanges) {
            EXPECT_EQ(doc.m_webUrl, c.url);
        }
        EXPECT_EQ(doc.m_origRequest != orig, c.origRequestChanges);
        EXPECT_EQ(ctx.state.externalUrlOpened, c.openedExternally.has_value());
        EXPECT_EQ(fakes.desktop.openedUrls, c.openedExternally
                                                ? std::vector<std::string>{*c.openedExternally}
                                                : std::vector<std::string>{});
        // Put the identity back, so every case starts from the inbox page.
        loadPage(viewOf(*tab("I")), screenUrl("inbox/inbox"), "Inbox");
    }
    EXPECT_EQ(myDocument(tab("I"))->m_webPageKey, screenUrl("inbox/inbox"));
}

TEST_F(NavigationWiring, EveryInitialTabNamesItsScreenAfterTheLoginPage) {
    // Whichever tab's page finished first after the login page, each has its screen key.
    std::map<std::string, std::optional<std::string>> keys;
    for (const auto& [key, t] : initialTabs) keys[key] = myDocument(t)->m_webPageTitle;
    EXPECT_EQ(keys, (std::map<std::string, std::optional<std::string>>{
                        {"A", "agenda"}, {"C", "crm"}, {"D", "Dashboard"}, {"I", "inbox"}}));
    EXPECT_FALSE(ctx.state.firstNavigationPending);
    EXPECT_FALSE(ctx.state.loginWindowPending);
    EXPECT_EQ(windows().sizableWindows.count("inbox"), 1u);
}

TEST_F(NavigationWiring, APageKeyAfterKeyNamesTheTabByIt) {
    MyDocument& doc = *myDocument(tab("I"));
    viewOf(*tab("I")).raiseNavigation(screenUrl("crm/contact", "&id=4") + "&key=contact_4");
    EXPECT_EQ(doc.m_webPageKey, "contact_4");
    EXPECT_EQ(doc.m_webPage, "page=crm/contact&id=4&cid=12&werk=7&h=abc&key=contact_4");
}

TEST_F(NavigationWiring, ANewScreenOpensInANewTabAndAgainInTheSameTab) {
    const std::string tasks = screenUrl("task/tasks");
    FakeWebView& inbox = viewOf(*tab("I"));
    inbox.raiseCreateWindow(tasks);

    ASSERT_EQ(browser->tabCount(), 5);
    const auto added = lastTab();
    EXPECT_EQ(browser->activeTab(), added);
    EXPECT_EQ(viewOf(*added).loads, std::vector<std::string>{tasks});
    EXPECT_EQ(windows().urlTabs.at(tasks).lock(), added);
    EXPECT_EQ(ctx.state.lastNewTabUrl, tasks);
    EXPECT_FALSE(ctx.state.noNewTabYet);

    // Its first page names it: caption, icon and key, and the screen is registered as shown.
    loadPage(viewOf(*added), tasks, "Tasks");
    EXPECT_EQ(added->title(), "Tasks");
    EXPECT_EQ(added->iconName(), "tasks");
    EXPECT_EQ(added->m_key, tasks);
    EXPECT_EQ(myDocument(added)->m_webPageTitle, "tasks");
    EXPECT_EQ(windows().sizableWindows.count("tasks"), 1u);
    fakes.loop.advance(1.0);
    EXPECT_EQ(viewOf(*added).scripts, std::vector<std::string>{"selected_screen('tasks');"});

    // The same request again shows that tab instead of a sixth one.
    browser->selectTabAtIndex(1);
    inbox.raiseCreateWindow(tasks);
    EXPECT_EQ(browser->tabCount(), 5);
    EXPECT_EQ(browser->activeTab(), added);
    EXPECT_TRUE(strip->fakeWindow().visible);
}

TEST_F(NavigationWiring, AnInitialScreenIsReusedThroughItsLink) {
    browser->selectTabAtIndex(0);
    viewOf(*tab("D")).raiseCreateWindow(screenUrl("agenda/agenda"));
    EXPECT_EQ(browser->tabCount(), 4);
    EXPECT_EQ(browser->activeTab(), tab("A"));
}

TEST_F(NavigationWiring, AContactLinkShowsTheContactInTheContactsTab) {
    const std::string domain = "127.0.0.1:8765";
    struct Case {
        const char* name;
        std::string url;
        std::vector<std::string> contactsScripts;
    };
    const Case cases[] = {
        {"with a contact",
         "http://" + domain + "/screen-one?n_id=42",
         {"navigate_to_contact2('42');"}},
        {"an id cannot add script",
         "http://" + domain + "/screen-one?n_id=1');alert('x",
         {"navigate_to_contact2('1\\');alert(\\'x');"}},
        {"without a contact", "http://" + domain + "/screen-one", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewOf(*tab("C")).scripts.clear();
        browser->selectTabAtIndex(0);
        viewOf(*tab("D")).raiseCreateWindow(c.url);
        EXPECT_EQ(browser->tabCount(), 4);
        EXPECT_EQ(browser->activeTab(), tab("C"));
        std::vector<std::string> scripts;
        for (const auto& s : viewOf(*tab("C")).scripts) {
            if (s.starts_with("navigate_to_contact2"))
                scripts.push_back(s);
        }
        EXPECT_EQ(scripts, c.contactsScripts);
    }
}

TEST_F(NavigationWiring, APopupPageOpensOnePopupWindowAndNoTab) {
    FakeWebView& agenda = viewOf(*tab("A"));
    const std::size_t windowsBefore = fakes.windows.windows.size();
    agenda.raiseCreateWindow(chatUrl());

    EXPECT_EQ(browser->tabCount(), 4);
    ASSERT_EQ(fakes.windows.windows.size(), windowsBefore + 1);
    FakeWindow& popup = *fakes.windows.lastWindow();
    EXPECT_EQ(popup.view.loads, std::vector<std::string>{chatUrl()});
    EXPECT_EQ(popup.windowTitle, "Zorvane");
    // The chat popup's own size, centred on the 1440 x 900 screen, not resizable or zoomable.
    EXPECT_EQ(popup.frame(), (Rect{380, 180, 680, 540}));
    EXPECT_EQ(popup.style, kStyleTitled | kStyleClosable | kStyleMiniaturizable);
    EXPECT_FALSE(popup.zoomButtonEnabled);
    EXPECT_TRUE(popup.visible);
    EXPECT_FALSE(strip->fakeWindow().fullScreenAllowed);
    EXPECT_EQ(windows().popupWindows.count(chatUrl()), 1u);

    // Its page is a popup page: no tab caption, no screen call.
    loadPage(popup.view, chatUrl(), "Chat");
    fakes.loop.advance(1.0);
    EXPECT_TRUE(popup.view.scripts.empty());
    EXPECT_TRUE(log.contains("webviewDidFinishNavigation: popup URL: " + chatUrl()));

    // A second request brings the open popup forward.
    const int fronted = popup.orderFrontCalls;
    agenda.raiseCreateWindow(chatUrl());
    EXPECT_EQ(fakes.windows.windows.size(), windowsBefore + 1);
    EXPECT_EQ(popup.orderFrontCalls, fronted + 1);

    // Once it has closed, a request opens a new one instead of reaching for the gone window.
    ctx.state.windowsClosable = true;
    ASSERT_TRUE(popup.userClose());
    fakes.loop.runPending();
    agenda.raiseCreateWindow(chatUrl());
    ASSERT_NE(fakes.windows.lastWindow(), nullptr);
    EXPECT_EQ(fakes.windows.lastWindow()->view.loads, std::vector<std::string>{chatUrl()});
    EXPECT_TRUE(fakes.windows.lastWindow()->visible);
}

TEST_F(NavigationWiring, AnOutsideAddressFromAWindowRequestGoesToTheDefaultBrowserOnly) {
    // The page's window.open is judged first; an outside address never becomes a tab.
    FakeWebView& inbox = viewOf(*tab("I"));
    EXPECT_EQ(inbox.raiseNavigation("https://www.example.test/help", false), false);
    EXPECT_EQ(fakes.desktop.openedUrls, std::vector<std::string>{"https://www.example.test/help"});
    EXPECT_TRUE(ctx.state.externalUrlOpened);
    // A later window request of a page clears the flag again.
    inbox.raiseCreateWindow(screenUrl("agenda/agenda"));
    EXPECT_FALSE(ctx.state.externalUrlOpened);
}

TEST_F(NavigationWiring, ASecondTabOfTheSameScreenSelectsTheFirst) {
    const std::string first = screenUrl("task/tasks", "&view=1");
    const std::string second = screenUrl("task/tasks", "&view=2");
    viewOf(*tab("I")).raiseCreateWindow(first);
    const auto older = lastTab();
    loadPage(viewOf(*older), first, "Tasks");
    viewOf(*tab("I")).raiseCreateWindow(second);
    const auto newer = lastTab();
    ASSERT_NE(newer, older);
    loadPage(viewOf(*newer), second, "Tasks");

    EXPECT_EQ(browser->activeTab(), older);
    EXPECT_EQ(browser->tabCount(), 6);  // the newer tab stays open
    EXPECT_EQ(windows().sizableWindows.at("tasks").lock(), older);
}

TEST_F(NavigationWiring, WithoutATabWindowTheFirstRequestMakesOne) {
    // A session started without a tab window: the login page asks for the contacts screen.
    WorkspaceSession f;
    SessionState& s = f.ctx.state;
    ASSERT_EQ(applyInitParams(s, record()), InitParamsOutcome::Applied);
    s.onLoginScreen = false;
    s.loadingInitialTabs = false;
    const std::string crm = screenUrl("crm/crm", "&from_login=yes");
    f.startWindow->view.raiseCreateWindow(crm);

    ASSERT_NE(f.windows().tabsBrowser, nullptr);
    ASSERT_EQ(f.fakes.tabStrips.created.size(), 1u);
    FakeTabStrip& made = *f.fakes.tabStrips.created.back();
    ASSERT_EQ(made.count(), 1);
    EXPECT_TRUE(f.windows().tabsBrowser->tabAtIndex(0)->m_alreadySetTitle);
    EXPECT_EQ(f.windows().urlTabs.count(crm), 1u);
    EXPECT_TRUE(made.shown);
    EXPECT_EQ(f.fakes.windows.splashShowCalls, 1);
    EXPECT_FALSE(f.fakes.windows.splashShown);
    // The start window goes once the page's request is over.
    EXPECT_FALSE(f.startWindow->closed);
    const FakeWindow* closedWindow = f.startWindow;
    f.fakes.loop.runPending();
    // Once closed, the window is let go: it is no longer among the live windows (and must not be
    // read through the old pointer).
    const auto& live = f.fakes.windows.windows;
    EXPECT_EQ(std::find(live.begin(), live.end(), closedWindow), live.end());
    EXPECT_EQ(f.fakes.desktop.quitRequests, 0);
}

TEST_F(NavigationWiring, FinishedPagesChooseTheirCaption) {
    struct Case {
        const char* name;
        std::string title;
        std::string caption;
    };
    const Case cases[] = {
        {"a page title", "Agenda - week 12", "Agenda - week 12"},
        {"\"CRM\" is the main caption", "CRM", "Zorvane CRM"},
        {"\"ZV WEB\" keeps the caption", "ZV WEB", "Earlier"},
        {"the login page has none", "Zorvane Login", ""},
    };
    // A page without a page entry keeps the caption the title gave it.
    const std::string page = kBase + "/ZorvT/misc/page.php?x=1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx.state.lastCaption = "Earlier";
        loadPage(viewOf(*tab("A")), page, c.title);
        EXPECT_EQ(ctx.state.lastCaption, c.caption);
    }
    // A sizable screen's page entry names the screen and the caption.
    loadPage(viewOf(*tab("A")), screenUrl("agenda/agenda"), "Agenda - week 12");
    EXPECT_EQ(myDocument(tab("A"))->m_webPageTitle, "agenda");
    EXPECT_EQ(ctx.state.lastCaption, "agenda");

    // "setwndtitle" sets the caption the next page starts from.
    viewOf(*tab("A")).raiseAlert("mac::setwndtitle::Planning");
    EXPECT_EQ(ctx.state.lastCaption, "Planning");
    loadPage(viewOf(*tab("A")), page, "ZV WEB");
    EXPECT_EQ(ctx.state.lastCaption, "Planning");

    // The login page empties the title of its window.
    startWindow->windowTitle = "Zorvane";
    loadPage(startWindow->view, kBase + "/ZorvLogin/login.php?x=1", "Zorvane Login");
    EXPECT_EQ(startWindow->windowTitle, "");
}

TEST_F(NavigationWiring, EachEndingOfAFinishedPageDoesItsOwnSteps) {
    struct Case {
        const char* name;
        std::string url;
        std::string title;
        std::string lastNewTabUrl;
        bool registered;  // the screen is registered as shown (de-duplication ran)
        bool screenCall;  // selected_screen follows a second later
        bool lastTabRemoved;
    };
    const std::string taskForm = screenUrl("task/zv_task_frm", "&in_popup=1&id=3");
    const Case cases[] = {
        {"a sizable screen", screenUrl("task/tasks"), "Tasks", "", true, true, false},
        {"a screen in a frame of its own", screenUrl("task/tasks", "&iframe=1"), "Tasks", "", false,
         false, false},
        {"a page that is not sizable", screenUrl("call/frm", "&id=1"), "Call", "", false, false,
         false},
        {"an inline page", screenUrl("call/frm", "&inline=1"), "Call", "", false, false, false},
        {"the saved call form after the task form",
         kBase + "/ZorvT/users/zv_mac.php?page=call/frm&action=save", "Call", taskForm, false,
         false, true},
        {"the saved call form after another tab",
         kBase + "/ZorvT/users/zv_mac.php?page=call/frm&action=save", "Call",
         screenUrl("task/tasks"), false, false, false},
        {"no page entry and no caption", kBase + "/ZorvT/misc/page.php?x=1", "ZV WEB", "", false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceSession f;
        f.startSession();
        SessionState& s = f.ctx.state;
        s.inlineUrls = std::vector<std::string>{"&inline=1"};
        s.lastCaption = "";
        f.viewOf(*f.tab("A")).raiseCreateWindow(screenUrl("misc/other"));
        const auto added = f.lastTab();
        s.lastNewTabUrl = c.lastNewTabUrl;
        f.windows().sizableWindows.clear();
        loadPage(f.viewOf(*added), c.url, c.title);
        f.fakes.loop.advance(1.0);

        EXPECT_EQ(!f.windows().sizableWindows.empty(), c.registered);
        const auto& scripts = f.viewOf(*added).scripts;
        EXPECT_EQ(
            std::count_if(scripts.begin(), scripts.end(),
                          [](const std::string& x) { return x.starts_with("selected_screen("); }),
            c.screenCall ? 1 : 0);
        EXPECT_EQ(f.browser->tabCount(), c.lastTabRemoved ? 4 : 5);
    }
}

TEST_F(NavigationWiring, NothingHappensAfterTheCloseOfAllTabsWasAgreed) {
    ctx.state.closingAllTabs = true;
    const auto before = ctx.state.lastCaption;
    loadPage(viewOf(*tab("A")), screenUrl("task/tasks"), "Tasks");
    fakes.loop.advance(1.0);
    EXPECT_EQ(ctx.state.lastCaption, before);
    EXPECT_TRUE(viewOf(*tab("A")).scripts.empty());
}

}  // namespace
}  // namespace zv

// The tab window against the fake tab strip: how tabs are made and counted, the closing rules
// with their questions (answered by the fake dialogs), activation, and the tab commands.
#include "tests/support/CoreFixture.h"
#include "tests/support/FakeTabStrip.h"

#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/MyTabContents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zv {
namespace {

// A session's tab window on the fakes.
struct TabSession : CoreFixture {
    TabSession() {
        browser = MyBrowser::create(ctx, documents);
        windows().tabsBrowser = browser;
        strip = fakes.tabStrips.created.back();
    }

    // A tab as the page flow leaves it: its title, the screen key and page key of its document.
    std::shared_ptr<MyTabContents> addTab(const std::string& title,
                                          std::optional<std::string> screenKey = std::nullopt,
                                          const std::string& pageKey = "") {
        auto tab = browser->addBlankTabInForeground(true, true);
        EXPECT_NE(tab, nullptr);
        tab->setTitle(title);
        tab->m_key = title;
        myDocument(tab)->m_webPageTitle = std::move(screenKey);
        myDocument(tab)->m_webPage = pageKey;
        return tab;
    }
    FakeWebView& viewOf(const MyTabContents& tab) {
        return *dynamic_cast<FakeWebView*>(tab.view());
    }

    WindowRegistry& windows() { return documents.windows(); }

    DocumentController documents{ctx};
    std::shared_ptr<MyBrowser> browser;
    FakeTabStrip* strip = nullptr;
};

// The session is a separate base class, so that table tests can also build a fresh TabSession for
// each case inside one test body.
class TabWindow : public ::testing::Test, public TabSession {};

TEST_F(TabWindow, ATabGetsItsDocumentAWebViewForTabsAndIsCounted) {
    const auto first = addTab("one");
    ctx.state.allowTabsTearing = false;
    const auto second = browser->addBlankTabInForeground(false, true);
    ASSERT_NE(second, nullptr);

    const WebViewConfig& config = viewOf(*second).config;
    EXPECT_EQ(
        config.userScriptsAtStart,
        std::vector<std::string>{"window.print = function() "
                                 "{window.webkit.messageHandlers.print.postMessage('print')}"});
    EXPECT_EQ(config.scriptMessageHandlers, (std::vector<std::string>{"zv", "print"}));
    EXPECT_TRUE(config.javaScriptCanOpenWindows);
    EXPECT_FALSE(config.developerExtras);
    EXPECT_EQ(config.applicationNameForUserAgent, kUserAgentApplicationName);
    EXPECT_TRUE(viewOf(*second).customUserAgent.empty());

    MyDocument* doc = myDocument(second);
    EXPECT_EQ(doc->webView(), second->view());
    EXPECT_EQ(viewOf(*second).delegate, doc);
    EXPECT_EQ(doc->m_currentTab.lock(), second);
    EXPECT_TRUE(doc->m_displayAsTab);
    EXPECT_TRUE(doc->m_newTabJustAdded);
    EXPECT_EQ(doc->window(), nullptr);

    EXPECT_EQ(ctx.state.openTabCount, 2);
    EXPECT_EQ(browser->tabCount(), 2);
    EXPECT_EQ(browser->activeTab(), first);  // the second came in the background
    EXPECT_EQ(second->opener(), first);
    EXPECT_TRUE(strip->tabs[1].alwaysShow);
    EXPECT_FALSE(strip->tearingAllowed);

    // The progress bar is the tab's and is drawn by the strip: hidden at first, then shown.
    ASSERT_EQ(doc->pb, &second->progressBar());
    EXPECT_FALSE(strip->tabs[1].progress);
    doc->pb->setHidden(false);
    doc->pb->setDoubleValue(25);
    EXPECT_EQ(strip->tabs[1].progress, 0.25);
    doc->pb->setHidden(true);
    EXPECT_FALSE(strip->tabs[1].progress);
}

TEST_F(TabWindow, SetRequestLoadsTheLinkInTheTabsView) {
    const auto tab = addTab("one");
    // The return value is the tab's own view, and the link is also kept in m_origRequest.
    EXPECT_EQ(tab->setRequest("http://127.0.0.1/a"), tab->view());
    EXPECT_EQ(tab->m_origRequest, "http://127.0.0.1/a");
    EXPECT_EQ(viewOf(*tab).loads, std::vector<std::string>{"http://127.0.0.1/a"});
}

TEST_F(TabWindow, TheCloseAllQuestionIsAskedOnlyWhenTheCountAgrees) {
    struct Case {
        const char* name;
        int tabs;
        std::int64_t extraCount;  // openTabCount beyond the tab count
        bool autoClosing;
        std::optional<int> answer;  // the question's answer, when it is asked
        bool closes;
        std::int64_t countAfter;
    };
    // When closing is allowed, the tab count is taken off openTabCount at once. With 3 tabs and 1
    // extra the count is 4, which differs from 3, so nothing is asked and 4 - 3 leaves 1. A "no"
    // leaves the count at 2.
    const Case cases[] = {
        {"one tab never asks", 1, 0, false, std::nullopt, true, 0},
        {"two tabs ask, yes", 2, 0, false, kFirstButton, true, 0},
        {"two tabs ask, no", 2, 0, false, kSecondButton, false, 2},
        {"count differs: no question", 3, 1, false, std::nullopt, true, 1},
        {"closing itself: no question", 3, 0, true, std::nullopt, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own session, since the counters, flags and recorded questions would
        // otherwise carry over.
        TabSession f;
        const auto& b = f.browser;
        for (int i = 0; i < c.tabs; ++i) b->addBlankTabInForeground(true, true);
        f.ctx.state.openTabCount += c.extraCount;
        f.ctx.state.autoClosing = c.autoClosing;
        if (c.answer)
            f.fakes.dialogs.answers.push_back(*c.answer);

        EXPECT_EQ(b->shouldCloseAllTabs(), c.closes);
        const auto questions = f.fakes.dialogs.ofKind(FakeDialogs::Kind::Question);
        ASSERT_EQ(questions.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(questions[0].title, "Zorvane");
            EXPECT_EQ(questions[0].text, "Do you really want to close all opened tabs?");
            // closingAllTabs follows the answer: set after a yes, left unset after a no.
            EXPECT_EQ(f.ctx.state.closingAllTabs, c.closes);
        }
        EXPECT_EQ(f.ctx.state.openTabCount, c.countAfter);
        // The guard flag must be down again after either answer, or the next close request would
        // be refused.
        EXPECT_FALSE(f.ctx.state.closeQuestionAsked);
        EXPECT_EQ(b->tabCount(), c.tabs);  // the question closes nothing itself
    }
}

TEST_F(TabWindow, WhileTheCloseAllQuestionIsOnScreenAnotherRequestIsRefused) {
    addTab("one");
    // Stands for a dialog that is still open. The second request gets a plain false, and the count
    // stays at 1 because nothing was agreed.
    ctx.state.closeQuestionAsked = true;
    EXPECT_TRUE(browser->questionAlreadyAsked());
    EXPECT_FALSE(browser->shouldCloseAllTabs());
    EXPECT_EQ(ctx.state.openTabCount, 1);
}

TEST_F(TabWindow, TheWindowsCloseButtonClosesEveryTabAndThenTheApplication) {
    addTab("one");
    addTab("two");
    fakes.dialogs.answers = {kSecondButton};
    EXPECT_FALSE(strip->userCloseWindow());
    EXPECT_EQ(browser->tabCount(), 2);
    EXPECT_EQ(fakes.loop.quitCalls, 0);

    fakes.dialogs.answers = {kFirstButton};
    EXPECT_TRUE(strip->userCloseWindow());
    EXPECT_TRUE(browser->isClosed());
    EXPECT_EQ(log.count("[zv] tabWillCloseInBrowser: ["), 2u);
    EXPECT_EQ(fakes.loop.quitCalls, 1);  // the last tab gone: the application ends
    fakes.loop.runPending();
    EXPECT_EQ(windows().tabsBrowser, nullptr);
}

TEST_F(TabWindow, ClosingTheLastTabEndsTheApplicationAndAnyOtherTabDoesNot) {
    addTab("one", "crm");
    auto b = addTab("two", "inbox");
    std::weak_ptr<MyDocument> closedDoc = myDocumentPtr(b);
    FakeWebView& bView = viewOf(*b);
    b.reset();

    EXPECT_TRUE(strip->userCloseTab(1));
    EXPECT_EQ(bView.stopCalls, 1);
    EXPECT_TRUE(log.has("[zv] tabWillCloseInBrowser: [inbox] at index 1"));
    EXPECT_TRUE(log.has("[zv] closed!"));
    EXPECT_TRUE(log.has("[zv] Total tabs: 1"));
    EXPECT_EQ(fakes.loop.quitCalls, 0);
    EXPECT_FALSE(closedDoc.expired());  // still alive until the closing event is over
    fakes.loop.runPending();
    EXPECT_TRUE(closedDoc.expired());

    EXPECT_TRUE(strip->userCloseTab(0));
    EXPECT_EQ(ctx.state.openTabCount, 0);
    EXPECT_TRUE(browser->isClosed());
    EXPECT_EQ(fakes.loop.quitCalls, 1);
}

TEST_F(TabWindow, AClosingTabLeavesTheRegistriesOfSizableScreens) {
    const auto tab = addTab("Files", "files");
    myDocument(tab)->m_webUrl = "http://x/files";
    windows().sizableWindows["files"] = tab;
    windows().urlTabs["http://x/files"] = tab;
    windows().urlTabs["http://x/other"] = tab;
    addTab("keep");

    EXPECT_TRUE(strip->userCloseTab(0));
    EXPECT_TRUE(log.has("[zv] REMOVED tab: files, http://x/files"));
    EXPECT_EQ(windows().sizableWindows.count("files"), 0u);
    EXPECT_EQ(windows().urlTabs.count("http://x/files"), 0u);
    EXPECT_EQ(windows().urlTabs.count("http://x/other"), 1u);
}

TEST_F(TabWindow, EmailTabsAskWhetherToKeepTheDraft) {
    struct Case {
        const char* name;
        std::string pageKey;
        bool laravelEmail;
        std::optional<int> answer;
        bool closes;
        std::vector<std::string> scripts;  // page calls on the e-mail tab
    };
    const std::string compose = "page=zv_email&action=new";
    const Case cases[] = {
        {"mass mailing closes at once", "app=tindle_mass_email&x=1", false, std::nullopt, true, {}},
        {"viewing a message closes at once",
         "PAGE=ZV_EMAIL_VIEW&id=3",
         false,
         std::nullopt,
         true,
         {}},
        {"yes keeps the draft", compose, false, kFirstButton, true, {"ConfirmYes();"}},
        {"no drops it", compose, false, kSecondButton, true, {"ConfirmNo();"}},
        {"cancel keeps the tab", compose, false, kThirdButton, false, {}},
        {"REST e-mail: yes, the page closes the tab",
         compose,
         true,
         kFirstButton,
         false,
         {"ConfirmYes();"}},
        {"REST e-mail: no, likewise", compose, true, kSecondButton, false, {"ConfirmNo();"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabSession f;
        const auto& b = f.browser;
        f.ctx.state.useLaravelEmail = c.laravelEmail;
        b->addBlankTabInForeground(true, true);
        const auto mail = b->addBlankTabInForeground(true, true);
        myDocument(mail)->m_webPageTitle = "E-mail";
        myDocument(mail)->m_webPage = c.pageKey;
        b->selectTabAtIndex(0);
        auto* view = dynamic_cast<FakeWebView*>(mail->view());
        view->scripts.clear();
        if (c.answer)
            f.fakes.dialogs.answers.push_back(*c.answer);

        EXPECT_EQ(b->closeTabAtIndex(1), c.closes);
        EXPECT_EQ(b->tabCount(), c.closes ? 1 : 2);
        const auto questions = f.fakes.dialogs.ofKind(FakeDialogs::Kind::Question);
        ASSERT_EQ(questions.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(questions[0].text, "Save as draft??");  // the caption carries its own "?"
            EXPECT_EQ(questions[0].buttons.size(), 3u);
        }
        std::vector<std::string> calls;
        for (const auto& s : view->scripts) {
            if (s.rfind("Confirm", 0) == 0)
                calls.push_back(s);
        }
        EXPECT_EQ(calls, c.scripts);
        if (!c.closes) {
            EXPECT_EQ(b->activeTab(), mail);  // the tab in question was shown
        }
    }
}

TEST_F(TabWindow, AnEmailTabClosedByCommandAsksNothing) {
    addTab("one");
    const auto mail = addTab("mail", "email", "page=zv_email");
    // Skips the draft question that a compose page would otherwise raise.
    ctx.state.forceCloseScreen = true;
    EXPECT_TRUE(browser->closeTabAtIndex(1));
    EXPECT_TRUE(fakes.dialogs.asked.empty());
    // An e-mail form is not stopped while it closes: it may be saving the draft.
    EXPECT_FALSE(log.has("[zv] closed!"));
}

TEST_F(TabWindow, ActivationCallsThePageWithItsScreenKey) {
    const auto crm = addTab("CRM", "crm");
    const auto mail = addTab("Mail", "E-mail");
    const auto odd = addTab("Odd", "it's");
    const auto contacts = addTab("Contacts");
    for (const auto& t : {crm, mail, odd, contacts}) viewOf(*t).scripts.clear();
    const int focusBefore = strip->focusCalls;

    strip->userSelect(1);
    EXPECT_EQ(viewOf(*mail).scripts,
              (std::vector<std::string>{"focus_editor();", "focusTab('e-mail');"}));
    EXPECT_TRUE(log.has("[zv] activated tab: E-mail, title=Mail"));
    EXPECT_TRUE(log.has("[zv] focus editor"));

    strip->userSelect(2);  // a key from the service goes into the script as a literal
    EXPECT_EQ(viewOf(*odd).scripts, std::vector<std::string>{"focusTab('it\\'s');"});

    strip->userSelect(3);  // no screen key yet: the contacts tab is the main screen
    EXPECT_TRUE(viewOf(*contacts).scripts.empty());
    EXPECT_EQ(myDocument(contacts)->m_webPageTitle, "crm");
    EXPECT_TRUE(log.has("[zv] null tab"));
    EXPECT_EQ(strip->focusCalls, focusBefore + 3);
}

TEST_F(TabWindow, RemovingTheLastEmptyTabIsQuietAndCountsOnce) {
    const auto first = addTab("one");
    const auto empty = browser->addBlankTabInForeground(true, true);
    EXPECT_EQ(ctx.state.openTabCount, 2);
    log.clear();

    myDocument(empty)->removeLastEmptyTab();
    EXPECT_EQ(browser->tabCount(), 1);
    EXPECT_EQ(browser->tabAtIndex(0), first);
    EXPECT_EQ(ctx.state.openTabCount, 1);
    EXPECT_FALSE(log.contains("Total tabs"));
    EXPECT_FALSE(myDocument(empty)->m_displayAsTab);

    // Without any tab window the count still goes down.
    windows().tabsBrowser.reset();
    MyDocument* doc = myDocument(first);
    doc->setWebView(nullptr);
    doc->removeLastEmptyTab();
    EXPECT_EQ(ctx.state.openTabCount, 0);
}

TEST_F(TabWindow, PositionMainTabMovesTabZeroRight) {
    for (const char* t : {"a", "b", "c", "d"}) addTab(t);
    const auto doc = myDocumentPtr(browser->tabAtIndex(0));
    doc->positionMainTab(0);
    EXPECT_EQ(strip->titles(), (std::vector<std::string>{"a", "b", "c", "d"}));
    doc->positionMainTab(3);
    EXPECT_EQ(strip->titles(), (std::vector<std::string>{"b", "c", "d", "a"}));
}

// Four tabs, each opened from the one before, in a session past its first page.
struct CommandSession : TabSession {
    CommandSession() {
        for (const char* t : {"Home", "CRM", "Inbox", "Form"}) tabs.push_back(addTab(t));
        ctx.state.noNewTabYet = false;
        ctx.state.firstNavigationPending = false;
    }
    // "hideorderout" from the page of `tab`.
    void hideorderoutFrom(const std::shared_ptr<MyTabContents>& tab) {
        myDocument(tab)->hideorderout(tab->view());
    }
    std::vector<std::shared_ptr<MyTabContents>> tabs;
};

// Built like TabWindow: the base is a plain struct, so the forceclose table can create a
// CommandSession per case.
class TabCommands : public ::testing::Test, public CommandSession {};

TEST_F(TabCommands, HideorderoutRemembersTheTabAndReturnsToItsOpener) {
    // Form was opened from Inbox (the active tab when it was added).
    browser->selectTabAtIndex(3);
    ASSERT_EQ(tabs[3]->opener(), tabs[2]);
    hideorderoutFrom(tabs[3]);
    EXPECT_EQ(ctx.state.rememberedTabIndex, 3);
    EXPECT_EQ(ctx.state.rememberedTabTitle, "Form");
    EXPECT_EQ(windows().rememberedBrowser.lock(), browser);
    EXPECT_TRUE(log.has("[zv] parentOpener: Inbox"));
    EXPECT_TRUE(log.has("[zv] parentOpener index=2"));
    EXPECT_EQ(browser->activeIndex(), 2);

    // A tab without an opener returns to tab 0.
    browser->selectTabAtIndex(0);
    hideorderoutFrom(tabs[0]);
    EXPECT_EQ(browser->activeIndex(), 0);
}

TEST_F(TabCommands, ForcecloseClosesTheTabByKeyTitleOrRememberedIndex) {
    struct Case {
        const char* name;
        std::string key;
        std::string rememberedTitle;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"by key", "Inbox", "Form", {"Home", "CRM", "Form"}},
        {"by remembered title", "", "CRM", {"Home", "Inbox", "Form"}},
        {"nothing matches: the remembered index", "nope", "Form", {"Home", "CRM", "Inbox"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandSession t;
        t.browser->selectTabAtIndex(3);
        t.hideorderoutFrom(t.tabs[3]);
        t.ctx.state.rememberedTabTitle = c.rememberedTitle;
        const auto commandDoc = myDocumentPtr(t.tabs[3]);
        commandDoc->forceclose(c.key);
        EXPECT_EQ(t.strip->titles(), c.left);
        EXPECT_FALSE(t.ctx.state.forceCloseScreen);
        EXPECT_FALSE(commandDoc->m_displayAsTab);
        EXPECT_TRUE(t.fakes.dialogs.asked.empty());
        EXPECT_TRUE(t.log.has("[zv]    -->close tab"));
    }
}

TEST_F(TabCommands, ForcecloseWaitsForTheFirstPageOfASession) {
    ctx.state.zorvaneInitDone = true;
    ctx.state.firstNavigationPending = true;
    hideorderoutFrom(tabs[3]);
    myDocument(tabs[3])->forceclose("Inbox");
    EXPECT_EQ(browser->tabCount(), 4);
}

TEST_F(TabWindow, ForcecloseInAWindowWithOneTabClosesTheWindow) {
    const auto only = addTab("only");
    ctx.state.noNewTabYet = false;
    ctx.state.firstNavigationPending = false;
    myDocument(only)->hideorderout(only->view());
    myDocument(only)->forceclose("");
    EXPECT_TRUE(browser->isClosed());
    EXPECT_EQ(ctx.state.openTabCount, -1);  // the window's close and the command both count it
    EXPECT_EQ(fakes.loop.quitCalls, 1);
}

TEST_F(TabWindow, ATornOffTabMovesToAWindowOfItsOwn) {
    addTab("one");
    const auto moved = addTab("two");
    ASSERT_TRUE(strip->userDetachTab(1));
    ASSERT_EQ(fakes.tabStrips.created.size(), 2u);
    FakeTabStrip* other = fakes.tabStrips.created.back();
    EXPECT_EQ(other->titles(), std::vector<std::string>{"two"});
    EXPECT_TRUE(other->shown);

    const auto otherBrowser = moved->browser();
    ASSERT_NE(otherBrowser, browser);
    EXPECT_EQ(otherBrowser->tabAtIndex(0), moved);
    EXPECT_EQ(myDocument(moved)->getMyBrowser(), otherBrowser);
    EXPECT_EQ(browser->tabCount(), 1);
    EXPECT_EQ(ctx.state.openTabCount, 2);

    // Its window closing with the last tab leaves the session's window in charge.
    EXPECT_TRUE(other->userCloseTab(0));
    EXPECT_EQ(fakes.loop.quitCalls, 0);
    fakes.loop.runPending();
    EXPECT_TRUE(browser->detachedBrowsers().empty());

    ctx.state.allowTabsTearing = false;
    addTab("three");
    EXPECT_FALSE(strip->userDetachTab(1));
}

}  // namespace
}  // namespace zv

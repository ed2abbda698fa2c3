#include "tests/support/LogCapture.h"

#include "core/workspace/NavigationPolicy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/util/Log.h"

namespace zv::workspace {
namespace {

// Returns a fresh Settings by value, so a test can change its own copy. The service root has no
// trailing slash, the cloud root has one, and the domain carries no scheme; the URLs in the tables
// below are written to match these forms.
Settings testSettings() {
    Settings s = Settings::defaults("/tmp/zv-test");
    s.serviceWebRoot = "https://crm.example";
    s.cloudWebRoot = "https://cloud.example/";
    s.serviceDomain = "crm.example";
    return s;
}

// ---- Page key

TEST(GetPhpPage, FollowsThePageKeyRules) {
    const auto settings = testSettings();
    struct Case {
        const char* url;
        const char* expected;
    };
    // The number of "?" decides which tests apply. "/api/email/view/12" has none and gives the
    // path key "/api/email/view/", while "/api/email/view/5?x=1" has one and gives the query
    // "x=1". With two, as in "a.php?x=1?y=2", the query is not used and the key is empty. In
    // "x.php?r=/sa/" the "/sa/" stands after the "?", so it does not select "zvwnd=sa".
    const Case cases[] = {
        // Payment pages win over every path test.
        {"https://www.paypal.com/webapps/hermes?token=1", "page=purchases/pay"},
        {"https://pay.mollie.com/payment/sa/x?y=1", "page=purchases/pay"},
        {"https://www.mollie.com/paymentscreen?a=1?b=2", "page=purchases/pay"},
        // Not exactly one "?": only the path tests name a page, ignoring case.
        {"https://crm.example/sa/index", "zvwnd=sa"},
        {"https://crm.example/SA/index", "zvwnd=sa"},
        {"https://crm.example/api/email/view/12", "/api/email/view/"},
        {"https://crm.example/Email/View/12", "/email/view/"},
        {"https://crm.example/qa/list", "https://crm.example/qa/list"},
        {"https://crm.example/index.php", ""},
        {"https://crm.example/a.php?x=1?y=2", ""},
        {"https://crm.example/email/view/3?x=1?y=2", "/email/view/"},
        // Exactly one "?": tests on the part before it, else the query.
        {"https://crm.example/QA/filters.php?x=1", "https://crm.example/QA/filters.php?x=1"},
        {"https://crm.example/pages/Chat/chat.php?id=3",
         "https://crm.example/pages/Chat/chat.php?id=3"},
        {"https://crm.example/sa/p.php?x=1", "zvwnd=sa"},
        {"https://crm.example/email/MASS.php?a=1", "app=tindle_mass_email"},
        {"https://crm.example/users/zv_mac.php?page=crm/crm", "page=crm/crm"},
        {"https://crm.example/x.php?r=/sa/", "r=/sa/"},
        {"https://crm.example/api/email/view/5?x=1", "x=1"},
        {"https://crm.example/x.php?", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getPhpPage(c.url, settings), c.expected) << c.url;
    }
}

// Every string starts with the empty string, so an empty prefix taken literally would turn each
// URL into "page=purchases/pay". The URL here is an ordinary page, and its query "page=a" must
// still come out.
TEST(GetPhpPage, EmptyPaymentPrefixMatchesNothing) {
    auto settings = testSettings();
    settings.paymentPrefixes.push_back("");
    EXPECT_EQ(getPhpPage("https://crm.example/x.php?page=a", settings), "page=a");
}

// ---- Internal or external

TEST(ClassifyUrl, AppliesTheOrderedTests) {
    const auto settings = testSettings();
    using L = std::optional<std::vector<std::string>>;
    struct Case {
        const char* url;
        // An absent list and an empty one mean different things: nullopt lets the default prefixes
        // decide, while an empty list replaces them and matches nothing. The empty case is written
        // as std::vector<std::string>{} because L{} would be an absent optional.
        L internalUrls;
        L externalUrls;
        bool internal;
        InternalRule rule;
    };
    // Rows are built so that a wrong order of tests shows. The first URL lies under the service
    // root and also contains the external entry "crm.example", yet must be internal.
    // "partner.example/login" fits both lists, and the external one wins. In
    // "x.example/go?to=partner.example/login" the internal entry appears only in the query, which
    // is enough because the lists match anywhere in the URL.
    const Case cases[] = {
        // The service's own roots come first, whatever the lists say.
        {"https://crm.example/users/x.php", L{{"nothing"}}, L{{"crm.example"}}, true,
         InternalRule::ServiceRoots},
        {"https://crm.example/ZorvLogin/login.php", std::nullopt, std::nullopt, true,
         InternalRule::ServiceRoots},
        {"https://cloud.example/doc", L{std::vector<std::string>{}}, std::nullopt, true,
         InternalRule::ServiceRoots},
        // Without internalUrls the default prefixes decide.
        {"https://www.facebook.com/v2.0/dialog/oauth?client_id=1", std::nullopt, std::nullopt, true,
         InternalRule::DefaultPrefixes},
        {"https://news.example/story", std::nullopt, L{{"nothing"}}, false,
         InternalRule::DefaultPrefixes},
        // With internalUrls: externalUrls first, then containment in internalUrls.
        {"https://partner.example/login", L{{"partner.example"}}, L{{"partner.example/login"}},
         false, InternalRule::ExternalList},
        {"https://x.example/go?to=partner.example/login", L{{"partner.example/login"}},
         std::nullopt, true, InternalRule::InternalList},
        {"https://news.example/story", L{std::vector<std::string>{}}, std::nullopt, false,
         InternalRule::NoMatch},
        // An empty list entry names nothing.
        {"https://news.example/story", L{{""}}, L{{""}}, false, InternalRule::NoMatch},
    };
    for (const auto& c : cases) {
        SessionState state;
        state.internalUrls = c.internalUrls;
        state.externalUrls = c.externalUrls;
        const auto t = classifyUrl(c.url, state, settings);
        EXPECT_EQ(t.internal, c.internal) << c.url;
        // The rule is compared as well as the answer, since different rules can agree:
        // "news.example/story" is external under both DefaultPrefixes and NoMatch, and a mix-up of
        // the two would otherwise pass.
        EXPECT_EQ(t.rule, c.rule) << c.url;
    }
}

// With both roots cleared, a bare prefix test would accept any URL. The internal list is set but
// empty, which keeps the default prefixes out, so nothing is left that could make the page
// internal.
TEST(ClassifyUrl, EmptyServiceRootDoesNotMakeEverythingInternal) {
    auto settings = testSettings();
    settings.serviceWebRoot.clear();
    settings.cloudWebRoot.clear();
    SessionState state;
    state.internalUrls = std::vector<std::string>{};
    EXPECT_FALSE(isInternal("https://news.example/", state, settings));
}

// ---- Navigation decision

TEST(DecideNavigation, OutcomesTable) {
    const auto settings = testSettings();
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::vector<std::string>> internalUrls;
        NavigationCase kind;
        bool allow;
        // In this table it is false for just the missing URL and the exact text "about:blank". The
        // near form "about:_blank;" is ignored in the same way but still has its request stored.
        bool storeOrigRequest;
        // Nullopt means the decision supplies no new identity. Otherwise the values are the URL,
        // its query and a key: "page=crm/crm&key=abc" gives "abc", while a URL with no key, or
        // with two as in "key=k1&key=k2", uses the whole URL as its key.
        std::optional<PageIdentity> identity;
        // Separate from allow, because a refused navigation can end in two ways. An External page
        // is refused here but handed on for opening elsewhere; ExternalIgnored and ExternalUnsafe
        // pages are refused and opened nowhere.
        bool openExternally;
        std::string logLine;  // a line the decision must write
    };
    const std::string blank = "https://crm.example/users/templates/blank.html";
    const std::string main = "https://crm.example/users/zv_mac.php?page=crm/crm&key=abc";
    const std::string twoKeys = "https://crm.example/x.php?a=1&key=k1&key=k2";
    const std::string chat = "https://wchat.freshchat.com/widget?x=1";
    // The external rows separate schemes: https and mail links are handed on, with "MAILTO:" in
    // capitals showing that case does not matter, while "file:" and "helper-app:" are dropped with
    // their own log line. The chat widget is internal through the session's list, so it logs
    // "internal URL:", and it keeps the current identity although its URL has a query.
    const std::vector<Case> cases = {
        {"no URL", "", std::nullopt, NavigationCase::NoUrl, true, false, std::nullopt, false,
         "[zv] url="},
        {"blank template", blank, std::nullopt, NavigationCase::InternalBlankTemplate, false, true,
         PageIdentity{blank, "", blank}, false, "[zv] ignore blank page " + std::string(blank)},
        {"email view api", "https://crm.example/api/email/view/7", std::nullopt,
         NavigationCase::InternalKeepIdentity, true, true, std::nullopt, false,
         "[zv] url=https://crm.example/api/email/view/7"},
        {"chat widget", chat, std::vector<std::string>{"wchat.freshchat.com"},
         NavigationCase::InternalKeepIdentity, true, true, std::nullopt, false,
         "[zv] internal URL: " + chat},
        {"internal page", main, std::nullopt, NavigationCase::Internal, true, true,
         PageIdentity{main, "page=crm/crm&key=abc", "abc"}, false, "[zv] url=" + main},
        {"key twice", twoKeys, std::nullopt, NavigationCase::Internal, true, true,
         PageIdentity{twoKeys, "a=1&key=k1&key=k2", twoKeys}, false, "[zv] url=" + twoKeys},
        {"about:blank", "about:blank", std::nullopt, NavigationCase::ExternalIgnored, false, false,
         std::nullopt, false, "[zv] ignore blank page about:blank"},
        {"about:_blank;", "about:_blank;", std::nullopt, NavigationCase::ExternalIgnored, false,
         true, std::nullopt, false, "[zv] ignore blank page about:_blank;"},
        {"ignored prefix", "https://s7.addthis.com/static/btn.js", std::nullopt,
         NavigationCase::ExternalIgnored, false, true, std::nullopt, false,
         "[zv] ignore blank page https://s7.addthis.com/static/btn.js"},
        {"external page", "https://news.example/a", std::nullopt, NavigationCase::External, false,
         true, std::nullopt, true,
         "[zv] open external url in ZV web browser: <https://news.example/a>"},
        {"mail link", "MAILTO:someone@news.example", std::nullopt, NavigationCase::External, false,
         true, std::nullopt, true,
         "[zv] open external url in ZV web browser: <MAILTO:someone@news.example>"},
        {"file URL", "file:///etc/passwd", std::nullopt, NavigationCase::ExternalUnsafe, false,
         true, std::nullopt, false,
         "[zv] drop external url with unsupported scheme: <file:///etc/passwd>"},
        {"custom scheme", "helper-app://run?x", std::nullopt, NavigationCase::ExternalUnsafe, false,
         true, std::nullopt, false,
         "[zv] drop external url with unsupported scheme: <helper-app://run?x>"},
    };
    for (const auto& c : cases) {
        SessionState state;
        state.internalUrls = c.internalUrls;
        // Created inside the loop so that each row sees just its own lines; a capture shared by
        // the rows could satisfy a check with text from an earlier one.
        LogCapture capture;
        // The second argument tells whether the navigation is in the main frame. It is true for
        // all rows here, which is why the policy line checked at the end of the loop must be
        // absent.
        const auto d = decideNavigation(c.url, true, state, settings);
        EXPECT_EQ(d.kind, c.kind) << c.name;
        EXPECT_EQ(d.allow, c.allow) << c.name;
        EXPECT_EQ(d.storeOrigRequest, c.storeOrigRequest) << c.name;
        EXPECT_EQ(d.identity, c.identity) << c.name;
        EXPECT_EQ(d.openExternally, c.openExternally) << c.name;
        EXPECT_TRUE(capture.has(c.logLine)) << c.name << ": missing " << c.logLine;
        EXPECT_FALSE(capture.hasPrefix("[zv] decidePolicyForNavigationAction")) << c.name;
    }
}

// Covers the two log lines the table leaves open. With false as the second argument the policy
// line must appear. The URL is internal through the service root, so the line reserved for matches
// in the session's list must not.
TEST(DecideNavigation, LogsSubframesAndOnlyListedInternalUrls) {
    const auto settings = testSettings();
    SessionState state;
    LogCapture capture;
    decideNavigation("https://crm.example/frame.php?a=1", false, state, settings);
    EXPECT_TRUE(capture.has(
        "[zv] decidePolicyForNavigationAction for url=https://crm.example/frame.php?a=1"));
    // Internal by the service root: not the listed-URL line.
    EXPECT_FALSE(capture.hasPrefix("[zv] internal URL:"));
}

// ---- New-window request

TEST(NewWindowTarget, ChoosesPopupExistingTabOrNewTab) {
    const auto settings = testSettings();
    // Positions matter, since the expected tab numbers index this vector. Tab 1 is the login zone
    // page that contact screens take over, and tab 2 has a second URL form that differs from its
    // first by "&f=1", so a match through the second value can be told from one through the first.
    const std::vector<TabKeys> tabs = {
        {"https://crm.example/users/zv_mac.php?page=agenda", "", ""},
        {"https://crm.example/users/login_zone.php?u=1", "", ""},
        {"https://crm.example/users/zv_mac.php?page=inbox",
         "https://crm.example/users/zv_mac.php?page=inbox&f=1", ""},
    };
    struct Case {
        const char* name;
        const char* url;
        NewWindowKind kind;
        // Differs from the requested URL for contact screens, whose query is cut off before the
        // target is chosen. The other rows expect the URL back unchanged.
        std::string targetUrl;
        std::optional<std::size_t> tab;
        // Filled when a contact screen of the service's own domain goes to an existing tab.
        // "crm.example/screen-one?n_id=42" yields the bare URL, tab 1 and "42", although tab 1
        // shows another address. The same screen on "other.example" also loses its query but opens
        // a new tab, with no id reported.
        std::string contactId;
    };
    const Case cases[] = {
        {"popup list", "https://crm.example/users/zv_mac.php?page=zv_show_tasks&x=1",
         NewWindowKind::Popup, "https://crm.example/users/zv_mac.php?page=zv_show_tasks&x=1",
         std::nullopt, ""},
        {"contact screen reuses the login zone tab", "https://crm.example/screen-one?n_id=42",
         NewWindowKind::ExistingTab, "https://crm.example/screen-one", 1, "42"},
        {"contact screen of another domain", "https://other.example/screen-one?n_id=42",
         NewWindowKind::NewTab, "https://other.example/screen-one", std::nullopt, ""},
        {"same URL", "https://crm.example/users/zv_mac.php?page=agenda", NewWindowKind::ExistingTab,
         "https://crm.example/users/zv_mac.php?page=agenda", 0, ""},
        {"second URL form of a tab", "https://crm.example/users/zv_mac.php?page=inbox&f=1",
         NewWindowKind::ExistingTab, "https://crm.example/users/zv_mac.php?page=inbox&f=1", 2, ""},
        {"unknown page", "https://crm.example/users/zv_mac.php?page=files", NewWindowKind::NewTab,
         "https://crm.example/users/zv_mac.php?page=files", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SessionState state;
        // The leading empty entry must match nothing; if it did, every row would come out as a
        // popup. The second entry is found inside the URL's query, so a partial text is enough to
        // name a popup page.
        state.popupUrls = std::vector<std::string>{"", "page=zv_show_tasks"};
        LogCapture capture;
        const auto t = newWindowTarget(c.url, "https://crm.example/opener", tabs, state, settings);
        EXPECT_EQ(t.kind, c.kind) << c.name;
        EXPECT_EQ(t.url, c.targetUrl) << c.name;
        EXPECT_EQ(t.existingTab, c.tab) << c.name;
        EXPECT_EQ(t.contactId, c.contactId) << c.name;
        // Compares two booleans, so the line must be present for the popup row and absent for the
        // others. It names the opener passed as the second argument, not the page requested.
        EXPECT_EQ(capture.has("[zv] popup URL: https://crm.example/opener"),
                  c.kind == NewWindowKind::Popup)
            << c.name;
    }
}

// Tests the split on its own, including inputs the table does not reach. A path that is not a
// contact screen gives no result at all, which differs from a contact screen without a query: that
// one gives a result whose id is empty.
TEST(NewWindowTarget, ContactScreenSplit) {
    EXPECT_FALSE(splitContactScreen("https://crm.example/contacts?n_id=1"));
    const auto noQuery = splitContactScreen("https://crm.example/screen-one");
    // ASSERT rather than EXPECT, because the next lines dereference the result and must not run
    // when it is empty.
    ASSERT_TRUE(noQuery);
    EXPECT_EQ(noQuery->url, "https://crm.example/screen-one");
    EXPECT_EQ(noQuery->contactId, "");
    const auto twice = splitContactScreen("https://crm.example/screen-one?n_id=7?n_id=8");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->url, "https://crm.example/screen-one");
    // The URL ends at the first "?". From the remaining "n_id=7?n_id=8" both "n_id=" texts
    // disappear while the second "?" stays, which leaves "7?8".
    EXPECT_EQ(twice->contactId, "7?8");
}

// ---- Finished navigation: caption

TEST(FinishedNavigationCaption, ChoosesTheCaption) {
    struct Case {
        const char* title;
        std::optional<std::string> lastCaption;
        // Nullopt means there is no caption to show, while an empty string is a caption that
        // blanks the old one. The second form appears for the login page, together with
        // clearWindowTitle.
        std::optional<std::string> caption;
        bool clearWindowTitle;
    };
    // "ZV WEB" is a placeholder title: it falls back to the last caption, and to no caption when
    // there was none. "CRM" is replaced by the main caption, and an ordinary title such as
    // "Agenda" is taken as it is.
    const Case cases[] = {
        {"Agenda", "Previous", "Agenda", false},       {"ZV WEB", "Previous", "Previous", false},
        {"ZV WEB", std::nullopt, std::nullopt, false}, {"CRM", "Previous", "Zorvane CRM", false},
        {"Zorvane Login", "Previous", "", true},
    };
    for (const auto& c : cases) {
        SessionState state;
        state.lastCaption = c.lastCaption;
        LogCapture capture;
        // The one-letter values are all different, so the log check below also proves that URL,
        // page key and web title are not swapped. The title is the first member but comes last in
        // the line.
        const auto r = finishedNavigationCaption({c.title, "u", "p", "t"}, false, state);
        EXPECT_EQ(r.caption, c.caption) << c.title;
        EXPECT_EQ(r.clearWindowTitle, c.clearWindowTitle) << c.title;
        EXPECT_TRUE(
            capture.has(std::string("[zv] weburl=u, webpage=p, webtitle=t, title=") + c.title));
    }
}

TEST(FinishedNavigationCaption, TabStepRunsForTabsAfterTheFirstNavigation) {
    struct Case {
        bool shownAsTab;
        bool firstNavigationPending;
        std::int64_t mainTabIndex;
        bool expected;
    };
    // The tab step needs a page shown as a tab. Once the first navigation is over the main tab
    // index plays no part, so index 5 gives true. While it is pending, index 5 holds the step
    // back, but 0 and -1 let it run.
    const Case cases[] = {
        {false, false, 5, false}, {true, false, 5, true}, {true, true, 5, false},
        {true, true, 0, true},    {true, true, -1, true},
    };
    for (const auto& c : cases) {
        SessionState state;
        state.firstNavigationPending = c.firstNavigationPending;
        state.mainTabIndex = c.mainTabIndex;
        EXPECT_EQ(
            finishedNavigationCaption({"T", "", "", ""}, c.shownAsTab, state).setTabIconAndCaption,
            c.expected)
            << c.shownAsTab << c.firstNavigationPending << c.mainTabIndex;
    }
}

// ---- Finished navigation: page entry and route

void addPages(SessionState& state) {
    // Both flags are cleared so that the page list is consulted in the normal way; a row that
    // needs the start-up behaviour sets its flag again afterwards.
    state.firstNavigationPending = false;
    state.loginWindowPending = false;
    // The is_sizable values differ in type on purpose: the numbers 1 and 1.0 count as sizable, the
    // text "1" does not. "page=odd" has a null title and "page=untitled" none, which covers both
    // ways a title can be absent.
    state.webPages = Json::parse(R"({
        "page=crm/crm": {"id": 1, "title": "crm", "icon": "contacts", "is_sizable": 1},
        "page=crm": {"id": 2, "title": "wider", "is_sizable": 1},
        "page=task": {"id": 3, "title": "tasks", "is_sizable": 0},
        "page=files": {"id": 4, "title": "files", "is_sizable": 1.0},
        "page=odd": {"id": 5, "title": null, "is_sizable": "1"},
        "page=contact": {"id": 6, "title": "contact", "is_sizable": 1},
        "page=call/frm": {"id": 7, "title": "call", "is_sizable": 0},
        "page=untitled": {"id": 8, "is_sizable": 1}
    })");
    // The order is kept apart from the entries because keys can overlap. "page=crm" also fits the
    // page "page=crm/crm", so the longer key has to come first; the other way round the lookup
    // would return the title "wider" instead of "crm".
    state.webPagesOrder =
        std::vector<std::string>{"page=crm/crm", "page=crm",     "page=task",     "page=files",
                                 "page=odd",     "page=contact", "page=call/frm", "page=untitled"};
}

TEST(LookUpPageEntry, FindsTheFirstEntryInOrder) {
    struct Case {
        const char* name;
        // Runs after addPages and changes its state; nullptr leaves that state as it is.
        std::function<void(SessionState&)> setup;
        const char* webPage;
        // Stop is set by the row without a page key alone. A key that has no entry is an ordinary
        // miss, with both stop and found false.
        bool stop, found, sizable;
        std::optional<std::string> title;
    };
    // "PAGE=CRM/CRM&x=1" and "page=task/list" show that a key need only fit part of the page, in
    // either case. A list that is absent and one that is empty differ: without a list the page is
    // treated as the main page, sizable and titled "crm" though nothing was found, while an empty
    // list gives a plain miss.
    const std::vector<Case> cases = {
        {"first key in order, ignoring case", nullptr, "PAGE=CRM/CRM&x=1", false, true, true,
         "crm"},
        {"not sizable", nullptr, "page=task/list", false, true, false, "tasks"},
        {"sizable as a real number", nullptr, "page=files", false, true, true, "files"},
        {"text one and null title", nullptr, "page=odd", false, true, false, std::nullopt},
        {"no entry", nullptr, "page=agenda", false, false, false, std::nullopt},
        {"no page key", nullptr, "", true, false, false, std::nullopt},
        {"first navigation", [](SessionState& s) { s.firstNavigationPending = true; },
         "page=crm/crm", false, false, false, std::nullopt},
        {"no page list: main page", [](SessionState& s) { s.webPages.reset(); }, "page=x", false,
         false, true, "crm"},
        {"empty page list", [](SessionState& s) { s.webPages = Json::object(); }, "page=crm/crm",
         false, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SessionState state;
        addPages(state);
        // Calling an empty std::function throws std::bad_function_call, so rows with nullptr have
        // to be skipped.
        if (c.setup)
            c.setup(state);
        const auto m = lookUpPageEntry(c.webPage, state);
        EXPECT_EQ(m.stop, c.stop) << c.name;
        EXPECT_EQ(m.found, c.found) << c.name;
        EXPECT_EQ(m.sizable, c.sizable) << c.name;
        EXPECT_EQ(m.webPageTitle, c.title) << c.name;
    }
}

TEST(FinishedNavigationRoute, ChoosesTheEnding) {
    struct Case {
        const char* name;
        std::function<void(SessionState&)> setup;
        LoadedPage page;
        // An input, the caption chosen before routing, and not an expected value.
        std::optional<std::string> caption;
        FinishedEnding ending;
        bool removeLastEmptyTab;
        bool endLoginWindowLoad;
        // Nullopt asks for no search for a tab already showing the screen, while an empty string
        // asks for one with an empty key, as the untitled page does. The main screen gives
        // nullopt, both for the key "crm" and for a key equal to the main caption, even though the
        // "crm" row still logs the check.
        std::optional<std::string> checkTabKey;
        bool selectScreenLater;
        std::string logLine;
    };
    const std::string base = "https://crm.example/users/zv_mac.php?";
    // The page "page=task/list" appears three times to show what overrides what. Its entry is not
    // sizable, so by itself it ends as PopupPage. An inline entry "task/list" turns it into
    // InlineUrl, and a pending login window makes it a Screen with key "tasks". The iframe row is
    // recognised from "&iframe=1" in the URL, since its page key lacks that text.
    const std::vector<Case> cases = {
        {"non-sizable page is a popup page",
         nullptr,
         {"T", base + "page=task/list", "page=task/list", std::nullopt},
         "Tasks",
         FinishedEnding::PopupPage,
         false,
         false,
         std::nullopt,
         false,
         "[zv] webviewDidFinishNavigation: popup URL: "
         "https://crm.example/users/zv_mac.php?page=task/list"},
        {"inline page",
         [](SessionState& s) { s.inlineUrls = std::vector<std::string>{"task/list"}; },
         {"T", base + "page=task/list", "page=task/list", std::nullopt},
         "Tasks",
         FinishedEnding::InlineUrl,
         false,
         false,
         std::nullopt,
         false,
         "[zv] inline URL: https://crm.example/users/zv_mac.php?page=task/list"},
        {"saved call form after a task popup tab",
         [](SessionState& s) {
             // The last new tab was a task form opened in a popup, so the empty tab it left is to
             // be removed. The next row saves the same call form after an agenda tab and expects
             // no removal.
             s.lastNewTabUrl = "https://crm.example/?page=task/zv_task_frm&in_popup=1&id=3";
         },
         {"T", base + "page=call/frm&action=save", "page=call/frm&action=save", std::nullopt},
         "Call",
         FinishedEnding::CallFormSaved,
         true,
         false,
         std::nullopt,
         false,
         "[zv] last tab url=https://crm.example/?page=task/zv_task_frm&in_popup=1&id=3"},
        {"saved call form after another tab",
         [](SessionState& s) { s.lastNewTabUrl = "https://crm.example/?page=agenda"; },
         {"T", base + "page=call/frm&action=save", "page=call/frm&action=save", std::nullopt},
         "Call",
         FinishedEnding::CallFormSaved,
         false,
         false,
         std::nullopt,
         false,
         "[zv] last tab url=https://crm.example/?page=agenda"},
        {"sizable screen",
         nullptr,
         {"T", base + "page=files", "page=files", "old"},
         "Files",
         FinishedEnding::Screen,
         false,
         true,
         std::string("files"),
         true,
         "[zv] checkIf TabExistsAlready: key=files, title=Files"},
        {"main screen is never de-duplicated",
         nullptr,
         {"T", base + "page=crm/crm", "page=crm/crm", std::nullopt},
         "Zorvane CRM",
         FinishedEnding::Screen,
         false,
         true,
         std::nullopt,
         true,
         "[zv] checkIf TabExistsAlready: key=crm, title=Zorvane CRM"},
        {"screen named like the main caption",
         [](SessionState& s) { s.mainCaption = "files"; },
         {"T", base + "page=files", "page=files", std::nullopt},
         "X",
         FinishedEnding::Screen,
         false,
         true,
         std::nullopt,
         true,
         "[zv] webscreen_TITLE=X"},
        {"sizable screen without a screen key",
         nullptr,
         {"T", base + "page=untitled", "page=untitled", std::nullopt},
         "Untitled",
         FinishedEnding::Screen,
         false,
         true,
         std::string(""),
         true,
         "[zv] checkIf TabExistsAlready: key=(null), title=Untitled"},
        {"iframe",
         nullptr,
         {"T", base + "page=files&iframe=1", "page=files", std::nullopt},
         "Files",
         FinishedEnding::Iframe,
         false,
         true,
         std::nullopt,
         false,
         "[zv] ignore &iframe=1 https://crm.example/users/zv_mac.php?page=files&iframe=1"},
        {"start window's first page",
         [](SessionState& s) { s.loginWindowPending = true; },
         {"T", base + "page=task/list", "page=task/list", std::nullopt},
         "Tasks",
         FinishedEnding::Screen,
         false,
         true,
         std::string("tasks"),
         true,
         "[zv] webscreen_TITLE=Tasks"},
        {"nothing found, no caption",
         nullptr,
         {"T", base + "page=agenda", "page=agenda", std::nullopt},
         std::nullopt,
         FinishedEnding::NothingFound,
         false,
         false,
         std::nullopt,
         false,
         "[zv] webscreen_TITLE nil"},
        {"no page key",
         nullptr,
         {"T", base, "", std::nullopt},
         "X",
         FinishedEnding::NoPageKey,
         false,
         false,
         std::nullopt,
         false,
         "[zv] WKWebView page title=never"},
    };
    for (const auto& c : cases) {
        SessionState state;
        // Must come before setup, because addPages clears both start-up flags and would undo a row
        // that sets one.
        addPages(state);
        if (c.setup)
            c.setup(state);
        LogCapture capture;
        const auto r = finishedNavigationRoute(c.page, c.caption, state);
        EXPECT_EQ(r.ending, c.ending) << c.name;
        EXPECT_EQ(r.removeLastEmptyTab, c.removeLastEmptyTab) << c.name;
        EXPECT_EQ(r.endLoginWindowLoad, c.endLoginWindowLoad) << c.name;
        EXPECT_EQ(r.checkTabKey, c.checkTabKey) << c.name;
        EXPECT_EQ(r.selectScreenLater, c.selectScreenLater) << c.name;
        // The first-navigation flag is to be cleared when routing got past the page lookup. The
        // two endings excluded here return earlier and leave it as it was.
        const bool ranOn =
            c.ending != FinishedEnding::NoPageKey && c.ending != FinishedEnding::NothingFound;
        EXPECT_EQ(r.clearFirstNavigationPending, ranOn) << c.name;
        // A page without a key must end without writing anything, so its logLine is a dummy and
        // the capture has to be empty instead.
        if (c.ending != FinishedEnding::NoPageKey) {
            EXPECT_TRUE(capture.has(c.logLine)) << c.name << ": missing " << c.logLine;
        } else {
            EXPECT_TRUE(capture.lines.empty()) << c.name;
        }
    }
}

// The entry's title takes the place of two values passed in. "page=contact&id=1" fits the entry
// "page=contact", so its title "contact" replaces the page's old web title "old", and it replaces
// the caption "Contact" as the last caption. The same text then serves as the key for the tab
// search.
TEST(FinishedNavigationRoute, PageEntryTitleBecomesScreenKeyAndCaption) {
    SessionState state;
    addPages(state);
    const auto r = finishedNavigationRoute(
        {"T", "https://crm.example/?page=contact&id=1", "page=contact&id=1", "old"}, "Contact",
        state);
    EXPECT_EQ(r.webPageTitle, "contact");
    EXPECT_EQ(r.lastCaption, "contact");
    EXPECT_EQ(r.checkTabKey, "contact");
}

}  // namespace
}  // namespace zv::workspace

#pragma once
// Navigation policy: where each navigation of a web view goes, and what a document does when a
// page has finished loading. Everything here is a function of the URL text, the session's URL
// lists (SessionState) and the deployment settings; nothing touches a window, a web view or a
// document. The document that owns a web view calls these functions from its web-view
// callbacks and carries out the plain structs they return.
//
// Navigation decision (web view asks before each navigation):
//
//   const auto d = workspace::decideNavigation(url, isMainFrame, state, settings);
//   if (d.storeOrigRequest) m_origRequest = request;
//   if (d.identity) { m_webUrl = d.identity->webUrl; m_webPage = d.identity->webPage;
//                     m_webPageKey = d.identity->webPageKey; }
//   if (d.openExternally) { state.externalUrlOpened = true; desktop.openUrl(url); }
//   decisionHandler(d.allow);
//
// decideNavigation writes the decision's log lines itself ("[zv] url=%@", "[zv] internal URL:
// %@", "[zv] ignore blank page %@", "[zv] open external url in ZV web browser: <%@>", ...).
//
// New-window request (a page opens a window):
//
//   std::vector<workspace::TabKeys> tabs = ...;  // urlTabs in its order: key, m_key2, m_key3
//   const auto t = workspace::newWindowTarget(url, m_webUrl, tabs, state, settings);
//   switch (t.kind) { Popup: ... displayAsFixedSizePopup(true);
//                     ExistingTab: select tabs[*t.existingTab]; if (!t.contactId.empty())
//                                  CRM_NavigateToContact(t.contactId); ...
//                     NewTab: log "[zv] add new tab to current browser window!: %@" with t.url,
//                             lastNewTabUrl = t.url, add the tab, urlTabs[t.url] = tab; }
//
// Finished navigation (a page has loaded), in two calls around the tab caption step:
//
//   log "[zv] WKWebView page title=%@"; stop when closingAllTabs;
//   LoadedPage page{title, m_webUrl, m_webPage, m_webPageTitle};
//   const auto c = workspace::finishedNavigationCaption(page, shownAsTab, state);
//   if (c.clearWindowTitle) window.setTitle("");
//   if (c.setTabIconAndCaption) setForTheNewTabIconAndCaption(webView, caption text);
//   state.lastCaption = c.caption;
//   const auto r = workspace::finishedNavigationRoute(page, c.caption, state);
//   ... apply r (see FinishedRoute) in the order of its members.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session/SessionState.h"
#include "core/session/Settings.h"

namespace zv::workspace {

// ---------------------------------------------------------------------------------------------
// Page key

// The page key of a URL: which page of the service the URL shows, mostly its query text.
// Payment pages (the PaymentPrefixes setting, compared from the start as given) give
// "page=purchases/pay". Otherwise the URL is split at "?"; the path tests ("/sa/",
// "/api/email/view/", "/email/view/", "/QA/", "QA/filters.php", "pages/chat/chat.php",
// "/email/mass") ignore case. A URL without "?" or with more than one "?" gives "" unless one of
// the path tests names it.
std::string getPhpPage(std::string_view url, const Settings& settings);

// ---------------------------------------------------------------------------------------------
// Internal or external

// Which test decided whether a URL stays in the client.
enum class InternalRule {
    ServiceRoots,     // starts with the service web root (also its "/ZorvLogin") or cloud web root
    DefaultPrefixes,  // the session has no internalUrls: the DefaultInternalPrefixes setting
    ExternalList,     // the session's externalUrls names it: not internal
    InternalList,     // the session's internalUrls names it (this one is logged)
    NoMatch,          // nothing names it: not internal
};

struct InternalTest {
    bool internal = false;
    InternalRule rule = InternalRule::NoMatch;
};

// The five ordered tests. Pure: the caller logs "[zv] internal URL: %@" when rule is
// InternalList (decideNavigation does).
InternalTest classifyUrl(std::string_view url, const SessionState& state, const Settings& settings);
inline bool isInternal(std::string_view url, const SessionState& state, const Settings& settings) {
    return classifyUrl(url, state, settings).internal;
}

// ---------------------------------------------------------------------------------------------
// Navigation decision

// The page identity a navigation gives the document.
struct PageIdentity {
    std::string webUrl;      // m_webUrl
    std::string webPage;     // m_webPage: the page key
    std::string webPageKey;  // m_webPageKey: the text after "&key=" when it occurs exactly once,
                             // else the whole URL
    bool operator==(const PageIdentity&) const = default;
};

enum class NavigationCase {
    NoUrl,                  // allow, nothing changes
    InternalBlankTemplate,  // the service's blank template: cancel, identity still updated
    InternalKeepIdentity,   // "/api/email/view/" page or the chat widget: allow, identity unchanged
    Internal,               // allow, identity updated
    ExternalIgnored,        // about:blank, "about:_blank;" or the ignored prefix: cancel
    External,               // cancel and open in the default browser
    ExternalUnsafe,         // not internal and not http, https or mailto: cancel, opened nowhere
};

struct NavigationDecision {
    NavigationCase kind = NavigationCase::NoUrl;
    bool allow = true;                     // call the decision handler with allow (else cancel)
    bool storeOrigRequest = false;         // m_origRequest = the action's request
    std::optional<PageIdentity> identity;  // set: update m_webUrl, m_webPage, m_webPageKey
    bool openExternally = false;           // open the URL in the default browser and set
                                           // externalUrlOpened
};

// The decision for one navigation of any frame; `url` is the request URL's absolute text, ""
// when the action has none. A navigation without a URL changes nothing (not even
// m_origRequest). Only http, https and mailto URLs are handed to the default browser; a page
// navigating to any other scheme outside the service (file:, custom application schemes) is
// dropped with a log line, so that a page can never make the desktop start a handler program.
NavigationDecision decideNavigation(std::string_view url, bool isMainFrame,
                                    const SessionState& state, const Settings& settings);

// The m_webPageKey for a URL: the part after "&key=" when the URL holds it exactly once.
std::string pageKeyOf(std::string_view url);

// Whether the default browser may be given this URL: http, https or mailto (scheme in any case).
bool isBrowserScheme(std::string_view url);

// ---------------------------------------------------------------------------------------------
// New-window request

// A tab that a new-window request may reuse: its urlTabs key and the m_key2/m_key3 of the tab
// (empty when the tab has none). Pass only tabs that still exist, in urlTabs order.
struct TabKeys {
    std::string url;
    std::string key2;
    std::string key3;
};

// "/screen-one" contact screens: the URL without its query, and the contact id taken from the
// query with every "n_id=" removed ("" when there is no "?").
struct ContactScreen {
    std::string url;
    std::string contactId;
};
std::optional<ContactScreen> splitContactScreen(std::string_view url);

// Whether a new-window request opens a fixed-size popup: the URL contains an entry of popupUrls.
bool isPopupUrl(std::string_view url, const SessionState& state);

// The first tab the (possibly shortened) URL may reuse: its urlTabs key or m_key2/m_key3 equals
// the URL, or the URL is the service domain's "/screen-one" page and the tab was opened for the
// login zone or the main CRM page.
std::optional<std::size_t> findReusableTab(std::string_view url, const std::vector<TabKeys>& tabs,
                                           const Settings& settings);

enum class NewWindowKind { Popup, ExistingTab, NewTab };

struct NewWindowTarget {
    NewWindowKind kind = NewWindowKind::NewTab;
    // The URL after the contact split: the urlTabs key and lastNewTabUrl of a new tab. The new
    // tab itself loads the action's own request (the full URL).
    std::string url;
    std::optional<std::size_t> existingTab;  // ExistingTab: index into the tabs passed in
    std::string contactId;                   // ExistingTab: call CRM_NavigateToContact when set
};

// Popup test, contact split and reuse test of a new-window request, in that order. Logs
// "[zv] popup URL: %@" (with currentWebUrl, the document's m_webUrl) for a popup. The caller
// still clears externalUrlOpened and noNewTabYet, and falls back to a new tab when selecting
// the existing one fails.
NewWindowTarget newWindowTarget(std::string_view url, std::string_view currentWebUrl,
                                const std::vector<TabKeys>& tabs, const SessionState& state,
                                const Settings& settings);

// ---------------------------------------------------------------------------------------------
// Finished navigation

// What the finished navigation reads of the document. Empty URL and page key texts stand for
// "none".
struct LoadedPage {
    std::string title;                        // the web view's page title
    std::string webUrl;                       // m_webUrl
    std::string webPage;                      // m_webPage
    std::optional<std::string> webPageTitle;  // m_webPageTitle
};

struct FinishedCaption {
    std::optional<std::string> caption;  // the caption chosen; becomes lastCaption
    bool clearWindowTitle = false;       // the login page: the window title becomes ""
    bool setTabIconAndCaption = false;   // call setForTheNewTabIconAndCaption with the caption
};

// Caption choice: the page title, except that "ZV WEB" keeps lastCaption, "CRM" gives
// mainCaption and the login page title gives "" (and an empty window title). The tab step runs
// for a document shown as a tab once the first navigation is done or when the contacts screen
// is not among the later initial tabs. Logs "[zv] weburl=%@, webpage=%@, webtitle=%@, title=%@".
FinishedCaption finishedNavigationCaption(const LoadedPage& page, bool shownAsTab,
                                          const SessionState& state);

// The session page entry of a page key.
struct PageEntryMatch {
    bool stop = false;   // no page key: the finished navigation ends here
    bool found = false;  // a key of webPagesOrder is contained in the page key
    bool sizable = false;
    std::optional<std::string> webPageTitle;  // new m_webPageTitle
    std::optional<std::string> lastCaption;   // new lastCaption
};

// The first key of webPagesOrder that the page key contains (ignoring case). Without webPages
// the screen is the main page: "crm", sizable. "is_sizable" counts only as the number 1; a
// "title" that is a text becomes the screen key and caption (logged "[zv] after navigation to
// %@, set TITLE: %@"). While firstNavigationPending is set nothing is looked up.
PageEntryMatch lookUpPageEntry(std::string_view webPage, const SessionState& state);

// How a finished navigation ends.
enum class FinishedEnding {
    NoPageKey,      // m_webPage empty (after the first navigation): nothing more
    NothingFound,   // no page entry and no caption: nothing more
    InlineUrl,      // a popup-like page whose URL is in inlineUrls
    PopupPage,      // a popup-like page
    CallFormSaved,  // "page=call/frm&action=save": maybe remove the empty task tab
    Iframe,         // the URL holds "&iframe=1"
    Screen,         // a sizable screen (or the start window's first page)
};

// What to do after the tab caption step, in this order:
//   1. webPageTitle / lastCaption: store when set;
//   2. clearFirstNavigationPending;
//   3. removeLastEmptyTab;
//   4. endLoginWindowLoad: disable full screen for the tab window, clear loginWindowPending;
//   5. checkTabKey: call checkIfTabExistsAlready with it ("" when m_webPageTitle is none);
//   6. selectScreenLater: after 1.0 s call selected_screen (with m_webPageTitle as it is then).
struct FinishedRoute {
    FinishedEnding ending = FinishedEnding::NoPageKey;
    std::optional<std::string> webPageTitle;
    std::optional<std::string> lastCaption;
    bool clearFirstNavigationPending = false;
    bool removeLastEmptyTab = false;
    bool endLoginWindowLoad = false;
    std::optional<std::string> checkTabKey;
    bool selectScreenLater = false;
};

// Page entry, popup-page branch, "&iframe=1" and the de-duplication step of a finished
// navigation, with their log lines. `caption` is the one finishedNavigationCaption chose.
FinishedRoute finishedNavigationRoute(const LoadedPage& page,
                                      const std::optional<std::string>& caption,
                                      const SessionState& state);

}  // namespace zv::workspace

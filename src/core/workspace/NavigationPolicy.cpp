#include "core/workspace/NavigationPolicy.h"

#include "core/util/Log.h"
#include "core/util/Url.h"
#include "core/workspace/TextMatch.h"

namespace zv::workspace {
namespace {

constexpr std::string_view kPaymentPageKey = "page=purchases/pay";
// Serves both as the text getPhpPage searches for and as the key it returns, which
// decideNavigation compares with; the two uses must keep the same value.
constexpr std::string_view kEmailViewApi = "/api/email/view/";
constexpr std::string_view kBlankTemplate = "/users/templates/blank.html";
constexpr std::string_view kScreenOne = "/screen-one";
constexpr std::string_view kCallFormSaved = "page=call/frm&action=save";
constexpr std::string_view kTaskPopupForm = "page=task/zv_task_frm&in_popup=1&";

// The result refers either to the caller's list or to a static empty one, so it is valid without a
// copy, but no longer than the optional passed in. A list that was never set behaves like an empty
// one.
const std::vector<std::string>& orEmpty(const std::optional<std::vector<std::string>>& list) {
    static const std::vector<std::string> empty;
    return list ? *list : empty;
}

std::string_view orNil(const std::optional<std::string>& text) {
    return text ? std::string_view(*text) : std::string_view("(null)");
}

bool isBlankPage(std::string_view url, const Settings& settings) {
    return url == "about:blank" || url == "about:_blank;" ||
           startsWith(url, settings.ignoredPrefix);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string getPhpPage(std::string_view url, const Settings& settings) {
    // Tested before the query is looked at, so a payment address gets the fixed key whatever
    // parameters it carries.
    for (const auto& prefix : settings.paymentPrefixes) {
        if (startsWith(url, prefix))
            return std::string(kPaymentPageKey);
    }
    const auto parts = splitAll(url, "?");
    // Without exactly one "?" there is no single query to use as the key, so parts of the path
    // decide, and an address matching none of them gets an empty key.
    if (parts.size() != 2) {
        if (containsNoCase(url, "/sa/"))
            return "zvwnd=sa";
        // Must come before the shorter "/email/view/", which this text contains; the other way
        // round an API address would get the shorter key and decideNavigation would give it an
        // identity.
        if (containsNoCase(url, kEmailViewApi))
            return std::string(kEmailViewApi);
        if (containsNoCase(url, "/email/view/"))
            return "/email/view/";
        if (containsNoCase(url, "/QA/"))
            return std::string(url);
        return "";
    }
    const auto base = parts[0];
    if (containsNoCase(base, "QA/filters.php") || containsNoCase(base, "pages/chat/chat.php")) {
        return std::string(url);
    }
    if (containsNoCase(base, "/sa/"))
        return "zvwnd=sa";
    if (containsNoCase(base, "/email/mass"))
        return "app=tindle_mass_email";
    return std::string(parts[1]);
}

InternalTest classifyUrl(std::string_view url, const SessionState& state,
                         const Settings& settings) {
    const auto parsed = Url::parse(url);
    if (!parsed || !parsed->hasHost() ||
        (parsed->scheme() != "http" && parsed->scheme() != "https")) {
        return {false, InternalRule::NotWeb};
    }
    if (parsed->hasUserInfo())
        return {false, InternalRule::UserInfo};
    const auto under = [&parsed](const std::string& prefix) {
        const auto p = Url::parse(prefix);
        return p && urlHasPrefix(*parsed, *p);
    };
    if (under(settings.serviceWebRoot) || under(settings.serviceWebRoot + "/ZorvLogin") ||
        under(settings.cloudWebRoot)) {
        return {true, InternalRule::ServiceRoots};
    }
    if (!state.internalUrls) {
        for (const auto& prefix : settings.defaultInternalPrefixes) {
            if (under(prefix))
                return {true, InternalRule::DefaultPrefixes};
        }
        return {false, InternalRule::DefaultPrefixes};
    }
    if (firstContainedEntry(url, orEmpty(state.externalUrls))) {
        return {false, InternalRule::ExternalList};
    }
    if (firstContainedEntry(url, *state.internalUrls))
        return {true, InternalRule::InternalList};
    return {false, InternalRule::NoMatch};
}

// "page=a&key=42" gives "42"; with no "&key=", or with more than one, the whole URL is the key.
std::string pageKeyOf(std::string_view url) {
    const auto parts = splitAll(url, "&key=");
    return std::string(parts.size() == 2 ? parts[1] : url);
}

bool isBrowserScheme(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    const auto scheme = url.substr(0, colon);
    return equalsNoCase(scheme, "http") || equalsNoCase(scheme, "https") ||
           equalsNoCase(scheme, "mailto");
}

NavigationDecision decideNavigation(std::string_view url, bool isMainFrame,
                                    const SessionState& state, const Settings& settings) {
    NavigationDecision d;
    log("url={}", url);
    if (!isMainFrame)
        log("decidePolicyForNavigationAction for url={}", url);
    if (url.empty())
        return d;  // NoUrl: allow, nothing stored
    d.storeOrigRequest = url != "about:blank";

    const auto test = classifyUrl(url, state, settings);
    if (test.rule == InternalRule::InternalList)
        log("internal URL: {}", url);

    if (!test.internal) {
        d.allow = false;
        if (isBlankPage(url, settings)) {
            log("ignore blank page {}", url);
            d.kind = NavigationCase::ExternalIgnored;
        } else if (!isBrowserScheme(url)) {
            log("drop external url with unsupported scheme: <{}>", url);
            d.kind = NavigationCase::ExternalUnsafe;
        } else {
            log("open external url in ZV web browser: <{}>", url);
            d.kind = NavigationCase::External;
            d.openExternally = true;
        }
        return d;
    }

    d.kind = NavigationCase::Internal;
    if (urlHasPrefix(url, settings.serviceWebRoot + "/") && endsWith(url, kBlankTemplate)) {
        log("ignore blank page {}", url);
        d.kind = NavigationCase::InternalBlankTemplate;
        d.allow = false;
    }
    const std::string page = getPhpPage(url, settings);
    if (page == kEmailViewApi || startsWith(url, settings.chatWidgetPrefix)) {
        if (d.kind == NavigationCase::Internal)
            d.kind = NavigationCase::InternalKeepIdentity;
        return d;
    }
    d.identity = PageIdentity{std::string(url), page, pageKeyOf(url)};
    return d;
}

// ---------------------------------------------------------------------------------------------

std::optional<ContactScreen> splitContactScreen(std::string_view url) {
    if (!contains(url, kScreenOne))
        return std::nullopt;
    ContactScreen screen;
    const auto q = url.find('?');
    if (q == std::string_view::npos) {
        screen.url = std::string(url);
        return screen;
    }
    // "/screen-one?n_id=42" is split into the address "/screen-one" and the contact id "42";
    // without a "?" the id stays empty.
    screen.url = std::string(url.substr(0, q));
    std::string id(url.substr(q + 1));
    const std::string marker = "n_id=";
    // The search resumes at the same position because the erase has moved the following text
    // there; each pass shortens the string, so the loop ends.
    for (auto pos = id.find(marker); pos != std::string::npos; pos = id.find(marker, pos)) {
        id.erase(pos, marker.size());
    }
    screen.contactId = std::move(id);
    return screen;
}

bool isPopupUrl(std::string_view url, const SessionState& state) {
    return firstContainedEntry(url, orEmpty(state.popupUrls)).has_value();
}

std::optional<std::size_t> findReusableTab(std::string_view url, const std::vector<TabKeys>& tabs,
                                           const Settings& settings) {
    const bool contactScreen = contains(url, settings.serviceDomain + std::string(kScreenOne));
    // The first tab that fits wins, and the answer is its position in `tabs`, so the caller must
    // keep that order until it uses the index.
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const auto& t = tabs[i];
        // The second and third keys count only when filled in, so that an unset key cannot match
        // an empty URL.
        if (url == t.url || (!t.key2.empty() && url == t.key2) ||
            (!t.key3.empty() && url == t.key3)) {
            return i;
        }
        // A contact screen may also take over a tab still on a login address. This is tested tab
        // by tab, so such a tab at position 0 is chosen over an exact match at position 1.
        if (contactScreen && (contains(t.url, "/users/login_zone.php") ||
                              contains(t.url, "/users/zv_mac.php?page=crm/crm&from_login=yes"))) {
            return i;
        }
    }
    return std::nullopt;
}

NewWindowTarget newWindowTarget(std::string_view url, std::string_view currentWebUrl,
                                const std::vector<TabKeys>& tabs, const SessionState& state,
                                const Settings& settings) {
    NewWindowTarget target;
    target.url = std::string(url);
    // Tested on the full URL, before anything is cut off, so a popup keeps its query in
    // target.url.
    if (isPopupUrl(url, state)) {
        log("popup URL: {}", currentWebUrl);
        target.kind = NewWindowKind::Popup;
        return target;
    }
    std::string contactId;
    // The query goes before the tab search, so that "?n_id=1" and "?n_id=2" on the same screen
    // look for the same tab; the id travels separately to the tab that is reused.
    if (auto screen = splitContactScreen(url)) {
        target.url = std::move(screen->url);
        contactId = std::move(screen->contactId);
    }
    if (auto index = findReusableTab(target.url, tabs, settings)) {
        target.kind = NewWindowKind::ExistingTab;
        target.existingTab = index;
        target.contactId = std::move(contactId);
        return target;
    }
    target.kind = NewWindowKind::NewTab;
    return target;
}

// ---------------------------------------------------------------------------------------------

FinishedCaption finishedNavigationCaption(const LoadedPage& page, bool shownAsTab,
                                          const SessionState& state) {
    log("weburl={}, webpage={}, webtitle={}, title={}", page.webUrl, page.webPage,
        orNil(page.webPageTitle), page.title);
    FinishedCaption c;
    // The last caption remains only for the title "ZV WEB". "CRM" takes the main caption, and
    // other titles replace it with themselves.
    c.caption = state.lastCaption;
    if (page.title != "ZV WEB" && page.title != "CRM")
        c.caption = page.title;
    if (page.title == "CRM")
        c.caption = state.mainCaption;
    // Comes last so that the login page ends with an empty caption whatever the tests above chose.
    if (page.title == state.loginPageTitle) {
        c.clearWindowTitle = true;
        c.caption = "";
    }
    // While the first navigation is pending, a tab is relabelled only if mainTabIndex is below 1;
    // with a value of 2 it keeps its icon and caption until the flag is cleared.
    c.setTabIconAndCaption =
        shownAsTab && (!state.firstNavigationPending || state.mainTabIndex < 1);
    return c;
}

PageEntryMatch lookUpPageEntry(std::string_view webPage, const SessionState& state) {
    PageEntryMatch m;
    // Comes before the empty-key test, so a page without a key does not stop the route during the
    // first navigation.
    if (state.firstNavigationPending)
        return m;
    if (webPage.empty()) {
        m.stop = true;
        return m;
    }
    // With no page list the screen counts as "crm" and sizable, but found is not set, so
    // finishedNavigationRoute still needs a caption to go on.
    if (!state.webPages) {
        m.webPageTitle = "crm";
        m.sizable = true;
        return m;
    }
    const Json& pages = *state.webPages;
    if (!pages.is_object() || pages.empty() || !state.webPagesOrder)
        return m;
    // The first key contained in the page wins, so the order matters: for "page=task/list",
    // whichever of "task" and "task/list" is listed first is used.
    for (const auto& key : *state.webPagesOrder) {
        if (!containsNoCase(webPage, key))
            continue;
        m.found = true;
        const auto it = pages.find(key);
        // A key without an object of its own still counts as found and ends the search, leaving
        // title and sizable unset.
        if (it == pages.end() || !it->is_object())
            return m;
        const auto sizable = it->find("is_sizable");
        // The type is checked before the comparison, so a text "1" or a true does not make the
        // page sizable.
        m.sizable = sizable != it->end() && sizable->is_number() && *sizable == 1;
        const auto title = it->find("title");
        if (title != it->end() && title->is_string()) {
            const auto& text = title->get_ref<const std::string&>();
            m.lastCaption = text;
            m.webPageTitle = text;
            log("after navigation to {}, set TITLE: {}", webPage, text);
        }
        return m;
    }
    return m;
}

FinishedRoute finishedNavigationRoute(const LoadedPage& page,
                                      const std::optional<std::string>& caption,
                                      const SessionState& state) {
    FinishedRoute r;
    const auto entry = lookUpPageEntry(page.webPage, state);
    if (entry.stop) {
        r.ending = FinishedEnding::NoPageKey;
        return r;
    }
    r.webPageTitle = entry.webPageTitle;
    r.lastCaption = entry.lastCaption;
    // Falls back to the page's earlier title for the tab check below, while r.webPageTitle carries
    // only what this lookup found.
    const auto webPageTitle = entry.webPageTitle ? entry.webPageTitle : page.webPageTitle;

    if (caption) {
        log("webscreen_TITLE={}", *caption);
    } else {
        log("webscreen_TITLE nil");
    }
    // Either a matching entry or a non-empty caption is enough to go on.
    if (!entry.found && (!caption || caption->empty())) {
        r.ending = FinishedEnding::NothingFound;
        return r;
    }
    // Every ending from here on clears the flag; the two returns above leave the first navigation
    // pending.
    r.clearFirstNavigationPending = true;

    // A page that is not sizable still goes on to the screen steps while the login window is
    // pending or when its URL is empty.
    if (!entry.sizable && !state.loginWindowPending && !page.webUrl.empty()) {
        log("web URL: {}", page.webUrl);
        if (firstContainedEntry(page.webUrl, orEmpty(state.inlineUrls))) {
            log("inline URL: {}", page.webUrl);
            r.ending = FinishedEnding::InlineUrl;
            return r;
        }
        if (page.webPage != kCallFormSaved) {
            log("webviewDidFinishNavigation: popup URL: {}", page.webUrl);
            r.ending = FinishedEnding::PopupPage;
            return r;
        }
        log("last tab url={}", state.lastNewTabUrl);
        r.removeLastEmptyTab = contains(state.lastNewTabUrl, kTaskPopupForm);
        r.ending = FinishedEnding::CallFormSaved;
        return r;
    }

    // Set before the iframe test, so a page with "&iframe=1" also ends the login load, though it
    // selects no screen.
    r.endLoginWindowLoad = true;
    if (contains(page.webUrl, "&iframe=1")) {
        log("ignore &iframe=1 {}", page.webUrl);
        r.ending = FinishedEnding::Iframe;
        return r;
    }
    log("checkIf TabExistsAlready: key={}, title={}", orNil(webPageTitle), orNil(caption));
    // The main screen, known by "crm" or by the main caption, gets no duplicate check. A page with
    // no title at all does, with an empty key.
    if (webPageTitle != "crm" && (!state.mainCaption || webPageTitle != state.mainCaption)) {
        r.checkTabKey = webPageTitle.value_or("");
    }
    r.selectScreenLater = true;
    r.ending = FinishedEnding::Screen;
    return r;
}

}  // namespace zv::workspace

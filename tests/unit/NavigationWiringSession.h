#pragma once
// A session on the fakes as the workspace tests need it: the start window, the demo session's
// parameters (pages, URL lists, initial screens), the tab window with the four initial screen
// tabs whose first pages have loaded, and a menu service that answers "menu" like the reference
// service does.
#include "tests/support/CoreFixture.h"
#include "tests/support/FakeMenuBar.h"
#include "tests/support/FakeTabStrip.h"

#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"
#include "core/session/SessionParameters.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/MyTabContents.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zv {

struct WorkspaceSession : CoreFixture {
    // The built-in settings point at this service.
    inline static const std::string kBase = "http://127.0.0.1:8765";

    WorkspaceSession() {
        fakes.http.responder = [this](const HttpRequest& r) { return answer(r); };
        start = documents.openUntitledDocumentAndDisplay();
        startWindow = fakes.windows.lastWindow();
    }

    static std::string screenUrl(const std::string& page, const std::string& extra = "") {
        return kBase + "/ZorvT/users/zv_mac.php?page=" + page + extra + "&cid=12&werk=7&h=abc";
    }
    static std::string chatUrl() { return kBase + "/ZorvT/pages/chat/chat.php?cid=12&werk=7"; }

    // The demo session's parameter record (the parts the workspace reads).
    static nlohmann::json record() {
        auto page = [](int id, const char* title, const char* icon, int sizable) {
            return nlohmann::json{
                {"id", id}, {"title", title}, {"icon", icon}, {"is_sizable", sizable}};
        };
        auto screen = [](int pos, const char* key, const char* title, const std::string& link,
                         const char* menu) {
            return nlohmann::json{
                {"pos", pos}, {"key", key}, {"title", title}, {"link", link}, {"menu", menu}};
        };
        return {
            {"captions", {{"510", "Zorvane CRM"}}},
            {"web_pages",
             {{"page=crm/crm", page(1, "crm", "contacts", 1)},
              {"page=crm/loader", page(2, "Dashboard", "dashboard", 1)},
              {"page=inbox/inbox", page(3, "inbox", "inbox", 1)},
              {"page=agenda/agenda", page(4, "agenda", "agenda", 1)},
              {"page=task/tasks", page(5, "tasks", "tasks", 1)},
              {"page=call/frm", page(9, "call", "call", 0)}}},
            {"internal_urls", {kBase}},
            {"inline_urls", nlohmann::json::array()},
            {"external_urls", nlohmann::json::array()},
            {"popup_urls",
             {"pages/chat/chat.php", "zv_show_tasks", "page=invoice/invoice", "page=call/frm",
              "QA/filters.php"}},
            {"tabs_screens",
             {{"C", screen(2, "C", "CRM", screenUrl("crm/crm", "&from_login=yes"),
                           "tm_goto_contacts_from_login")},
              {"D",
               screen(1, "D", "Home dashboard", screenUrl("crm/loader"), "tm_goto_home_dashboard")},
              {"I", screen(3, "I", "Inbox", screenUrl("inbox/inbox"), "tm_goto_inbox")},
              {"A", screen(4, "A", "Agenda", screenUrl("agenda/agenda"), "tm_goto_agenda")}}},
        };
    }

    // The menu descriptions the service holds, by module; a module without one is refused.
    std::map<std::string, nlohmann::json> serviceMenus = {
        {"",
         {{"m2",
           {{"caption", "Documents"},
            {"css_id", "tm_documents"},
            {"position", 2},
            {"submenu",
             {{"d1",
               {{"caption", "Files"},
                {"css_id", "tm_files"},
                {"position", 1},
                {"shortcut", "f"}}}}}}},
          {"m1",
           {{"caption", "Contacts"},
            {"css_id", "tm_contacts"},
            {"position", 1},
            {"submenu",
             {{"c1",
               {{"caption", "New contact"},
                {"css_id", "tm_new_contact"},
                {"position", 1},
                {"shortcut", "n"}}}}}}}}},
        {"inbox",
         {{"b",
           {{"caption", "Inbox"},
            {"css_id", "tm_inbox"},
            {"position", 1},
            {"submenu",
             {{"b1",
               {{"caption", "New message"}, {"css_id", "tm_inbox_new"}, {"position", 1}}}}}}}}},
    };
    std::vector<std::string> menuCalls;  // the module of each "menu" call, in order

    HttpResponse answer(const HttpRequest& r) {
        if (r.url.ends_with("/menu")) {
            const auto body = nlohmann::json::parse(r.body, nullptr, false);
            const std::string module = body.is_object() ? body.value("module", "?") : "?";
            menuCalls.push_back(module);
            const auto it = serviceMenus.find(module);
            if (it == serviceMenus.end())
                return {200, R"({"status":404,"data":null})", ""};
            return {200, nlohmann::json{{"status", 200}, {"data", it->second}}.dump(), ""};
        }
        return {200, R"({"status":200,"data":{}})", ""};
    }

    // The session as a "successlogin" start leaves it: the login page loaded in the start window,
    // the parameters read, the tab window with the initial screen tabs (tab 0 the home
    // dashboard) whose pages have loaded.
    void startSession() {
        SessionState& s = ctx.state;
        // The login page was the start window's first page; it started the session.
        loadPage(startWindow->view, kBase + "/ZorvLogin/login.php?small=1", "Zorvane Login");
        s.cid = "12";
        s.werk = "7";
        s.onLoginScreen = false;
        s.zorvaneInitDone = true;
        ASSERT_EQ(applyInitParams(s, record()), InitParamsOutcome::Applied);
        browser = MyBrowser::create(ctx, documents);
        windows().tabsBrowser = browser;
        strip = fakes.tabStrips.created.back();
        for (const auto& t : planInitialTabs(s)) {
            const auto tab = browser->addBlankTabInForeground(true, true);
            ASSERT_NE(tab, nullptr);
            tab->m_isPopup = false;
            tab->setTitle(t.title);
            tab->setIcon(t.key);
            tab->m_alreadySetTitle = true;
            tab->m_key = t.key;
            tab->m_key2 = t.key2;
            tab->m_key3 = t.key3;
            tab->setRequest(t.link);
            windows().urlTabs[t.link] = tab;
            initialTabs[t.key] = tab;
        }
        finishInitialTabs(s);
        for (const auto& [key, tab] : initialTabs) {
            FakeWebView& v = viewOf(*tab);
            loadPage(v, v.currentUrl, tab->title());
        }
        browser->selectTabAtIndex(0);
        fakes.loop.advance(1.0);
        for (const auto& [key, tab] : initialTabs) viewOf(*tab).scripts.clear();
        log.clear();
    }

    static FakeWebView& viewOf(const MyTabContents& tab) {
        return *dynamic_cast<FakeWebView*>(tab.view());
    }
    // A page navigates to `url` and, when the client let it, finishes loading with `title`.
    static void loadPage(FakeWebView& view, const std::string& url, const std::string& title) {
        if (view.raiseNavigation(url).value_or(false))
            view.finishLoad(title, url);
    }
    std::shared_ptr<MyTabContents> tab(const std::string& key) { return initialTabs.at(key); }
    std::shared_ptr<MyTabContents> lastTab() {
        return browser->tabAtIndex(browser->tabCount() - 1);
    }

    WindowRegistry& windows() { return documents.windows(); }

    DocumentController documents{ctx};
    std::shared_ptr<MyDocument> start;
    FakeWindow* startWindow = nullptr;
    std::shared_ptr<MyBrowser> browser;
    FakeTabStrip* strip = nullptr;
    std::map<std::string, std::shared_ptr<MyTabContents>> initialTabs;
};

}  // namespace zv

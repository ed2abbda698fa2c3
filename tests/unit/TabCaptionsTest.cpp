#include "core/workspace/TabCaptions.h"

#include <gtest/gtest.h>

#include <string>

namespace zv::workspace {
namespace {

TEST(CaptionTable, EveryRowAndTheContactsOverride) {
    using S = std::optional<std::string>;
    struct Case {
        const char* page;
        const char* icon;
        bool initDone;
        TabIdentity expected;
    };
    const Case cases[] = {
        // 1: chat keeps the entry icon, even one that a later row would map.
        {"pages/CHAT/chat.php?id=1", "contacts", true, {"contacts", "", "", S{}, 1}},
        // 2: the task screen, by page key or by icon.
        {"page=dravenholt_main_screen", "x", true, {"x", "", "", S{}, 2}},
        {"page=crm/crm", "tasks", true, {"tasks", "", "", S{}, 2}},
        // 3-8: icons of the main screens.
        {"page=any",
         "contacts",
         true,
         {"contacts", "contacts", "tm_goto_contact_list", "contacts", 3}},
        {"page=any", "contacts", false, {"contacts", "contacts", "tm_goto_contact_list", S{}, 3}},
        {"page=any", "inbox", true, {"inbox", "inbox", "tm_goto_inbox", "inbox", 4}},
        {"page=any", "agenda", true, {"agenda", "agenda", "tm_goto_agenda", S{}, 5}},
        {"page=any", "projects", true, {"projects", "projects", "tm_goto_fld_list", S{}, 6}},
        {"page=any", "dossiers_list", true, {"projects", "projects", "tm_goto_fld_list", S{}, 6}},
        {"page=any", "files", true, {"files", "", "tm_goto_file_list", S{}, 7}},
        {"page=any", "search", true, {"search", "", "", S{}, 8}},
        // 9: home dashboard, by page key or icon.
        {"page=CRM/Loader",
         "",
         true,
         {"dashboard", "home_dashboard", "tm_goto_home_dashboard", "home", 9}},
        {"page=x",
         "dashboard",
         false,
         {"dashboard", "home_dashboard", "tm_goto_home_dashboard", S{}, 9}},
        // 10: the main CRM page without an entry of its own.
        {"page=crm/crm&from_login=yes", "", true, {"contacts", "contacts", "", S{}, 10}},
        {"page=any", "tasks_dashboard", true, {"tasks", "", "tm_goto_tasks_dashboard", S{}, 11}},
        {"page=any", "getting_started", true, {"getting_started", "getting_started", "", S{}, 12}},
        {"page=zv_email_view&id=1", "email", true, {"email", "", "", S{}, 13}},
        // Icons are compared exactly: "Email" is not "email".
        {"page=zv_email_view&id=1", "Email", true, {"new_email", "", "", S{}, 20}},
        // 14: a page that is no e-mail page keeps the entry icon.
        {"page=agenda&re_aktie_id=4", "memo", true, {"memo", "", "", S{}, 14}},
        {"page=unknown", "", true, {"", "", "", S{}, 14}},
        // 15-20: e-mail pages.
        {"page=zv_email&x=1", "call", true, {"action_call", "", "", S{}, 15}},
        {"app=tindle_email", "memo", true, {"memo", "", "", S{}, 16}},
        {"page=zv_email&re_aktie_id=4&re_all=1", "", true, {"email_re_all", "", "", S{}, 17}},
        {"page=ZV_EMAIL&RE_AKTIE_ID=4", "", true, {"email_re", "", "", S{}, 18}},
        {"page=zv_email&fwd_aktie_id=4", "", true, {"email_fw", "", "", S{}, 19}},
        {"page=zv_email&new=1", "", true, {"new_email", "", "", S{}, 20}},
        // Contacts override: the icon only; module and menu item stay.
        {"page=zv_email&contact_id=9", "", true, {"contacts", "", "", S{}, 20}},
        {"page=any&Contact_ID=9",
         "inbox",
         true,
         {"contacts", "inbox", "tm_goto_inbox", "inbox", 4}},
        {"zvwnd=sa", "files", true, {"contacts", "", "tm_goto_file_list", S{}, 7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(captionTable(c.page, c.icon, c.initDone), c.expected)
            << c.page << " / " << c.icon << " / " << c.initDone;
    }
}

void addPages(SessionState& state, bool initDone) {
    state.zorvaneInitDone = initDone;
    state.webPages = Json::parse(R"({
        "page=crm/crm": {"id": 1, "title": "crm", "icon": "crm_icon"},
        "page=inbox": {"id": 2, "title": "inbox", "icon": "inbox"},
        "page=agenda": {"id": 3, "title": "agenda", "icon": null},
        "page=in": {"id": 4, "title": "other", "icon": "other"}
    })");
    state.webPagesOrder =
        std::vector<std::string>{"page=crm/crm", "page=inbox", "page=agenda", "page=in"};
}

TEST(IconFromPageEntry, TakesTheFirstMatchingEntry) {
    struct Case {
        const char* page;
        bool initDone;
        const char* icon;
    };
    const Case cases[] = {
        {"page=crm/crm", true, "contacts"},  // the main page of a full session
        {"page=crm/crm", false, "crm_icon"},
        {"PAGE=INBOX&x=1", true, "inbox"},  // ignoring case; "page=in" comes later
        {"page=agenda", true, ""},          // null icon
        {"page=files", true, ""},           // no entry
    };
    for (const auto& c : cases) {
        SessionState state;
        addPages(state, c.initDone);
        EXPECT_EQ(iconFromPageEntry(c.page, state), c.icon) << c.page;
    }
    SessionState none;
    EXPECT_EQ(iconFromPageEntry("page=crm/crm", none), "");
}

TEST(TabIdentityFor, MainPageOfAFullSessionIsTheContactsScreen) {
    SessionState state;
    addPages(state, true);
    const auto id = tabIdentityFor("page=crm/crm", state);
    EXPECT_EQ(id, (TabIdentity{"contacts", "contacts", "tm_goto_contact_list", "contacts", 3}));
}

TEST(TabMenuStep, UsesTheCacheOrFetchesForModuleOrIcon) {
    SessionState state;
    state.moduleMenus["inbox"] = Json::object();
    EXPECT_EQ(tabMenuStep({"inbox", "inbox", "", std::nullopt, 4}, state).useCached, true);
    const auto agenda = tabMenuStep({"agenda", "agenda", "", std::nullopt, 5}, state);
    EXPECT_FALSE(agenda.useCached);
    EXPECT_EQ(agenda.module, "agenda");
    // No module: the icon names the menu, and it is fetched even when cached under that name.
    state.moduleMenus["files"] = Json::object();
    const auto files = tabMenuStep({"files", "", "", std::nullopt, 7}, state);
    EXPECT_FALSE(files.useCached);
    EXPECT_EQ(files.module, "files");
}

}  // namespace
}  // namespace zv::workspace

/*
 * Checks the menu model from JSON to page script: building menu trees, planning where a module's
 * menu comes from, and turning a chosen entry into a call. The stages are linked by the ids
 * vector: the builders append the id of each entry they number and store its index as the tag, and
 * menuIdForTag maps a tag back to the id. Several menus share one vector, so a builder has to
 * append to it for tags to stay unique. PrintTo stands outside the unnamed namespace because
 * GoogleTest finds it by argument-dependent lookup in the namespace of MenuItem.
 */
#include "core/workspace/MenuModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace zv::workspace {

// Readable failures for whole menu trees.
void PrintTo(const MenuItem& item, std::ostream* os) {
    *os << "{" << item.title << " id=" << item.id << " tag=" << item.tag << " icon=" << item.icon
        << (item.separatorBefore ? " sep" : "") << (item.shortcut ? " key=" + *item.shortcut : "")
        << (item.controlModifier ? " ctrl" : "");
    // An empty submenu still prints its brackets, so a failure message tells it apart from a plain
    // entry.
    if (item.hasSubmenu) {
        *os << " [";
        for (const auto& sub : item.submenu) PrintTo(sub, os);
        *os << "]";
    }
    *os << "}";
}

namespace {

// Leaves hasSubmenu, submenu and controlModifier at the defaults of MenuItem; a test that expects
// a parent entry sets the first two afterwards.
MenuItem leaf(std::string title, std::string id, int tag, std::string icon, bool separator = false,
              std::optional<std::string> shortcut = std::nullopt) {
    MenuItem m;
    m.title = std::move(title);
    m.id = std::move(id);
    m.tag = tag;
    m.icon = std::move(icon);
    m.separatorBefore = separator;
    m.shortcut = std::move(shortcut);
    return m;
}

// Entry "d" is dropped for lacking a caption and "g" for not being an object, while "e" survives
// without an id. Of the has_separator values, only 1 gives a separator: null, "0" and 2 do not. A
// null or empty shortcut becomes no shortcut at all.
TEST(BuildMenu, OrdersDecodesSeparatesAndNumbers) {
    const Json description = Json::parse(R"({
        "a": {"caption": "Third", "css_id": "tm_third", "position": 3},
        "b": {"caption": "Tools &amp; more &amp;amp;", "css_id": "tm_support_chapter_id12",
              "position": 1, "shortcut": "f"},
        "c": {"caption": "Help", "css_id": "qa_admin_x", "position": 2, "has_separator": 1,
              "submenu": {
                  "s1": {"caption": "Extra", "css_id": "tm_extra_help_faq", "position": 2,
                         "has_separator": 1},
                  "s2": {"caption": "Questions", "css_id": "qa_tab_3", "position": 1,
                         "has_separator": null, "shortcut": null}
              }},
        "d": {"css_id": "no_caption", "position": 0},
        "e": {"caption": "No id", "position": 4, "has_separator": "0"},
        "f": {"caption": "Null submenu", "css_id": "tm_null", "position": 5, "submenu": null,
              "has_separator": 2, "shortcut": ""},
        "g": "not an entry"
    })");
    // Numbering continues from the current size, 1 here, so the first numbered entry gets tag 1
    // rather than 0.
    std::vector<std::string> ids = {"tm_goto_inbox"};  // the GoTo menu came first

    // A parent entry has tag -1 and adds nothing to ids. Its children are numbered in place before
    // the next sibling: Questions gets 2, Extra 3, and Third goes on with 4.
    MenuItem help = leaf("Help", "qa_admin_x", -1, "tm_qas", true);
    help.hasSubmenu = true;
    help.submenu = {leaf("Questions", "qa_tab_3", 2, "tm_qas"),
                    leaf("Extra", "tm_extra_help_faq", 3, "tm_extra_help_main", true)};
    // Captions are decoded exactly once, so the doubly encoded ampersand in "b" comes out still
    // encoded once.
    const std::vector<MenuItem> expected = {
        leaf("Tools & more &amp;", "tm_support_chapter_id12", 1, "tm_support_chapter", false, "f"),
        help,
        leaf("Third", "tm_third", 4, "tm_third"),
        leaf("No id", "", 5, ""),
        leaf("Null submenu", "tm_null", 6, "tm_null"),
    };
    EXPECT_EQ(buildMenu(description, ids), expected);
    // The entry without an id takes a slot as an empty string; without that slot, tag 6 would no
    // longer lead to tm_null.
    EXPECT_EQ(ids, (std::vector<std::string>{"tm_goto_inbox", "tm_support_chapter_id12", "qa_tab_3",
                                             "tm_extra_help_faq", "tm_third", "", "tm_null"}));
}

TEST(BuildMenu, EqualPositionsKeepKeyOrderAndListsAreRead) {
    std::vector<std::string> ids;
    const auto items = buildMenu(Json::parse(R"({
        "k2": {"caption": "B", "css_id": "b", "position": "1"},
        "k1": {"caption": "A", "css_id": "a", "position": 1},
        "k0": {"caption": "Z", "css_id": "z", "position": 2.9}
    })"),
                                 ids);
    // The string "1" counts as the number 1, so k1 and k2 tie and key order puts "a" before "b".
    // k0 is first by key, but its position 2.9 moves it to the end.
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "z"}));

    // PHP sends an empty submenu as [] and some menus as lists.
    ids.clear();
    const auto listed = buildMenu(Json::parse(R"([
        {"caption": "Second", "css_id": "two", "position": 2, "submenu": []},
        {"caption": "First", "css_id": "one", "position": 1}
    ])"),
                                  ids);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].title, "Second");
    // An empty list still makes the entry a parent, unlike the null submenu above, which leaves a
    // plain entry.
    EXPECT_TRUE(listed[1].hasSubmenu);
    EXPECT_TRUE(listed[1].submenu.empty());
    EXPECT_EQ(ids, (std::vector<std::string>{"one"}));
    // Input that is neither an object nor a list gives an empty menu instead of an error.
    EXPECT_TRUE(buildMenu(Json("text"), ids).empty());
}

// The 200 levels must stay above kMaxMenuDepth, or the cut would not be reached and the depth
// check would fail.
TEST(BuildMenu, DeepNestingIsCut) {
    Json d = Json::object();
    for (int i = 0; i < 200; ++i) {
        // Built from the inside out: each pass wraps the previous description as the submenu of a
        // new single entry.
        Json entry = {{"caption", "level"}, {"css_id", "x"}, {"position", 1}, {"submenu", d}};
        d = Json::object({{"e", entry}});
    }
    std::vector<std::string> ids;
    const auto items = buildMenu(d, ids);
    int depth = 0;
    for (const auto* level = &items; !level->empty(); level = &level->front().submenu) ++depth;
    EXPECT_EQ(depth, kMaxMenuDepth);
    // Every level has a submenu, even the innermost with its empty object, so nothing is numbered,
    // not even the entry where the cut falls.
    EXPECT_TRUE(ids.empty());
}

// Ids outside the known families are their own icon: qa_other stays as it is although it begins
// with "qa_", and an empty id gives an empty icon.
TEST(MenuIcon, FamiliesShareAnImage) {
    const std::pair<const char*, const char*> cases[] = {
        {"tm_goto_inbox", "tm_goto_inbox"},
        {"tm_support_chapter_id7", "tm_support_chapter"},
        {"tm_support_chapter", "tm_support_chapter"},
        {"qa_tab_1", "tm_qas"},
        {"qa_id_1", "tm_qas"},
        {"qa_admin", "tm_qas"},
        {"qa_other", "qa_other"},
        {"tm_extra_help_x", "tm_extra_help_main"},
        {"", ""},
    };
    for (const auto& [id, icon] : cases) EXPECT_EQ(menuIcon(id), icon) << id;
}

TEST(GoToMenu, EntriesFollowScreenPositions) {
    // Unknown screens get no id, and their key is the whole name in lower case, as "Qx" to "qx".
    // Matching is case-sensitive, so "d" is not the dashboard. "W" has the key "k", not its own
    // letter.
    const std::pair<const char*, GoToEntry> table[] = {
        {"D", {"tm_goto_home_dashboard", "h"}},
        {"I", {"tm_goto_inbox", "i"}},
        {"A", {"tm_goto_agenda", "a"}},
        {"C", {"tm_goto_contacts_from_login", "c"}},
        {"T", {"tm_goto_tasks", "t"}},
        {"W", {"tm_goto_tasks_dashboard", "k"}},
        {"L", {"tm_goto_contact_list", "l"}},
        {"Qx", {"", "qx"}},
        {"d", {"", "d"}},
    };
    for (const auto& [screen, entry] : table) {
        const auto e = goToEntryFor(screen);
        EXPECT_EQ(e.id, entry.id) << screen;
        EXPECT_EQ(e.key, entry.key) << screen;
    }

    std::vector<std::string> ids;
    const auto items = buildGoToMenu(Json::parse(R"({
        "C": {"title": "Contacts", "pos": 2},
        "D": {"title": "Home", "pos": 1},
        "X": {"title": "Extra", "pos": 3}
    })"),
                                     ids);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, "Home");
    EXPECT_EQ(items[1].title, "Contacts");
    EXPECT_EQ(items[2].shortcut, "x");
    EXPECT_TRUE(items[2].controlModifier);
    EXPECT_EQ(items[2].tag, 2);
    // "X" has no known id but still fills index 2 with an empty string, matching its tag.
    EXPECT_EQ(ids, (std::vector<std::string>{"tm_goto_home_dashboard",
                                             "tm_goto_contacts_from_login", ""}));
    EXPECT_TRUE(buildGoToMenu(std::nullopt, ids).empty());
}

// Matching is case-sensitive: "crm" maps to the default menu, whose module and cache key are empty
// strings, while "CRM" is an ordinary module name. For "Dashboard", hdMain switches the cache key
// to home_dashboard and allows a fetch, until zorvaneInitDone is set as well.
TEST(PlanModuleMenu, ChoosesCacheFetchOrNothing) {
    using Src = ModuleMenuSource;
    struct Case {
        const char* p;
        std::function<void(SessionState&)> setup;
        Src source;
        bool showModuleItem;
        const char* module;
        const char* cacheKey;
    };
    const std::vector<Case> cases = {
        {"inbox", [](SessionState& s) { s.currentModule = "inbox"; }, Src::Skip, false, "", ""},
        {"E-Mail", nullptr, Src::Skip, false, "", ""},
        {"crm", nullptr, Src::Fetch, true, "", ""},
        {"crm", [](SessionState& s) { s.zorvaneInitDone = true; }, Src::Fetch, true, "", ""},
        {"crm", [](SessionState& s) { s.moduleMenus[""] = Json::object(); }, Src::Cached, true, "",
         ""},
        {"CRM", nullptr, Src::NoModuleMenu, true, "CRM", "CRM"},
        {"inbox", [](SessionState& s) { s.zorvaneInitDone = true; }, Src::NoModuleMenu, true,
         "inbox", "inbox"},
        {"inbox", [](SessionState& s) { s.moduleMenus["inbox"] = Json::object(); }, Src::Cached,
         true, "inbox", "inbox"},
        {"Dashboard", [](SessionState& s) { s.hdMain = true; }, Src::Fetch, true, "Dashboard",
         "home_dashboard"},
        {"Dashboard", [](SessionState& s) { s.hdMain = s.zorvaneInitDone = true; },
         Src::NoModuleMenu, true, "Dashboard", "home_dashboard"},
        {"Dashboard", nullptr, Src::NoModuleMenu, true, "Dashboard", "Dashboard"},
        {"projects", nullptr, Src::NoModuleMenu, false, "projects", "projects"},
    };
    for (const auto& c : cases) {
        SessionState state;
        // A row with nullptr runs on a fresh state; calling an empty std::function would throw.
        if (c.setup)
            c.setup(state);
        const auto plan = planModuleMenu(c.p, "key", state);
        EXPECT_EQ(plan.source, c.source) << c.p;
        // For Skip the remaining columns are only fillers, so they are not compared.
        if (c.source == Src::Skip)
            continue;
        EXPECT_EQ(plan.showModuleItem, c.showModuleItem) << c.p;
        EXPECT_EQ(plan.module, c.module) << c.p;
        EXPECT_EQ(plan.cacheKey, c.cacheKey) << c.p;
    }
}

TEST(PlanModuleMenu, FetchedMenuIsRefusedOnlyForAnEmptyCacheInHomeDashboardSessions) {
    SessionState state;
    EXPECT_TRUE(acceptFetchedMenu(state));
    state.zorvaneInitDone = state.hdMain = true;
    EXPECT_FALSE(acceptFetchedMenu(state));
    // One cached menu under any key is enough to lift the refusal; it need not belong to the
    // dashboard.
    state.moduleMenus["inbox"] = Json::object();
    EXPECT_TRUE(acceptFetchedMenu(state));
}

TEST(ChoosingAnEntry, LooksUpTagCaptionAndPageFunction) {
    const std::vector<std::string> ids = {"a", "b"};
    EXPECT_EQ(menuIdForTag(1, ids), "b");
    // Both ends are bounds-checked: with two ids, tag 2 is one past the last, and -1 is the tag
    // that parent entries carry.
    EXPECT_EQ(menuIdForTag(2, ids), std::nullopt);
    EXPECT_EQ(menuIdForTag(-1, ids), std::nullopt);

    // The "Blank" caption under the empty key proves that an unknown id yields an empty string and
    // does not fall back to that entry.
    const std::map<std::string, std::string> captions = {{"", "Blank"}, {"tm_goto_inbox", "Inbox"}};
    EXPECT_EQ(captionForMenuItem("tm_goto_inbox", captions), "Inbox");
    EXPECT_EQ(captionForMenuItem("tm_goto_agenda", captions), "");

    // A module name with lower-case "inbox" in it selects top_menu_click; "Inbox" and the empty
    // name get the other function.
    EXPECT_EQ(menuPageFunction("inbox"), "top_menu_click");
    EXPECT_EQ(menuPageFunction("new inbox"), "top_menu_click");
    EXPECT_EQ(menuPageFunction("Inbox"), "manage_pop_items");
    EXPECT_EQ(menuPageFunction(""), "manage_pop_items");
}

TEST(ChoosingAnEntry, ScriptsQuoteTheEntryId) {
    EXPECT_EQ(menuClickScript("manage_pop_items", "tm_goto_inbox"),
              "manage_pop_items('tm_goto_inbox');");
    EXPECT_EQ(menuRetryScript("top_menu_click", "tm_goto_inbox"),
              "top_menu_click('tm_goto_inbox','retry');");
    EXPECT_EQ(menuRefreshScript("manage_pop_items"), "manage_pop_items('refresh');");
    // The quote inside the id is escaped, so everything after it remains part of the string
    // argument.
    EXPECT_EQ(menuClickScript("manage_pop_items", "x');alert(1);//"),
              "manage_pop_items('x\\');alert(1);//');");
}

}  // namespace
}  // namespace zv::workspace

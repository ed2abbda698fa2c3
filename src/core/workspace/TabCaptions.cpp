/*
 * Turns a page key into the icon, module, menu entry and screen key of a tab, then names the
 * module menu to show. The page key first finds a session page entry; its icon and the page key
 * together select one row of an ordered table, which session state and contact markers then
 * adjust. The session is only read, so storing the results is left to the caller.
 */
#include "core/workspace/TabCaptions.h"

#include "core/util/Log.h"
#include "core/workspace/TextMatch.h"

namespace zv::workspace {
namespace {

std::string textMember(const Json& entry, const char* name) {
    const auto it = entry.find(name);
    return (it != entry.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// The rows of the caption table before the contacts override.
TabIdentity tableRow(std::string_view p, std::string_view i) {
    auto has = [p](std::string_view needle) { return containsNoCase(p, needle); };
    const std::string icon(i);
    if (has("pages/chat/chat.php"))
        return {icon, "", "", std::nullopt, 1};
    if (has("dravenholt_main_screen") || i == "tasks") {
        log("dravenholt!");
        return {icon, "", "", std::nullopt, 2};
    }
    if (i == "contacts")
        return {"contacts", "contacts", "tm_goto_contact_list", "contacts", 3};
    if (i == "inbox")
        return {"inbox", "inbox", "tm_goto_inbox", "inbox", 4};
    if (i == "agenda")
        return {"agenda", "agenda", "tm_goto_agenda", std::nullopt, 5};
    if (i == "projects" || i == "dossiers_list") {
        return {"projects", "projects", "tm_goto_fld_list", std::nullopt, 6};
    }
    if (i == "files")
        return {"files", "", "tm_goto_file_list", std::nullopt, 7};
    if (i == "search")
        return {"search", "", "", std::nullopt, 8};
    if (has("page=crm/loader") || i == "dashboard") {
        return {"dashboard", "home_dashboard", "tm_goto_home_dashboard", "home", 9};
    }
    if (has("page=crm/crm"))
        return {"contacts", "contacts", "", std::nullopt, 10};
    if (i == "tasks_dashboard")
        return {"tasks", "", "tm_goto_tasks_dashboard", std::nullopt, 11};
    if (i == "getting_started") {
        return {"getting_started", "getting_started", "", std::nullopt, 12};
    }
    if (i == "email" && has("page=zv_email_view"))
        return {"email", "", "", std::nullopt, 13};
    // Later rows see only page keys that hold "page=zv_email" or "tindle_email". On another page
    // the icon "call" stays "call" here and never becomes "action_call".
    if (!has("page=zv_email") && !has("tindle_email"))
        return {icon, "", "", std::nullopt, 14};
    if (i == "call")
        return {"action_call", "", "", std::nullopt, 15};
    if (i == "memo")
        return {"memo", "", "", std::nullopt, 16};
    // Has to precede the next row: a key with both "re_aktie_id" and "re_all=1" passes that test
    // too and would get "email_re".
    if (has("re_aktie_id") && has("re_all=1"))
        return {"email_re_all", "", "", std::nullopt, 17};
    if (has("re_aktie_id"))
        return {"email_re", "", "", std::nullopt, 18};
    if (has("fwd_aktie_id"))
        return {"email_fw", "", "", std::nullopt, 19};
    return {"new_email", "", "", std::nullopt, 20};
}

}  // namespace

std::string iconFromPageEntry(std::string_view webPage, const SessionState& state) {
    std::string title;
    std::string icon;
    if (state.webPages && state.webPages->is_object() && state.webPagesOrder) {
        for (const auto& key : *state.webPagesOrder) {
            if (!containsNoCase(webPage, key))
                continue;
            const auto it = state.webPages->find(key);
            if (it != state.webPages->end() && it->is_object()) {
                icon = textMember(*it, "icon");
                title = textMember(*it, "title");
                if (state.zorvaneInitDone && title == "crm")
                    icon = "contacts";
            }
            // The first contained key ends the search even when its entry is missing or has no
            // icon. With the order "crm", "crm/loader", the page key "page=crm/loader" stops at
            // "crm".
            break;
        }
    }
    log("title={}, icon={}", title, icon);
    return icon;
}

TabIdentity captionTable(std::string_view webPage, std::string_view icon, bool zorvaneInitDone) {
    TabIdentity id = tableRow(webPage, icon);
    if (!zorvaneInitDone)
        id.screenKey.reset();
    // Replaces the icon alone; module, menu entry and row stay. Icon "files" with
    // "page=x&contact_id=5" gives row 7 and "tm_goto_file_list", but the icon "contacts".
    if (containsNoCase(webPage, "contact_id=") || containsNoCase(webPage, "zvwnd=sa")) {
        id.icon = "contacts";
    }
    return id;
}

TabIdentity tabIdentityFor(std::string_view webPage, const SessionState& state) {
    return captionTable(webPage, iconFromPageEntry(webPage, state), state.zorvaneInitDone);
}

TabMenuStep tabMenuStep(const TabIdentity& identity, const SessionState& state) {
    if (!identity.module.empty() && state.moduleMenus.count(identity.module) != 0) {
        return {identity.module, true};
    }
    // An empty module falls back to the icon name and is fetched even when moduleMenus holds a
    // menu under that name, because the cache test above looks at the module only.
    return {identity.module.empty() ? identity.icon : identity.module, false};
}

}  // namespace zv::workspace

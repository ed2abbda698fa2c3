#include "core/workspace/MenuModel.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/util/JsEscape.h"
#include "core/util/Log.h"
#include "core/util/Text.h"
#include "core/workspace/TextMatch.h"

namespace zv::workspace {
namespace {

// The integer value of a description member, read the way the service's lenient values are
// meant: integers as they are, other numbers truncated, true as 1, a text by its leading
// integer ("3", " 2x" -> 2); anything else 0.
long long integerValue(const Json& v) {
    // True for unsigned numbers as well, so values above LLONG_MAX are capped first; a plain cast
    // would turn them negative.
    if (v.is_number_integer()) {
        return v.is_number_unsigned() ? static_cast<long long>(std::min<std::uint64_t>(
                                            v.get<std::uint64_t>(), LLONG_MAX))
                                      : v.get<long long>();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // NaN would pass through the clamp below, and converting it or an infinity to an integer
        // is undefined.
        if (!std::isfinite(d))
            return 0;
        // The bounds lie just inside the range of long long (about 9.22e18), which keeps the cast
        // defined for huge values.
        return static_cast<long long>(std::clamp(d, -9.0e18, 9.0e18));
    }
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        std::size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            negative = s[i++] == '-';
        long long value = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            // Stops while another digit still fits, so neither the next step nor the negation can
            // overflow. The digits read so far are kept: twenty nines give eighteen nines.
            if (value > (LLONG_MAX - 9) / 10)
                break;
            value = value * 10 + (s[i] - '0');
        }
        return negative ? -value : value;
    }
    return 0;
}

// A missing member counts as 0, so entries without a position sort among those at 0, after
// negative ones.
long long memberInteger(const Json& entry, const char* name) {
    const auto it = entry.find(name);
    return it == entry.end() ? 0 : integerValue(*it);
}

std::optional<std::string> memberText(const Json& entry, const char* name) {
    const auto it = entry.find(name);
    if (it == entry.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// The entries of a description (object values, or list elements) that are objects, in the
// description's order, sorted stably by the integer member `orderBy`.
std::vector<const Json*> sortedEntries(const Json& description, const char* orderBy) {
    // These pointers refer into the description, which must outlive them unchanged. A description
    // that is neither object nor list gives no entries.
    std::vector<const Json*> entries;
    if (description.is_object() || description.is_array()) {
        for (const auto& entry : description) {
            if (entry.is_object())
                entries.push_back(&entry);
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [orderBy](const Json* a, const Json* b) {
        return memberInteger(*a, orderBy) < memberInteger(*b, orderBy);
    });
    return entries;
}

std::vector<MenuItem> buildLevel(const Json& description, std::vector<std::string>& ids,
                                 int depth) {
    std::vector<MenuItem> items;
    for (const Json* entry : sortedEntries(description, "position")) {
        const auto caption = memberText(*entry, "caption");
        if (!caption)
            continue;
        MenuItem item;
        item.title = text::replaceAll(*caption, "&amp;", "&");
        item.id = memberText(*entry, "css_id").value_or("");
        item.shortcut = memberText(*entry, "shortcut");
        if (item.shortcut && item.shortcut->empty())
            item.shortcut.reset();
        const auto separator = entry->find("has_separator");
        item.separatorBefore =
            separator != entry->end() && !separator->is_null() && integerValue(*separator) == 1;
        item.icon = menuIcon(item.id);
        const auto submenu = entry->find("submenu");
        if (submenu != entry->end() && !submenu->is_null()) {
            item.hasSubmenu = true;
            if (depth + 1 < kMaxMenuDepth) {
                item.submenu = buildLevel(*submenu, ids, depth + 1);
            } else {
                log("menu: submenu of {} nested too deeply, left out", item.title);
            }
        } else {
            item.tag = static_cast<int>(ids.size());
            ids.push_back(item.id);
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

std::string menuIcon(std::string_view id) {
    std::string icon(id);
    if (startsWith(id, "tm_support_chapter_id"))
        icon = "tm_support_chapter";
    if (startsWith(id, "qa_tab_") || startsWith(id, "qa_id_") || startsWith(id, "qa_admin")) {
        icon = "tm_qas";
    }
    if (startsWith(id, "tm_extra_help_"))
        icon = "tm_extra_help_main";
    return icon;
}

std::vector<MenuItem> buildMenu(const Json& description, std::vector<std::string>& ids) {
    return buildLevel(description, ids, 0);
}

GoToEntry goToEntryFor(std::string_view screen) {
    // The transparent comparator lets find take the string_view without building a string. Keys
    // match by exact case.
    static const std::map<std::string, GoToEntry, std::less<>> table = {
        {"D", {"tm_goto_home_dashboard", "h"}}, {"I", {"tm_goto_inbox", "i"}},
        {"A", {"tm_goto_agenda", "a"}},         {"C", {"tm_goto_contacts_from_login", "c"}},
        {"T", {"tm_goto_tasks", "t"}},          {"W", {"tm_goto_tasks_dashboard", "k"}},
        {"L", {"tm_goto_contact_list", "l"}},
    };
    const auto it = table.find(screen);
    if (it != table.end())
        return it->second;
    return {"", toLowerAscii(screen)};
}

std::vector<MenuItem> buildGoToMenu(const std::optional<Json>& tabsScreens,
                                    std::vector<std::string>& ids) {
    std::vector<MenuItem> items;
    if (!tabsScreens || !tabsScreens->is_object())
        return items;
    std::vector<std::pair<std::string, const Json*>> screens;
    for (auto it = tabsScreens->begin(); it != tabsScreens->end(); ++it) {
        if (it->is_object())
            screens.emplace_back(it.key(), &*it);
    }
    std::stable_sort(screens.begin(), screens.end(), [](const auto& a, const auto& b) {
        return memberInteger(*a.second, "pos") < memberInteger(*b.second, "pos");
    });
    for (const auto& [key, screen] : screens) {
        const auto entry = goToEntryFor(key);
        MenuItem item;
        item.title = memberText(*screen, "title").value_or("");
        // For a screen outside the table this is "", yet it still takes a slot in ids so that the
        // tags after it stay aligned.
        item.id = entry.id;
        if (!entry.key.empty())
            item.shortcut = entry.key;
        item.controlModifier = true;
        item.tag = static_cast<int>(ids.size());
        ids.push_back(item.id);
        items.push_back(std::move(item));
    }
    return items;
}

ModuleMenuPlan planModuleMenu(std::string_view p, std::string_view webPageTitle,
                              const SessionState& state) {
    log("m_currentModule={}, p_module={}, webPageTitle={}", state.currentModule, p, webPageTitle);
    ModuleMenuPlan plan;
    const std::string lower = toLowerAscii(p);
    // Returns the default plan, whose source is Skip. The current module is compared by exact
    // case, "e-mail" in any case.
    if (p == state.currentModule || lower == "e-mail")
        return plan;

    plan.module = std::string(p);
    if (lower == "crm" || lower == "inbox" || lower == "new inbox" || lower == "agenda" ||
        lower == "dashboard") {
        plan.showModuleItem = true;
        // The empty module stands for the default menu in the choices below.
        if (p == "crm")
            plan.module.clear();
    }
    log("RELOAD MENU for module {}", plan.module);

    const bool homeDashboard = plan.module == "Dashboard" && state.hdMain;
    plan.cacheKey = homeDashboard ? "home_dashboard" : plan.module;
    // The order matters: a cached menu wins, then any other named module gets only the GoTo menu.
    // That leaves "" and "home_dashboard": "crm" reaches Fetch with an empty key, while the home
    // dashboard is fetched only until zorvaneInitDone is set.
    if (state.moduleMenus.count(plan.cacheKey) != 0) {
        log("reload menu for {}", plan.module);
        plan.source = ModuleMenuSource::Cached;
    } else if (!plan.module.empty() && !homeDashboard) {
        plan.source = ModuleMenuSource::NoModuleMenu;
    } else if (state.zorvaneInitDone && !plan.cacheKey.empty()) {
        plan.source = ModuleMenuSource::NoModuleMenu;
    } else {
        plan.source = ModuleMenuSource::Fetch;
    }
    return plan;
}

bool acceptFetchedMenu(const SessionState& state) {
    // Ask before storing the fetched menu, since an entry in moduleMenus makes the answer true.
    return !(state.moduleMenus.empty() && state.zorvaneInitDone && state.hdMain);
}

std::optional<std::string> menuIdForTag(int tag, const std::vector<std::string>& ids) {
    // Submenu entries carry tag -1 and end here.
    if (tag < 0 || static_cast<std::size_t>(tag) >= ids.size())
        return std::nullopt;
    return ids[static_cast<std::size_t>(tag)];
}

std::string captionForMenuItem(std::string_view e,
                               const std::map<std::string, std::string>& menuCaptions) {
    for (const auto& [key, caption] : menuCaptions) {
        log("{} isEqual to {}?", key, e);
        if (key == e)
            return caption;
    }
    return "";
}

std::string menuPageFunction(std::string_view module) {
    return (module == "inbox" || module == "new inbox") ? "top_menu_click" : "manage_pop_items";
}

std::string menuClickScript(std::string_view function, std::string_view id) {
    return jsCall(function, {id});
}

std::string menuRetryScript(std::string_view function, std::string_view id) {
    return jsCall(function, {id, "retry"});
}

// Sends the word where menuClickScript sends an id, so an entry with the id "refresh" would
// produce the same script.
std::string menuRefreshScript(std::string_view function) {
    return jsCall(function, {"refresh"});
}

}  // namespace zv::workspace

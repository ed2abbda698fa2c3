// libFuzzer target for the menu description the service sends per module: any bytes are parsed
// as JSON and, when they parse, built into a menu tree and a GoTo menu. The build must never
// crash, and the tree must hold together: every action entry's tag indexes the ids list at its
// own id, submenus carry no tag, and every id makes a script whose literal cannot be ended early.
//
// Build (not part of the default build):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I src \
//       fuzz/menu_description_fuzz.cpp src/core/workspace/MenuModel.cpp \
//       src/core/util/JsEscape.cpp src/core/util/Log.cpp -lfmt -o menu_description_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/util/Log.h"
#include "core/workspace/MenuModel.h"

namespace {

using zv::MenuItem;

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Whether a single-quoted literal ends only at its last character, and the text has no raw
// line break.
bool literalIsClosed(const std::string& script, std::size_t open) {
    bool escaped = false;
    for (std::size_t i = open + 1; i < script.size(); ++i) {
        const char c = script[i];
        if (c == '\n' || c == '\r')
            return false;
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '\'') {
            return script.compare(i, std::string::npos, "');") == 0;
        }
    }
    return false;
}

void checkItems(const std::vector<MenuItem>& items, const std::vector<std::string>& ids,
                int depth) {
    check(depth <= zv::workspace::kMaxMenuDepth);
    for (const auto& item : items) {
        if (item.hasSubmenu) {
            check(item.tag == -1);
            checkItems(item.submenu, ids, depth + 1);
        } else {
            check(item.submenu.empty());
            check(item.tag >= 0 && static_cast<std::size_t>(item.tag) < ids.size());
            check(ids[static_cast<std::size_t>(item.tag)] == item.id);
        }
        check(!item.shortcut || !item.shortcut->empty());
        const std::string script = zv::workspace::menuClickScript("manage_pop_items", item.id);
        check(literalIsClosed(script, std::string("manage_pop_items(").size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The builder logs only for over-deep descriptions; keep the fuzzer's output clean.
    zv::Log::setSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto json = zv::Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded())
        return 0;

    std::vector<std::string> ids;
    const auto items = zv::workspace::buildMenu(json, ids);
    checkItems(items, ids, 1);

    std::vector<std::string> gotoIds;
    const auto gotoItems = zv::workspace::buildGoToMenu(json, gotoIds);
    check(gotoItems.size() == gotoIds.size());
    for (std::size_t i = 0; i < gotoItems.size(); ++i) {
        check(gotoItems[i].tag == static_cast<int>(i));
        check(gotoItems[i].controlModifier);
    }
    return 0;
}

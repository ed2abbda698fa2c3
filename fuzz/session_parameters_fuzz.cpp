// libFuzzer target for what the login page and the service hand the client at session start:
// the arguments of "successlogin", "login" and "init" (any bytes), and the session parameter
// record (any bytes that parse as JSON), followed by the initial-tab plan and the finishing
// steps for every kind of session. Nothing may crash or throw, and the results must hold
// together: the page order is a sorted permutation of the pages, every planned tab has a link
// and a consecutive ordinal, and a "login" session never plans its own main screen.
//
// Build (not part of the default build):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I src \
//       fuzz/session_parameters_fuzz.cpp src/core/session/SessionParameters.cpp \
//       src/core/session/SessionIdentity.cpp src/core/session/Settings.cpp src/core/util/Text.cpp \
//       src/core/session/Utils.cpp src/core/util/Log.cpp \
//       -lfmt -lcrypto -o session_parameters_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "core/session/SessionIdentity.h"
#include "core/session/SessionParameters.h"
#include "core/util/Log.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

void checkPageOrder(const zv::SessionState& state) {
    check(state.webPages.has_value() && state.webPagesOrder.has_value());
    const auto& pages = *state.webPages;
    const auto& order = *state.webPagesOrder;
    check(pages.is_object() && order.size() == pages.size());
    std::set<std::string> seen;
    std::int64_t last = INT64_MIN;
    for (const auto& key : order) {
        check(pages.contains(key) && seen.insert(key).second);
        const auto& entry = pages.at(key);
        const std::int64_t id = entry.is_object() && entry.contains("id")
                                    ? zv::recordInteger(entry.at("id")).value_or(0)
                                    : 0;
        check(id >= last);
        last = id;
    }
}

void planEveryKindOfSession(const zv::SessionState& applied) {
    for (const bool initDone : {false, true}) {
        zv::SessionState state;
        state.tabsScreens = applied.tabsScreens;
        state.hdMain = applied.hdMain;
        state.zorvaneInitDone = initDone;
        state.netIps = "81.2.3.4";
        state.macAddress = "00:11:22:33:44:55";
        const auto tabs = zv::planInitialTabs(state);
        check(state.initialTabCounter == 1 + static_cast<int>(tabs.size()));
        if (!zv::hasInitialTabs(state)) {
            check(tabs.empty() && state.mainTabIndex == -1);  // nothing to plan: nothing changes
        } else {
            check(state.mainTabIndex >= 0 &&
                  static_cast<std::size_t>(state.mainTabIndex) <= state.tabsScreens->size());
        }
        const std::string mainScreen = state.hdMain ? "D" : "C";
        for (const auto& tab : tabs) {
            check(!tab.link.empty());
            check(initDone || tab.screenId != mainScreen);
            check(state.screenOrdinals.contains(tab.key));
            check(state.menuCaptions.contains(tab.menu));
            const auto keys = zv::tabLinkKeys(tab.link);
            if (tab.link.find("/authenticateIOS/") == std::string::npos) {
                check(keys.key2 == tab.link && keys.key3 == tab.link);
            }
        }
        const auto finish = zv::finishInitialTabs(state);
        check(!state.loadingInitialTabs);
        check(finish.closeStartWindow == initDone);
        check(!finish.positionMainTab || finish.positionMainTab == state.mainTabIndex);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zv::Log::setSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The start commands' arguments: fields are taken whole, never beyond the text.
    if (auto s = zv::parseSuccessLogin(text)) {
        check(s->cid.size() + s->werk.size() + s->loginName.size() + s->zone.size() + 3 <= size);
    }
    if (auto l = zv::parseLogin(text))
        check(l->cid.size() + l->werk.size() + 2 <= size);
    if (auto init = zv::parseInit(text))
        check(init->data.is_object());
    (void)zv::tabLinkKeys(std::string(text));

    const auto record = zv::Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (record.is_discarded())
        return 0;
    zv::SessionState state;
    const auto outcome = zv::applyInitParams(state, record);
    if (outcome == zv::InitParamsOutcome::Blocked) {
        check(state.isBlocked);
        return 0;
    }
    check(!state.useLaravelMegamenu);
    checkPageOrder(state);
    planEveryKindOfSession(state);
    return 0;
}

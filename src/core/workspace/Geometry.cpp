/*
 * Works out sizes, positions and opening plans for windows without touching a window itself. Size
 * texts are parsed strictly into a pair of positive numbers, or into nothing, so that a caller can
 * fall back to another size. Decisions come back as values, a step or a plan, made from the
 * session state and the list of open popups passed in. Apart from log lines, the functions have no
 * side effects.
 */
#include "core/workspace/Geometry.h"

#include <charconv>
#include <cmath>

#include "core/util/Log.h"
#include "core/workspace/TextMatch.h"

namespace zv::workspace {
namespace {

// Rounds to float precision and back; whole numbers up to 16777216 pass unchanged, while fractions
// such as 0.1 shift slightly.
double single(double v) {
    return static_cast<double>(static_cast<float>(v));
}

// A positive, finite decimal number, with surrounding spaces allowed: "800", " 600.5".
std::optional<double> positiveNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const auto* end = text.data() + text.size();
    // The fixed format reads no exponent, and the whole text must be used up: "800px" stops at "p"
    // and is refused, as is "8e2". Infinity, zero and negative numbers fail the tests that follow.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

std::optional<Size> parsePair(std::string_view text, std::string_view sep) {
    const auto parts = splitAll(text, sep);
    // Exactly two parts are needed, so "800x600x1" gives nothing.
    if (parts.size() != 2)
        return std::nullopt;
    const auto w = positiveNumber(parts[0]);
    const auto h = positiveNumber(parts[1]);
    if (!w || !h)
        return std::nullopt;
    return Size{*w, *h};
}

}  // namespace

Rect getPopupRect(const Rect& screenFrame, double w, double h) {
    const double x0 = single(screenFrame.x);
    const double y0 = single(screenFrame.y);
    const double sw = single(screenFrame.width);
    const double sh = single(screenFrame.height);
    // Half of the free space goes on each side: an 800 x 600 popup on a 1920 x 1080 screen at (0,
    // 0) lands at (560, 240). A popup wider than the screen starts left of it, 2000 on 1920 at
    // -40.
    return Rect{x0 + (sw - w) * 0.5, y0 + (sh - h) * 0.5, w, h};
}

void logPopupPlacement(const Rect& mainScreen, const std::vector<Rect>& screens, double w,
                       double h) {
    log("mainScreen");
    log("..................... ({:f}, {:f}, {:f}, {:f})", mainScreen.x, mainScreen.y,
        mainScreen.width, mainScreen.height);
    log("Total screens: {}", screens.size());
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const auto& s = screens[i];
        log("screenIdx[{}]", i);
        log("...............frame ({:f}, {:f}, {:f}, {:f})", s.x, s.y, s.width, s.height);
    }
    log("popup size = [{:f} x {:f}]", w, h);
}

std::optional<Size> parseWindowSizeText(std::string_view text) {
    // Nine characters hold two four-digit numbers with their separator, as in "1920|1080"; longer
    // texts are refused unread.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    return parsePair(text, "|");
}

std::string formatPopupSize(double w, double h) {
    // Writes six decimals, so 800 by 600 becomes "800.000000x600.000000", which parsePopupSize
    // reads back.
    return fmt::format("{:f}x{:f}", w, h);
}

std::optional<Size> parsePopupSize(std::string_view text) {
    return parsePair(text, "x");
}

std::optional<Size> popupSizeFor(std::string_view page,
                                 const std::map<std::string, std::string>& popupSizes) {
    // The map runs in name order, so when several names occur in the page, the first one with a
    // readable size wins. An entry with a bad size is skipped and the search goes on.
    for (const auto& [name, text] : popupSizes) {
        if (!contains(page, name))
            continue;
        const auto size = parsePopupSize(text);
        if (!size)
            continue;
        log("Found size for popup {} ({}): {:f} x {:f}", page, name, size->width, size->height);
        return size;
    }
    return std::nullopt;
}

std::optional<Size> chatPopupSize(std::string_view page, const SessionState& state) {
    if (!containsNoCase(page, "pages/chat/chat.php"))
        return std::nullopt;
    return Size{static_cast<double>(state.chatPopupWidth),
                static_cast<double>(state.chatPopupHeight)};
}

Size tabWindowSize(std::string_view p, const SessionState& state, const Rect& primaryScreen) {
    // Only the exact text "0" selects the default window size; any other value gets the full size
    // of the primary screen.
    if (p == "0") {
        return Size{static_cast<double>(state.defaultWindowWidth),
                    static_cast<double>(state.defaultWindowHeight)};
    }
    return Size{primaryScreen.width, primaryScreen.height};
}

StoredGeometryStep storedGeometryStep(const SessionState& state, bool hasCrmRect,
                                      const std::optional<std::string>& crmZoom) {
    // Stored geometry matters only while the initial tabs load and their counter is at most 2.
    if (!state.loadingInitialTabs || state.initialTabCounter > 2)
        return StoredGeometryStep::Nothing;
    if (!hasCrmRect)
        return StoredGeometryStep::DefaultSizeAndRemember;
    // Reached only when a rectangle is stored; a zoom text other than "1", or none, leaves the
    // window alone.
    if (crmZoom && *crmZoom == "1")
        return StoredGeometryStep::DefaultSize;
    return StoredGeometryStep::Nothing;
}

bool isMultiBookInvoice(std::string_view page) {
    return containsNoCase(page, "page=invoice/invoice") && containsNoCase(page, "&multi_boek=1&");
}

bool isSingleInstancePopup(std::string_view page) {
    for (const char* kind : {"pages/chat/chat.php", "zv_show_tasks", "page=invoice/invoice",
                             "page=call/frm", "QA/filters.php"}) {
        if (containsNoCase(page, kind))
            return true;
    }
    return false;
}

// Fills a plan in two stages: first what to open, then how to treat the window. While a login
// window is pending, both are skipped and the plan keeps its defaults. A modal popup skips only
// the first stage, so it is still styled and resized.
PopupPlan planFixedSizePopup(std::string_view page, bool isModalPopup, bool shownAsTab,
                             const std::vector<PopupEntry>& entries, const SessionState& state) {
    log("displayAsFixedSizePopup");
    PopupPlan plan;
    if (!isModalPopup && !state.loginWindowPending) {
        plan.removeLastEmptyTab = shownAsTab;
        // Tested before the single-instance check, which would also match this page through
        // "page=invoice/invoice" and could pick an open invoice popup instead.
        if (isMultiBookInvoice(page)) {
            plan.found = true;
            plan.open = PopupOpen::MultiBookInvoice;
        } else {
            if (isSingleInstancePopup(page)) {
                log("check if popup is already opened!");
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    const auto& e = entries[i];
                    log("m_webpage={}", page);
                    log("key={}", e.key);
                    // Entries whose window is gone are passed over, so the plan does not point at
                    // a dead window.
                    if (!e.windowAlive)
                        continue;
                    // The stored key may be longer than the page, but not the reverse: a key
                    // "zv_show_tasks&a=1" matches the page "zv_show_tasks".
                    if (e.key == page || containsNoCase(e.key, page)) {
                        plan.found = true;
                        plan.open = PopupOpen::Existing;
                        // An index into the given entries, valid only as long as the caller leaves
                        // that list unchanged.
                        plan.existing = i;
                        log("Select existing popup for {}", page);
                        break;
                    }
                }
            }
            if (!plan.found)
                plan.open = PopupOpen::New;
        }
    }
    if (!state.loginWindowPending) {
        plan.styleWindow = true;
        // A window found above keeps its present size; the multi-book case counts as found too.
        plan.resize = !plan.found;
    }
    return plan;
}

}  // namespace zv::workspace

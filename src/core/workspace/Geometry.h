#pragma once
// Popup windows and window geometry: the placement arithmetic and the popup decisions, as pure
// functions of screen frames, size texts, page keys and SessionState. The document that opens
// popups and sizes windows calls them and does the window work itself:
//
//   displayAsFixedSizePopup(m):
//     std::vector<workspace::PopupEntry> open = ...;  // popupWindows in order, with alive flags
//     const auto plan = workspace::planFixedSizePopup(m_webPage, m_isModalPopup, shownAsTab,
//                                                     open, state);
//     if (plan.removeLastEmptyTab) removeLastEmptyTab();
//     if (plan.open == PopupOpen::Existing) bring open[*plan.existing]'s window forward;
//     if (plan.open == PopupOpen::New) { open the window, load m_origRequest;
//         if (auto s = workspace::popupSizeFor(m_webPage, state.popupSizes))
//             { state.popupWidth = s->width; state.popupHeight = s->height; }
//         state.popupWindows[m_webPage] = newDocument; }
//     if (plan.styleWindow) {
//         if (plan.resize) {
//             if (auto c = workspace::chatPopupSize(m_webPage, state)) { store it as above; }
//             frame = workspace::getPopupRect(mainScreen, state.popupWidth, state.popupHeight);
//         }
//         style, disableFullScreen ...
//     }
//
//   setwndsize:      if (auto s = workspace::parseWindowSizeText(text)) frame = getPopupRect(...)
//   maximizeScreen:  getPopupRect(mainScreen, workspace::tabWindowSize(p, state, primary))
//   setUserDefault:  switch (workspace::storedGeometryStep(state, defaults.has("crm_rect"),
//                                                          defaults.get("crm_zoom"))) ...
//
// Frames use zv::Rect (x, y, width, height), the plain rectangle of the window seam.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/Windows.h"
#include "core/session/SessionState.h"

namespace zv::workspace {

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// A window of size w x h centred on the screen frame. The screen's four values are taken at
// single precision, as the window system reports them; nothing is clamped, so a window larger
// than the screen gets a negative offset.
Rect getPopupRect(const Rect& screenFrame, double w, double h);

// Writes the screen layout lines that accompany a popup placement: the main screen, the number
// of screens and each screen's frame, then "[zv] popup size = [%f x %f]".
void logPopupPlacement(const Rect& mainScreen, const std::vector<Rect>& screens, double w,
                       double h);

// The "setwndsize" text "W|H". Nothing when the text is empty or longer than 9 characters.
// A text without "|", with more than one "|", or whose parts are not positive decimal numbers
// is ignored too: it names no size, and sizing a window from it would give a window of no size.
std::optional<Size> parseWindowSizeText(std::string_view text);

// The remembered popup size text: "%fx%f" (six decimals each), e.g. "680.000000x540.000000".
std::string formatPopupSize(double w, double h);
// Parses a remembered size text; nothing when it is not two positive numbers joined by one "x".
std::optional<Size> parsePopupSize(std::string_view text);

// The size a popup of page key P takes from popupSizes: the first name (in the dictionary's
// order) that P contains, exact case, whose text parses. Logs "[zv] Found size for popup %@
// (%@): %f x %f".
std::optional<Size> popupSizeFor(std::string_view page,
                                 const std::map<std::string, std::string>& popupSizes);

// The chat popup's fixed size (chatPopupWidth x chatPopupHeight) for a page key holding
// "pages/chat/chat.php" (ignoring case); nothing for other pages.
std::optional<Size> chatPopupSize(std::string_view page, const SessionState& state);

// The tab window's size for maximizeScreen: the default window size for "0", else the primary
// screen's size.
Size tabWindowSize(std::string_view p, const SessionState& state, const Rect& primaryScreen);

// The user-default keys of a screen's remembered geometry: "%@_rect" and "%@_zoom".
inline std::string rectDefaultsKey(std::string_view screenKey) {
    return std::string(screenKey) + "_rect";
}
inline std::string zoomDefaultsKey(std::string_view screenKey) {
    return std::string(screenKey) + "_zoom";
}

// What setUserDefault does with the stored geometry of the main screen ("crm"), given whether
// "crm_rect" exists and the value of "crm_zoom". It acts only while the first initial tabs are
// being opened (loadingInitialTabs set, initialTabCounter at most 2).
enum class StoredGeometryStep {
    Nothing,
    DefaultSizeAndRemember,  // maximizeScreen("0", NO), then saveUserDefault(lastCaption, "1")
    DefaultSize,             // maximizeScreen("0", NO)
};
StoredGeometryStep storedGeometryStep(const SessionState& state, bool hasCrmRect,
                                      const std::optional<std::string>& crmZoom);

// One entry of popupWindows, as plain data: its key and whether its window still exists. An
// entry whose window is gone is never brought forward.
struct PopupEntry {
    std::string key;
    bool windowAlive = false;
};

// Pages that are shown at most once as a popup: a second request brings the open one forward.
bool isSingleInstancePopup(std::string_view page);
// The multi-book invoice page, which opens no popup at all.
bool isMultiBookInvoice(std::string_view page);

enum class PopupOpen {
    Skipped,           // this document is a popup itself, or the start window is still loading
    MultiBookInvoice,  // nothing is opened, and nothing is resized
    Existing,          // bring entries[existing] forward
    New,               // open a new popup window
};

struct PopupPlan {
    PopupOpen open = PopupOpen::Skipped;
    std::optional<std::size_t> existing;  // Existing: index into the entries passed in
    bool removeLastEmptyTab = false;      // the opener is a tab: drop the empty tab first
    bool found = false;                   // an existing popup (or the invoice case) was found
    bool styleWindow = false;             // loginWindowPending is clear: style the window
    bool resize = false;                  // ... and size and place it (not when found)
};

// The decisions of displayAsFixedSizePopup for page key P. Logs "[zv] displayAsFixedSizePopup",
// "[zv] check if popup is already opened!", each entry looked at and "[zv] Select existing
// popup for %@".
PopupPlan planFixedSizePopup(std::string_view page, bool isModalPopup, bool shownAsTab,
                             const std::vector<PopupEntry>& entries, const SessionState& state);

}  // namespace zv::workspace

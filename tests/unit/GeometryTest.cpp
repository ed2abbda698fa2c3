/*
 * Checks the size and position rules for windows, mostly with tables of inputs and expected
 * results. Some functions turn text into sizes and answer nullopt for text they can't use; others
 * decide from the session state which size, stored-geometry step or popup plan applies. No window
 * is opened: planFixedSizePopup gets a list of entries and returns a plan, which the last test
 * compares field by field.
 */
#include "core/workspace/Geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv::workspace {
namespace {

TEST(GetPopupRect, CentresWithoutClamping) {
    struct Case {
        Rect screen;
        double w, h;
        Rect expected;
    };
    // Half the spare space goes on either side, counted from the screen's own origin: (800 - 680)
    // / 2 = 60, and for the screen starting at 800 it is 800 + (640 - 400) / 2 = 920. A popup
    // larger than the screen gets a negative offset, (800 - 900) / 2 = -50.
    const Case cases[] = {
        {{0, 0, 800, 600}, 680, 540, {60, 30, 680, 540}},
        {{0, 0, 800, 600}, 900, 700, {-50, -50, 900, 700}},
        {{800, 0, 640, 480}, 400, 300, {920, 90, 400, 300}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getPopupRect(c.screen, c.w, c.h), c.expected) << c.w << "x" << c.h;
    }
}

TEST(GetPopupRect, TakesTheScreenAtSinglePrecision) {
    // The popup is as large as the screen, so the centring offset is 0 and the result shows the
    // origin alone. 0.1 passed through float comes back as a slightly different double.
    const Rect r = getPopupRect({0.1, 0.2, 800, 600}, 800, 600);
    EXPECT_EQ(r.x, static_cast<double>(0.1f));
    EXPECT_EQ(r.y, static_cast<double>(0.2f));
    EXPECT_NE(r.x, 0.1);
}

TEST(WindowSizeText, ParsesWidthBarHeight) {
    struct Case {
        const char* text;
        std::optional<Size> expected;
    };
    // The length limit is nine characters for the whole text. Both numbers must be present and
    // above zero, and exponent notation is refused although 1e3|600 is short enough.
    const Case cases[] = {
        {"800|600", Size{800, 600}},   {"12345|678", Size{12345, 678}},  // nine characters
        {"800.5|60", Size{800.5, 60}}, {"", std::nullopt},
        {"12345|6789", std::nullopt},  // ten characters
        {"800x600", std::nullopt},     // no separator
        {"800", std::nullopt},         {"800|", std::nullopt},
        {"a|b", std::nullopt},         {"0|600", std::nullopt},
        {"-80|600", std::nullopt},     {"8|6|1", std::nullopt},
        {"1e3|600", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseWindowSizeText(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(PopupSizeText, FormatsAndParses) {
    // Six decimals are written even for whole numbers, and the parser takes this form back.
    EXPECT_EQ(formatPopupSize(680, 540), "680.000000x540.000000");
    EXPECT_EQ(formatPopupSize(400.25, 300.5), "400.250000x300.500000");
    EXPECT_EQ(parsePopupSize("400.250000x300.500000"), (Size{400.25, 300.5}));
    EXPECT_EQ(parsePopupSize("400.250000"), std::nullopt);
    EXPECT_EQ(parsePopupSize("4x3x2"), std::nullopt);
}

TEST(PopupSizeFor, FirstContainedNameExactCase) {
    // std::map visits the names in sorted order. The empty name is contained in any address and
    // sorts first, so it has to be passed over; otherwise the first lookup would give 1 by 1.
    const std::map<std::string, std::string> sizes = {
        {"", "1.000000x1.000000"},
        {"bad", "nonsense"},
        {"page=call/frm", "500.000000x400.000000"},
        {"page=task", "300.000000x200.000000"},
    };
    EXPECT_EQ(popupSizeFor("x.php?page=task/list", sizes), (Size{300, 200}));
    // Both names occur in this address; page=call/frm sorts before page=task and wins.
    EXPECT_EQ(popupSizeFor("x.php?page=call/frm&page=task", sizes), (Size{500, 400}));
    EXPECT_EQ(popupSizeFor("x.php?PAGE=TASK", sizes), std::nullopt);
    // The name is found, but its text is no size, so there is no answer.
    EXPECT_EQ(popupSizeFor("x.php?bad=1", sizes), std::nullopt);
}

TEST(ChatPopupSize, OverridesForChatPagesOnly) {
    SessionState state;
    EXPECT_EQ(chatPopupSize("https://crm.example/Pages/Chat/chat.php?id=1", state),
              (Size{680, 540}));
    EXPECT_EQ(chatPopupSize("https://crm.example/?page=task", state), std::nullopt);
}

TEST(TabWindowSize, DefaultOrPrimaryScreen) {
    SessionState state;
    const Rect primary{0, 0, 1920, 1080};
    EXPECT_EQ(tabWindowSize("0", state, primary), (Size{1400, 950}));
    EXPECT_EQ(tabWindowSize("1", state, primary), (Size{1920, 1080}));
}

TEST(StoredGeometryStep, ActsOnlyForTheFirstInitialTabs) {
    using Step = StoredGeometryStep;
    using Z = std::optional<std::string>;
    struct Case {
        bool loading;
        int counter;
        bool hasRect;
        Z zoom;
        Step expected;
    };
    // With no stored rectangle the first tab gets the default size and has it remembered, while a
    // stored zoom of 1 asks for the default size without remembering. Counter 3, or loading
    // switched off, leads to nothing even when no rectangle is stored.
    const Case cases[] = {
        {true, 1, false, Z{}, Step::DefaultSizeAndRemember},
        {true, 2, true, Z{"1"}, Step::DefaultSize},
        {true, 2, true, Z{"0"}, Step::Nothing},
        {true, 2, true, Z{}, Step::Nothing},
        {true, 3, false, Z{}, Step::Nothing},
        {false, 1, false, Z{}, Step::Nothing},
    };
    for (const auto& c : cases) {
        SessionState state;
        state.loadingInitialTabs = c.loading;
        state.initialTabCounter = c.counter;
        EXPECT_EQ(storedGeometryStep(state, c.hasRect, c.zoom), c.expected)
            << c.loading << c.counter << c.hasRect;
    }
    EXPECT_EQ(rectDefaultsKey("crm"), "crm_rect");
    EXPECT_EQ(zoomDefaultsKey("crm"), "crm_zoom");
}

TEST(PlanFixedSizePopup, DecidesWhatToOpen) {
    const std::string chat = "https://crm.example/pages/chat/chat.php?id=1";
    struct Case {
        const char* name;
        std::string page;
        bool isModalPopup;
        bool loginWindowPending;
        std::vector<PopupEntry> entries;
        PopupOpen open;
        std::optional<std::size_t> existing;
        bool styleWindow;
        bool resize;
    };
    // The existing field is an index into entries: the open chat is the second entry, so 1 is
    // expected. An entry whose window is gone, {chat, false}, leads to a new popup. A new popup is
    // to be resized, a reused one is not.
    const std::vector<Case> cases = {
        {"multi-book invoice",
         "x.php?page=invoice/invoice&MULTI_BOEK=1&id=2",
         false,
         false,
         {},
         PopupOpen::MultiBookInvoice,
         std::nullopt,
         true,
         false},
        {"chat already open",
         chat,
         false,
         false,
         {{"other", true}, {chat, true}},
         PopupOpen::Existing,
         1,
         true,
         false},
        {"key contains the page, ignoring case",
         "page=call/frm&id=5",
         false,
         false,
         {{"https://crm.example/?PAGE=CALL/FRM&ID=5&x=1", true}},
         PopupOpen::Existing,
         0,
         true,
         false},
        {"window of the entry is gone",
         chat,
         false,
         false,
         {{chat, false}},
         PopupOpen::New,
         std::nullopt,
         true,
         true},
        {"kind that is not de-duplicated",
         "x.php?page=project/frm",
         false,
         false,
         {{"x.php?page=project/frm", true}},
         PopupOpen::New,
         std::nullopt,
         true,
         true},
        {"first chat", chat, false, false, {}, PopupOpen::New, std::nullopt, true, true},
        {"opener is a popup itself",
         chat,
         true,
         false,
         {{chat, true}},
         PopupOpen::Skipped,
         std::nullopt,
         true,
         true},
        {"start window still loading",
         chat,
         false,
         true,
         {},
         PopupOpen::Skipped,
         std::nullopt,
         false,
         false},
    };
    for (const auto& c : cases) {
        SessionState state;
        state.loginWindowPending = c.loginWindowPending;
        const auto plan = planFixedSizePopup(c.page, c.isModalPopup, true, c.entries, state);
        EXPECT_EQ(plan.open, c.open) << c.name;
        EXPECT_EQ(plan.existing, c.existing) << c.name;
        EXPECT_EQ(plan.styleWindow, c.styleWindow) << c.name;
        EXPECT_EQ(plan.resize, c.resize) << c.name;
        // Derived from the inputs because one rule covers the whole table: neither a popup as
        // opener nor a pending login window may lead to removing a tab.
        EXPECT_EQ(plan.removeLastEmptyTab, !c.isModalPopup && !c.loginWindowPending) << c.name;
    }
}

}  // namespace
}  // namespace zv::workspace

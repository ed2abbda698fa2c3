// Popup windows and window geometry through the page commands and the documents: the sizing
// commands, the tab window's sizes, the remembered main-screen geometry, the page's resize
// request, and the popup cases that open nothing.
#include "tests/unit/NavigationWiringSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

// Runs the whole start of a session before a test, so four initial tabs exist. The session is a
// base class, which lets the tests reach its browser, tab strip and fakes directly.
class PopupWiring : public ::testing::Test, public WorkspaceSession {
  protected:
    void SetUp() override { startSession(); }

    // A popup opened by the agenda tab's page; it is the last loaded document window.
    FakeWindow& openPopup(const std::string& url) {
        // The url must be one that opens a popup; for another request lastWindow() would hand back
        // a window that was already there. The reference ends with the window, so it must not be
        // used after a close.
        viewOf(*tab("A")).raiseCreateWindow(url);
        return *fakes.windows.lastWindow();
    }
};

TEST_F(PopupWiring, SetwndsizeSizesAndCentresTheLastWindowAndIgnoresOtherText) {
    FakeWindow& popup = openPopup(chatUrl());
    struct Case {
        const char* text;
        std::optional<Rect> frame;
    };
    // Centring is worked out on the 1440 x 900 screen: 800|600 gives x = (1440 - 800) / 2 = 320
    // and y = (900 - 600) / 2 = 150. "1600|1000" has exactly 9 characters and still counts, with a
    // negative origin; "1234567|89" has 10 and is ignored.
    const Case cases[] = {
        {"800|600", Rect{320, 150, 800, 600}},
        {"1600|1000", Rect{-80, -50, 1600, 1000}},  // larger than the screen: not clamped
        {"1234567|89", std::nullopt},               // longer than 9 characters
        {"", std::nullopt},
        {"800", std::nullopt},  // no height
        {"0|600", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The cases share one popup and its frame list keeps growing, so a case compares with the
        // counts taken just before its own command.
        const std::size_t frames = popup.frames.size();
        const int centred = popup.centerCalls;
        popup.view.raiseAlert(std::string("mac::setwndsize::") + c.text);
        if (c.frame) {
            ASSERT_EQ(popup.frames.size(), frames + 1);
            EXPECT_EQ(popup.frames.back(), *c.frame);
            EXPECT_FALSE(popup.lastFrameAnimated);
            EXPECT_EQ(popup.centerCalls, centred + 1);
        } else {
            EXPECT_EQ(popup.frames.size(), frames);
        }
    }
}

TEST_F(PopupWiring, MaximizeGivesTheTabWindowItsDefaultOrTheScreensSize) {
    FakeTabStripWindow& w = strip->fakeWindow();
    // The command comes from a tab's page but acts on the tab window. The default 1400 x 950 is
    // higher than the screen, which puts y at (900 - 950) / 2 = -25.
    viewOf(*tab("C")).raiseAlert("mac::maximize::0");
    EXPECT_EQ(w.frame(), (Rect{20, -25, 1400, 950}));
    EXPECT_FALSE(w.miniaturized);
    viewOf(*tab("C")).raiseAlert("mac::maximize::1");
    EXPECT_EQ(w.frame(), (Rect{0, 0, 1440, 900}));
    // An absolute count: one centring per command, and none from the start of the session.
    EXPECT_EQ(w.centerCalls, 2);
}

TEST_F(PopupWiring, HidecloseLeavesTheLastWindowOnlyItsTitleBar) {
    FakeWindow& popup = openPopup(chatUrl());
    popup.view.raiseAlert("mac::hideclose::");
    EXPECT_EQ(popup.style, kStyleTitled);
}

TEST_F(PopupWiring, AResizeRequestSizesThePopupAndRemembersTheFirstSizeOfItsName) {
    FakeWindow& popup = openPopup(screenUrl("invoice/invoice", "&id=3"));
    MyDocument& doc = *windows().popupWindows.begin()->second.lock();
    doc.resizeFromPage("page=invoice/invoice", "Invoice 3", 800, 640);
    EXPECT_EQ(popup.frame(), (Rect{320, 130, 800, 640}));
    EXPECT_EQ(popup.windowTitle, "Invoice 3");
    EXPECT_EQ(ctx.state.lastCaption, "Invoice 3");
    EXPECT_EQ(ctx.state.popupSizes.at("page=invoice/invoice"), "800.000000x640.000000");

    // A later request of the same name resizes but keeps the remembered size; no title keeps
    // the caption.
    doc.resizeFromPage("page=invoice/invoice", std::nullopt, 500, 400);
    EXPECT_EQ(popup.frame(), (Rect{470, 250, 500, 400}));
    EXPECT_EQ(ctx.state.lastCaption, "Invoice 3");
    EXPECT_EQ(ctx.state.popupSizes.at("page=invoice/invoice"), "800.000000x640.000000");

    // The next invoice popup opens at the remembered size.
    ctx.state.windowsClosable = true;
    ASSERT_TRUE(popup.userClose());
    fakes.loop.runPending();
    FakeWindow& next = openPopup(screenUrl("invoice/invoice", "&id=4"));
    EXPECT_EQ(next.frame(), (Rect{320, 130, 800, 640}));
}

TEST_F(PopupWiring, TheMultiBookInvoiceOpensNothing) {
    const std::size_t windows = fakes.windows.windows.size();
    viewOf(*tab("A")).raiseCreateWindow(screenUrl("invoice/invoice", "&multi_boek=1&x=2"));
    EXPECT_EQ(fakes.windows.windows.size(), windows);
    EXPECT_EQ(browser->tabCount(), 4);
}

TEST_F(PopupWiring, APopupsOwnRequestRestylesItsWindowInsteadOfOpeningOne) {
    FakeWindow& popup = openPopup(screenUrl("call/frm", "&id=1"));
    const std::size_t windows = fakes.windows.windows.size();
    // Set once the popup is open, so only the second request can pick these up: 560 x 540 centred
    // gives x = 440 and y = 180.
    ctx.state.popupWidth = 560;
    ctx.state.popupHeight = 540;
    popup.view.raiseCreateWindow(screenUrl("call/frm", "&id=2"));
    EXPECT_EQ(fakes.windows.windows.size(), windows);
    EXPECT_EQ(popup.frame(), (Rect{440, 180, 560, 540}));
    EXPECT_EQ(popup.style, kStyleTitled | kStyleClosable | kStyleMiniaturizable);
}

TEST_F(PopupWiring, TheMainScreensGeometryIsRememberedWhileTheFirstTabsOpen) {
    struct Case {
        const char* name;
        bool loading;
        std::optional<std::string> crmRect, crmZoom;
        bool sized;
    };
    const Case cases[] = {
        {"nothing stored yet: default size, remembered", true, std::nullopt, std::nullopt, true},
        {"stored and zoomed: default size", true, "{{0, 0}, {10, 10}}", "1", true},
        {"stored, not zoomed: left alone", true, "{{0, 0}, {10, 10}}", "0", false},
        {"after the first tabs: left alone", false, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceSession f;
        f.startSession();
        SessionState& s = f.ctx.state;
        s.loadingInitialTabs = c.loading;
        s.initialTabCounter = 2;
        f.fakes.defaults.values.clear();
        if (c.crmRect)
            f.fakes.defaults.values["crm_rect"] = *c.crmRect;
        if (c.crmZoom)
            f.fakes.defaults.values["crm_zoom"] = *c.crmZoom;
        FakeTabStripWindow& w = f.strip->fakeWindow();
        w.setFrame(Rect{5, 5, 300, 200}, false);

        MyDocument& inbox = *myDocument(f.tab("I"));
        inbox.checkIfTabExistsAlready("inbox");
        EXPECT_EQ(w.frame() == (Rect{20, -25, 1400, 950}), c.sized);
        if (!c.crmRect && c.loading) {
            // Remembered under the document's own screen key.
            EXPECT_EQ(f.fakes.defaults.values.at("inbox_rect"), "{{20, -25}, {1400, 950}}");
            EXPECT_EQ(f.fakes.defaults.values.at("inbox_zoom"), "1");
        }
    }
}

}  // namespace
}  // namespace zv

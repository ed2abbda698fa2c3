#include "tests/support/CoreFixture.h"

#include "core/app/Application.h"
#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"
#include "core/util/Version.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zv {
namespace {

namespace fs = std::filesystem;

class StartWindow : public CoreTest {
  protected:
    // The application on the fakes, with the fixture's settings unless others are given.
    Application& make(std::optional<Settings> settings = std::nullopt) {
        app = std::make_unique<Application>(settings.value_or(ctx.settings), fakes.platform);
        return *app;
    }
    Application& started() {
        if (!app)
            make();
        app->start();
        return *app;
    }
    SessionState& state() { return app->context().state; }
    WindowRegistry& windows() { return app->documents().windows(); }
    FakeWindow& startWindow() {
        EXPECT_EQ(fakes.windows.windows.size(), 1u);
        return *fakes.windows.windows.at(0);
    }

    // Being a member of the derived fixture, it is destroyed before the fakes in CoreTest that it
    // runs on.
    std::unique_ptr<Application> app;
};

TEST_F(StartWindow, ShowsTheLoginPageInAConfiguredWindow) {
    started();
    FakeWindow& w = startWindow();

    const WebViewConfig& config = w.view.config;
    EXPECT_TRUE(config.javaScriptCanOpenWindows);
    EXPECT_EQ(config.applicationNameForUserAgent,
              "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
              "Gecko) Version/16.1 Safari/605.1.15");
    EXPECT_EQ(config.scriptMessageHandlers, (std::vector<std::string>{"zv", "print"}));
    EXPECT_TRUE(config.userScriptsAtStart.empty());
    EXPECT_FALSE(config.developerExtras);
    EXPECT_EQ(w.view.customUserAgent, "Mac ZVMAC " + buildVersion());

    EXPECT_EQ(w.style, kStyleTitled | kStyleClosable);
    EXPECT_TRUE(w.transparentTitlebar);
    EXPECT_FALSE(w.fullScreenAllowed);
    EXPECT_EQ(w.frame(), (Rect{295, 260.5, 850, 345}));
    EXPECT_FALSE(w.lastFrameAnimated);
    EXPECT_TRUE(w.visible);
    EXPECT_TRUE(
        log.has("[zv] windowControllerDidLoadNib: 295.000000 260.500000 850.000000 345.000000"));

    // FakeHost has only private addresses and the user never logged in.
    ASSERT_EQ(w.view.loads.size(), 1u);
    // rfind with position 0 matches at the very start or not at all, so this compares the prefix
    // and leaves the encoded record after c= open.
    EXPECT_EQ(w.view.loads[0].rfind("http://127.0.0.1:8765/ZorvLogin/login.php?small=1&addr="
                                    "MDA6MWE6MmI6M2M6NGQ6NWU=&ips=&usr=&wk=1&c=",
                                    0),
              0u)
        << w.view.loads[0];
    EXPECT_TRUE(log.has("[zv] mac_address=00:1a:2b:3c:4d:5e, ips="));
    EXPECT_TRUE(fs::is_directory(localRoot()));
}

TEST_F(StartWindow, SetsTheStateOfTheRun) {
    started();
    const SessionState& s = state();
    const auto main = windows().mainDocument.lock();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(windows().lastDocWindowController.lock(), main);
    EXPECT_EQ(main->webView(), &startWindow().view);
    EXPECT_FALSE(s.startWindowSetupPending);
    EXPECT_TRUE(s.windowsClosable);
    EXPECT_EQ(s.appVersion, buildVersion());
    EXPECT_EQ(s.documentUserAgent, "Mac ZVMAC " + buildVersion());
    EXPECT_EQ(s.station, "station-7");
    EXPECT_EQ(s.localRootPath, localRoot());
    EXPECT_EQ(s.popupWidth, 850);
    EXPECT_EQ(s.popupHeight, 345);
    EXPECT_EQ(fakes.notifications.handlerSets, 1);
}

TEST_F(StartWindow, TakesTheServiceLoginSize) {
    make().documents().hooks().loginSize = [] { return std::optional<std::string>("1000|600"); };
    started();
    // Compared with the standard frame, 150 more width moves x by 75, from 295 to 220, and 255
    // more height moves y by 127.5, from 260.5 to 133.
    EXPECT_EQ(startWindow().frame(), (Rect{220, 133, 1000, 600}));
    EXPECT_EQ(state().popupWidth, 1000);
    EXPECT_EQ(state().popupHeight, 600);
}

TEST_F(StartWindow, WhileUpdatingTheWindowStaysHiddenButThePageLoads) {
    make();
    app->documents().hooks().checkForUpdate = [this](auto) { state().updating = true; };
    started();
    FakeWindow& w = startWindow();
    EXPECT_TRUE(log.has("[zv] hide main window, updating..."));
    EXPECT_EQ(w.frame(), (Rect{0, 0, 0, 0}));
    EXPECT_FALSE(w.visible);
    EXPECT_EQ(w.view.loads.size(), 1u);
}

TEST_F(StartWindow, AnUpdateThatGivesUpShowsTheStartWindowAgain) {
    make();
    std::function<void()> failed;
    app->documents().hooks().checkForUpdate = [this, &failed](std::function<void()> f) {
        state().updating = true;
        failed = std::move(f);
    };
    started();
    FakeWindow& w = startWindow();
    ASSERT_FALSE(w.visible);
    ASSERT_TRUE(failed);
    failed();
    EXPECT_FALSE(state().updating);
    EXPECT_EQ(w.frame(), (Rect{295, 260.5, 850, 345}));
    EXPECT_TRUE(w.visible);
}

TEST_F(StartWindow, ReportsItsFirstLoadedPageOnceAndPassesDirectDownloadOn) {
    make();
    int loaded = 0;
    std::vector<std::string> downloads;
    app->documents().hooks().startWindowLoaded = [&loaded] { ++loaded; };
    app->documents().hooks().downloadVersion = [&downloads](const std::string& p, auto) {
        downloads.push_back(p);
    };
    started();
    FakeWindow& w = startWindow();
    EXPECT_EQ(loaded, 0);
    w.view.finishLoad("Login");
    w.view.finishLoad("Login");
    EXPECT_EQ(loaded, 1);
    w.view.raiseAlert("mac::direct_download::zvmac_dd\\7.2.0");
    EXPECT_EQ(downloads, (std::vector<std::string>{"zvmac_dd\\7.2.0"}));
}

TEST_F(StartWindow, GoesOnWhenTheLocalFolderCannotBeMade) {
    Settings settings = ctx.settings;
    // A folder cannot be made below a path that is a regular file, so creating the root is bound
    // to fail.
    settings.localRoot = temp.write("occupied", "a file, not a folder") + "/Zorvane";
    make(settings);
    started();
    EXPECT_TRUE(log.has("[zv] Error: Create folder failed " + settings.localRoot));
    EXPECT_EQ(startWindow().view.loads.size(), 1u);
}

TEST_F(StartWindow, APopupWindowRenewsOnlyThePerWindowState) {
    started();
    SessionState& s = state();
    const auto startDocument = windows().mainDocument.lock();
    s.loginWindowPending = false;  // the login page has finished loading
    s.operationsQueue.enqueue(Json::object());
    s.lastBackupDates["/fm/a.docx"] = Clock::now();
    s.screenOrdinals["crm"] = "1";
    fakes.host.host = "station-8";

    const auto popup = app->documents().openUntitledDocumentAndDisplay();
    ASSERT_EQ(fakes.windows.windows.size(), 2u);
    FakeWindow& popupWindow = *fakes.windows.windows[1];

    EXPECT_EQ(s.operationsQueue.size(), 0u);
    EXPECT_TRUE(s.lastBackupDates.empty());
    EXPECT_EQ(s.station, "station-8");
    EXPECT_EQ(windows().lastDocWindowController.lock(), popup);
    EXPECT_EQ(windows().mainDocument.lock(), startDocument);
    // No second one-time set-up: the registries stay, nothing else is loaded or restyled.
    EXPECT_EQ(s.screenOrdinals.at("crm"), "1");
    EXPECT_EQ(fakes.notifications.handlerSets, 1);
    EXPECT_TRUE(popupWindow.view.loads.empty());
    EXPECT_TRUE(popupWindow.fullScreenAllowed);
    EXPECT_EQ(popupWindow.view.customUserAgent, "Mac ZVMAC " + buildVersion());
}

TEST_F(StartWindow, EveryNewDocumentReArmsTheClosingFlags) {
    started();
    SessionState& s = state();
    // Each value is the opposite of what a new document sets, so a forgotten reset shows. The tab
    // document below gets no window, yet it must reset them all the same.
    s.windowsClosable = false;
    s.closedByCommand = true;
    s.applicationClosing = true;
    s.syncForceAll = true;
    s.syncNextLine = 9;

    const auto tabDocument = app->documents().makeTabDocument({});
    EXPECT_TRUE(s.windowsClosable);
    EXPECT_FALSE(s.closedByCommand);
    EXPECT_FALSE(s.applicationClosing);
    EXPECT_FALSE(s.syncForceAll);
    EXPECT_EQ(s.syncNextLine, 1);
    EXPECT_EQ(tabDocument->window(), nullptr);
    EXPECT_EQ(fakes.windows.windows.size(), 1u);
}

TEST_F(StartWindow, ClosingTheOnlyWindowAsksToQuitAndKeepsTheStartDocument) {
    started();
    FakeWindow& w = startWindow();
    EXPECT_TRUE(w.userClose());
    EXPECT_TRUE(log.has("[zv] windowWillClose"));
    EXPECT_GE(w.view.stopCalls, 1);  // the page is stopped
    EXPECT_EQ(fakes.desktop.quitRequests, 1);
    EXPECT_TRUE(app->applicationShouldTerminate());  // the login screen: nothing to lose

    fakes.loop.runPending();  // the window is let go after its own callback
    EXPECT_TRUE(fakes.windows.windows.empty());
    const auto main = windows().mainDocument.lock();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->window(), nullptr);
    EXPECT_EQ(main->webView(), nullptr);
}

TEST_F(StartWindow, ClosingAPopupLeavesTheApplicationRunning) {
    started();
    state().loginWindowPending = false;
    app->documents().openUntitledDocumentAndDisplay();
    ASSERT_EQ(app->documents().documents().size(), 2u);
    EXPECT_TRUE(fakes.windows.windows[1]->userClose());
    // The counts are read after the pending work, because the closed window is let go there and
    // not inside its own callback.
    fakes.loop.runPending();
    EXPECT_EQ(fakes.desktop.quitRequests, 0);
    EXPECT_EQ(app->documents().documents().size(), 1u);
    EXPECT_EQ(fakes.windows.windows.size(), 1u);
}

TEST_F(StartWindow, ClosingTheLastOfSeveralWindowsAsksToQuitOnce) {
    started();
    state().loginWindowPending = false;
    app->documents().openUntitledDocumentAndDisplay();
    // Both close before the loop lets go of either window.
    EXPECT_TRUE(fakes.windows.windows[1]->userClose());
    EXPECT_EQ(fakes.desktop.quitRequests, 0);
    // The first window's release is still pending, so this close has to count it as gone already;
    // otherwise no quit request would follow.
    EXPECT_TRUE(fakes.windows.windows[0]->userClose());
    EXPECT_EQ(fakes.desktop.quitRequests, 1);
}

TEST_F(StartWindow, AFailingWindowSystemIsLoggedNotThrown) {
    fakes.windows.failWindowCreation = "no display";
    // The exception from the window system must be caught inside start(); if it got out, the test
    // would end here.
    started();
    EXPECT_TRUE(log.has("[zv] windowControllerDidLoadNib exception: no display"));
    EXPECT_TRUE(fakes.windows.windows.empty());
}

TEST_F(StartWindow, SplashShowsItsTextsUntilTheCloseNotification) {
    started();
    DocumentController& documents = app->documents();
    documents.splash().showWindow();
    EXPECT_TRUE(fakes.windows.splashShown);
    EXPECT_EQ(fakes.windows.splashLoadingText, "Loading...");
    EXPECT_FALSE(fakes.windows.splashRightsText.empty());

    documents.postSplashScreenClose();
    // The second notification must do nothing: the splash is closed once, however often the
    // message comes.
    documents.postSplashScreenClose();
    EXPECT_FALSE(fakes.windows.splashShown);
    EXPECT_EQ(fakes.windows.splashCloseCalls, 1);
}

TEST_F(StartWindow, FileChooserAndNotificationClicksBeforeAnyTab) {
    started();
    FakeWebView& view = startWindow().view;
    // The answers are used up in order: a chosen file, then a cancel. The page must get one reply
    // in both cases, and a cancel is nullopt, not an empty list.
    fakes.dialogs.fileAnswers = {std::vector<std::string>{"/home/jdevries/a.pdf"}, std::nullopt};
    const auto chosen = view.raiseChooseFiles(true);
    EXPECT_EQ(chosen.answers, 1);
    EXPECT_EQ(chosen.files, std::vector<std::string>{"/home/jdevries/a.pdf"});
    const auto cancelled = view.raiseChooseFiles(false);
    EXPECT_EQ(cancelled.answers, 1);
    EXPECT_EQ(cancelled.files, std::nullopt);

    fakes.notifications.deliver(
        {"Call", "", "", {{"type", "call"}, {"itemID", "1"}, {"nawID", "2"}}});
    EXPECT_FALSE(fakes.notifications.click(0));  // no tab to show it in: it stays
}

}  // namespace
}  // namespace zv

#include "tests/support/CoreFixture.h"

#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"
#include "core/util/Version.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zv {
namespace {

namespace fs = std::filesystem;

// The start window with its login page loaded; the tests play its page raising alerts.
class AlertChannel : public CoreTest {
  protected:
    AlertChannel() {
        doc = documents.openUntitledDocumentAndDisplay();
        window = fakes.windows.lastWindow();
        // Drops whatever opening the document logged, so tests can compare the log with exactly
        // what their alerts caused.
        log.clear();
    }

    // Raises the alert in the start window's page; every alert is completed exactly once.
    void alert(const std::string& message, FakeWindow* in = nullptr) {
        // The count must be 1 whatever the alert leads to: 0 would mean the page is never released
        // from its alert, 2 that it was answered twice.
        EXPECT_EQ((in ? in : window)->view.raiseAlert(message), 1) << message;
    }

    // Nothing visible happened: no dialog, no desktop request, no notification, no log line.
    void expectNothingHappened() {
        EXPECT_TRUE(fakes.dialogs.asked.empty());
        EXPECT_TRUE(fakes.desktop.aboutPanels.empty());
        EXPECT_TRUE(fakes.desktop.openedUrls.empty());
        EXPECT_TRUE(fakes.desktop.sounds.empty());
        EXPECT_TRUE(fakes.notifications.delivered.empty());
        // front() is evaluated only when the expectation fails, which is when there is a line to
        // show.
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }

    DocumentController documents{ctx};
    std::shared_ptr<MyDocument> doc;
    // Not owned; valid as long as the start window lives.
    FakeWindow* window = nullptr;
};

TEST_F(AlertChannel, TextWithFewerThanThreeComponentsIsAnOrdinaryAlert) {
    // Splitting at "::" gives two parts for "mac::about" and one for "Saved.", so neither is a
    // command. "mac::about::" in the next test has three, the last one empty, and does run.
    for (const std::string text : {"mac::about", "Saved.", ""}) {
        fakes.dialogs.asked.clear();
        alert(text);
        const auto shown = fakes.dialogs.ofKind(FakeDialogs::Kind::Alert);
        ASSERT_EQ(shown.size(), 1u) << text;
        EXPECT_EQ(shown[0].title, "Zorvane");
        EXPECT_EQ(shown[0].text, text);
        EXPECT_EQ(shown[0].buttons, std::vector<std::string>{"Ok"});
    }
    EXPECT_TRUE(fakes.desktop.aboutPanels.empty());
}

TEST_F(AlertChannel, CommandRunsItsAction) {
    alert("mac::about::");
    ASSERT_EQ(fakes.desktop.aboutPanels.size(), 1u);
    EXPECT_EQ(fakes.desktop.aboutPanels[0].first, "Zorvane");
    EXPECT_EQ(fakes.desktop.aboutPanels[0].second, buildVersion());
    EXPECT_TRUE(fakes.dialogs.asked.empty());
}

TEST_F(AlertChannel, ForeignTagIsDroppedSilently) {
    // The tag has to match "mac" exactly: another word, capitals, a leading space and an empty tag
    // all fail.
    for (const char* message : {"pc::about::", "MAC::about::", " mac::about::", "::about::"}) {
        alert(message);
    }
    expectNothingHappened();
}

TEST_F(AlertChannel, UnknownNameIsLoggedWithTheWholeMessage) {
    // The tag is right in each of these, but the name is not: unknown, with a leading space, with
    // a capital, or empty. Names are matched as exactly as the tag.
    for (const std::string message :
         {"mac::nosuch::a::b", "mac:: about::", "mac::About::", "mac::::"}) {
        log.clear();
        alert(message);
        EXPECT_EQ(log.lines, std::vector<std::string>{"[zv] " + message});
    }
    EXPECT_TRUE(fakes.dialogs.asked.empty());
    EXPECT_TRUE(fakes.desktop.aboutPanels.empty());
}

TEST_F(AlertChannel, FailingActionIsLoggedAndTheAlertStillCompletes) {
    // This text has to come back in the log line, and alert() still expects its single completion
    // although the action failed.
    fakes.desktop.failWith = "no sound service";
    alert("mac::playsound::");
    EXPECT_TRUE(log.has("[zv] runJavaScriptAlertPanelWithMessage exception: no sound service"));
}

TEST_F(AlertChannel, PlaysoundPlaysTheDesktopNoticeSound) {
    alert("mac::playsound::");
    EXPECT_EQ(fakes.desktop.sounds, std::vector<std::string>{"message-new-instant"});
}

TEST_F(AlertChannel, HideMiniaturisesAndKeepsTheWindowFromClosing) {
    alert("mac::hide::");
    EXPECT_TRUE(window->miniaturized);
    EXPECT_FALSE(ctx.state.windowsClosable);
    // userClose() answers false only when the delegate refuses, so this shows the refusal and not
    // merely a window that stayed open.
    EXPECT_FALSE(window->userClose());
    EXPECT_FALSE(window->closed);
    EXPECT_EQ(fakes.desktop.quitRequests, 0);
}

TEST_F(AlertChannel, ShowBringsBackTheMostRecentlyLoadedWindow) {
    documents.openUntitledDocumentAndDisplay();
    FakeWindow* popup = fakes.windows.lastWindow();
    ASSERT_NE(popup, window);
    popup->view.currentUrl = ctx.settings.serviceWebRoot + "/users/zv_mac.php?page=crm/desktop";
    alert("mac::hide::", popup);
    ASSERT_TRUE(popup->miniaturized);

    alert("mac::show::");  // from the start window: acts on the last loaded window, the popup
    EXPECT_FALSE(popup->miniaturized);
}

TEST_F(AlertChannel, UrlHandsOnlyWebAndMailAddressesToTheDesktop) {
    // The upper-case scheme shows that the case of the scheme does not matter; the address is
    // handed over with its spelling unchanged.
    const std::vector<std::string> handedOver{"https://example.org/a?b=c", "HTTP://example.org",
                                              "mailto:sales@example.org"};
    for (const auto& url : handedOver) alert("mac::url::" + url);
    EXPECT_EQ(fakes.desktop.openedUrls, handedOver);

    // Other schemes, a bare path, an empty argument and an address with a leading space are
    // refused; nothing is trimmed first.
    for (const std::string url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org",
                                  "/home/jdevries/run.sh", "", " https://example.org"}) {
        log.clear();
        alert("mac::url::" + url);
        EXPECT_TRUE(log.contains("url refused")) << url;
    }
    // Comparing with the same list again shows that none of the refused addresses was added.
    EXPECT_EQ(fakes.desktop.openedUrls, handedOver);
}

TEST_F(AlertChannel, NotifLogsAndDeliversTheNotification) {
    alert(R"(mac::notif::{"line1":"New mail","itemID":5})");
    EXPECT_TRUE(log.has(R"([zv] notification: {"line1":"New mail","itemID":5})"));
    ASSERT_EQ(fakes.notifications.delivered.size(), 1u);
    EXPECT_EQ(fakes.notifications.delivered[0].title, "New mail");
    // The number 5 in the JSON arrives as the text "5" in userInfo.
    EXPECT_EQ(fakes.notifications.delivered[0].userInfo.at("itemID"), "5");
}

TEST_F(AlertChannel, DelfileDeletesOnlyInsideTheLocalFolder) {
    const std::string root = ctx.state.localRootPath;
    // The files below are laid out by hand under the temporary folder, so the test stops here if
    // the session's root is not the expected one.
    ASSERT_EQ(root, localRoot());
    const std::string inside = temp.write("Zorvane/fm/report.docx", "x");
    const std::string outside = temp.write("elsewhere/keep.docx", "x");
    // A link inside the root that leads out of it: root/link/keep.docx looks local but names the
    // same file as `outside`.
    fs::create_directory_symlink(temp / "elsewhere", temp / "Zorvane/link");

    alert("mac::delfile::" + inside);
    EXPECT_FALSE(fs::exists(inside));

    // In order: a plain outside path, one that climbs out with "..", one through the link, a
    // relative path, the root's parent and the root itself. A comparison of the path's first
    // characters alone would let the second and third through.
    for (const std::string& path : std::vector<std::string>{
             outside, root + "/fm/../../elsewhere/keep.docx", root + "/link/keep.docx",
             "elsewhere/keep.docx", root + "/..", root}) {
        log.clear();
        alert("mac::delfile::" + path);
        EXPECT_TRUE(log.contains("delfile refused")) << path;
    }
    // A refusal in the log is not enough; the file and the root must also still be there.
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(root));

    // The last refusal is still in the log and would break the check for an empty one.
    log.clear();
    alert("mac::delfile::" + root + "/fm/missing.docx");  // a missing file is no error
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace zv

// Only pages (and frames) of the service's own origins reach the command channel, the script
// messages and the file chooser; any other page's alert is a plain alert and nothing runs.
#include "tests/support/CoreFixture.h"

#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zv {
namespace {

namespace fs = std::filesystem;

class PageOriginGate : public CoreTest {
  protected:
    PageOriginGate() {
        doc = documents.openUntitledDocumentAndDisplay();
        window = fakes.windows.lastWindow();
        servicePage = ctx.settings.serviceWebRoot + "/users/zv_mac.php?page=crm/desktop";
        window->view.currentUrl = servicePage;
        victim = temp.write("Zorvane/fm/12/346.xlsx", "x");
        log.clear();
    }

    void alert(const std::string& message, const std::string& frameUrl = {}) {
        EXPECT_EQ(window->view.raiseAlert(message, frameUrl), 1) << message;
    }

    // What any command would have touched.
    void expectNothingRan() {
        EXPECT_TRUE(fs::exists(victim));
        EXPECT_TRUE(fakes.http.requests.empty());
        EXPECT_TRUE(fakes.desktop.openedUrls.empty());
        EXPECT_TRUE(fakes.desktop.openedFiles.empty());
        EXPECT_TRUE(fakes.desktop.aboutPanels.empty());
        EXPECT_EQ(fakes.desktop.quitRequests, 0);
        EXPECT_EQ(window->view.printCalls, 0);
        EXPECT_TRUE(fakes.dialogs.ofKind(FakeDialogs::Kind::ChooseFiles).empty());
    }

    DocumentController documents{ctx};
    std::shared_ptr<MyDocument> doc;
    FakeWindow* window = nullptr;
    std::string servicePage;
    std::string victim;
};

const std::vector<std::string>& attackerCommands(const std::string& victim) {
    static std::vector<std::string> commands;
    commands = {"mac::delfile::" + victim,
                "mac::openf::zvbestanden/12/346.xlsx",
                "mac::url::https://evil.example/",
                "mac::about::",
                "mac::setzvversionzone::1::http://127.0.0.1:8765/ZorvT",
                "mac::forcelogoff::",
                "mac::forceexit::"};
    return commands;
}

TEST_F(PageOriginGate, AnotherOriginsPageIsRefusedAndNothingRuns) {
    const std::string zoneBefore = ctx.state.zvZone;
    for (const std::string page :
         {"http://127.0.0.1:9999/evil.html", "http://127.0.0.1:8765@127.0.0.1:9999/evil.html",
          "http://127.0.0.1.evil.example:8765/", "data:text/html,mac", ""}) {
        window->view.currentUrl = page;
        fakes.dialogs.asked.clear();
        log.clear();
        for (const auto& command : attackerCommands(victim)) alert(command);
        window->view.raiseScriptMessage("print", "print");
        window->view.raiseScriptMessage(
            "zv", {{"action", "resize"}, {"name", "x"}, {"width", 10}, {"height", 10}});
        const auto choice = window->view.raiseChooseFiles(true);
        EXPECT_EQ(choice.answers, 1);
        EXPECT_FALSE(choice.files);

        expectNothingRan();
        EXPECT_EQ(ctx.state.zvZone, zoneBefore);
        EXPECT_FALSE(ctx.state.closedByCommand);
        // Each alert is shown as a plain alert with the page's text; the refusal is logged once.
        const auto shown = fakes.dialogs.ofKind(FakeDialogs::Kind::Alert);
        ASSERT_EQ(shown.size(), attackerCommands(victim).size()) << page;
        EXPECT_EQ(shown[0].text, "mac::delfile::" + victim);
        EXPECT_EQ(log.count("page refused"), 1u) << page;
    }
    EXPECT_TRUE(fs::exists(victim));
}

TEST_F(PageOriginGate, RefusalNamesTheOriginWithoutTheRestOfTheAddress) {
    window->view.currentUrl = "http://user:pw@127.0.0.1:9999/evil.html?token=1";
    alert("hello");
    EXPECT_EQ(log.count("page refused: http://127.0.0.1:9999 is not one of the service's origins"),
              1u);
    EXPECT_EQ(log.count("pw"), 0u);
    const auto shown = fakes.dialogs.ofKind(FakeDialogs::Kind::Alert);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "http://127.0.0.1:9999");
    EXPECT_EQ(shown[0].text, "hello");
}

TEST_F(PageOriginGate, AFrameOfAnotherOriginInTheServicesPageIsRefused) {
    alert("mac::delfile::" + victim, "http://127.0.0.1:9999/frame.html");
    alert("mac::about::", "about:blank");
    expectNothingRan();
    EXPECT_EQ(fakes.dialogs.ofKind(FakeDialogs::Kind::Alert).size(), 2u);

    // A frame of one of the service's own origins commands as its page does.
    alert("mac::delfile::" + victim, ctx.settings.cloudWebRoot + "card.html");
    EXPECT_FALSE(fs::exists(victim));
}

TEST_F(PageOriginGate, TheServicesOwnPageKeepsEveryPath) {
    alert("mac::delfile::" + victim);
    EXPECT_FALSE(fs::exists(victim));
    alert("mac::about::");
    EXPECT_EQ(fakes.desktop.aboutPanels.size(), 1u);
    window->view.raiseScriptMessage("print", "print");
    EXPECT_EQ(window->view.printCalls, 1);
    fakes.dialogs.fileAnswers.push_back(std::vector<std::string>{"/tmp/a.pdf"});
    const auto choice = window->view.raiseChooseFiles(false);
    ASSERT_TRUE(choice.files);
    EXPECT_EQ(*choice.files, std::vector<std::string>{"/tmp/a.pdf"});
    EXPECT_EQ(log.count("page refused"), 0u);
}

// confirm() and prompt(): another origin's page (or frame) is asked the plain question under its
// origin; the service's own pages and frames keep the engine's plain answers without a dialog.
TEST_F(PageOriginGate, ConfirmAndPromptAskOnlyForAnotherOrigin) {
    struct Case {
        std::string page, frame;
        bool ask;
        std::string title;
    };
    const std::vector<Case> cases = {
        {servicePage, "", false, ""},
        {servicePage, ctx.settings.cloudWebRoot + "card.html", false, ""},
        {servicePage, "http://127.0.0.1:9999/frame.html?t=1", true, "http://127.0.0.1:9999"},
        {"http://127.0.0.1:8765@127.0.0.1:9999/evil.html", "", true, "http://127.0.0.1:9999"},
        {"https://EVIL.example./x", "", true, "https://evil.example:443"},
    };
    for (const auto& c : cases) {
        window->view.currentUrl = c.page;
        const ScriptQuestion q = window->view.raiseScriptQuestion(c.frame);
        EXPECT_EQ(q.ask, c.ask) << c.page << " " << c.frame;
        EXPECT_EQ(q.title, c.title) << c.page << " " << c.frame;
    }
    // Asking is all that happens: no command ran, no panel of the client was shown.
    expectNothingRan();
    EXPECT_TRUE(fakes.dialogs.asked.empty());
    EXPECT_EQ(log.count("page refused"), 3u);
}

TEST_F(PageOriginGate, AZoneOutsideTheServiceDomainIsRefused) {
    const std::string zoneBefore = ctx.state.zvZone;
    for (const std::string zone :
         {"http://127.0.0.1:9999/ZorvT", "http://127.0.0.1:8765@evil.example/ZorvT",
          "https://evil.example/ZorvT"}) {
        log.clear();
        alert("mac::setzvversionzone::7.1::" + zone);
        EXPECT_EQ(ctx.state.zvZone, zoneBefore) << zone;
        EXPECT_TRUE(log.has("[zv] zone refused, not in the service domain: " + zone)) << zone;
    }
    alert("mac::setzvversionzone::7.1::http://127.0.0.1:8765/other/ZorvT");
    EXPECT_EQ(ctx.state.zvZone, "http://127.0.0.1:8765/other/ZorvT");
}

}  // namespace
}  // namespace zv

// The remote control of a running session, driven by the pages' commands: forced log-off and
// the forced close of one station, forced upload, the screen shortcuts, actions in the contacts
// tab, notification clicks; and the pages' script messages and file chooser.
#include "tests/support/RemoteSessionFixture.h"

#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"
#include "core/util/JsEscape.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/MyTabContents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zv {
namespace {

// A value a page could hand over to end the script's literal and add code of its own.
constexpr const char* kHostile = "7');document.title='owned';//\\";

// The quotes of a script that are not escaped: a page call whose values stay inside their
// literals has exactly two per argument.
int unescapedQuotes(const std::string& script) {
    // A backslash takes the next character with it: f('a\'b') counts 2, while in 'a\\' the second
    // backslash is the escaped one and the closing quote still counts.
    int n = 0;
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '\\') {
            ++i;
        } else if (script[i] == '\'') {
            ++n;
        }
    }
    return n;
}

// A running session with a dashboard and a contacts tab, on a station with a fixed identity. The
// account comes from the fake host and the other values from the session state; forced close
// compares a command with these. The log is cleared last, so a test sees only lines its own
// commands caused.
class RemoteControl : public RemoteSessionFixture {
  protected:
    RemoteControl() {
        startSession();
        fakes.host.user = "jan";
        state().station = "jan-laptop";
        state().macAddress = "00:1a:2b:3c:4d:5e";
        state().netIps = "203.0.113.7";
        log.clear();
    }

    static constexpr int kDashboardTab = 0;
    static constexpr int kContactsTab = 1;

    // The page of tab `index` raises the command.
    void page(int index, const std::string& message) {
        // An EXPECT, so a command that gets another result is reported with its text and the test
        // goes on.
        EXPECT_EQ(tabView(index).raiseAlert(message), 1) << message;
    }

    // Judged by the companion program having been started. It therefore stays false when the
    // companion is not installed, even though the session does end in that case.
    bool loggedOff() const { return !fakes.processes.started.empty(); }

    // The activity log entries with that action.
    std::vector<Json> activity(const std::string& action) const {
        // Reads the bodies of the recorded requests, so it sees what was really sent. The action
        // is compared exactly, and an entry without one makes at() throw.
        std::vector<Json> out;
        for (const auto* r : requestsTo("log-user-activity")) {
            Json entry = Json::parse(r->body);
            if (entry.at("action") == action)
                out.push_back(std::move(entry));
        }
        return out;
    }
};

TEST_F(RemoteControl, ForcedLogoffReportsStartsTheCompanionAndEndsTheSession) {
    page(kDashboardTab, "mac::forcelogoff::");

    const auto reports = activity("Force logoff");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].at("action"), "Force logoff");
    EXPECT_EQ(reports[0].at("info"),
              "Platform=MAC, User=jan, Station=jan-laptop, MacAddress=00:1a:2b:3c:4d:5e, "
              "IP=203.0.113.7");
    ASSERT_EQ(fakes.processes.started.size(), 1u);
    EXPECT_EQ(fakes.processes.started[0].program, "/opt/zorvane/bin/zorvane-utils");
    EXPECT_EQ(fakes.processes.started[0].arguments,
              (std::vector<std::string>{"/opt/zorvane/bin/zorvane", "forcelogoff"}));
    // The session has no tab window any more; its tabs, one of which sent the command, live on
    // until the process ends.
    EXPECT_EQ(windows().tabsBrowser, nullptr);
    EXPECT_EQ(tabWindow().tabs.size(), 2u);
    EXPECT_TRUE(requestsTo("logout-mac").size() >= 1u);
}

TEST_F(RemoteControl, ForcedLogoffGoesOnWithoutItsCompanion) {
    fakes.processes.companions.clear();
    page(kDashboardTab, "mac::forcelogoff::");
    EXPECT_TRUE(fakes.processes.started.empty());
    EXPECT_TRUE(log.has("[zv] forcelogoff: the companion program zorvane-utils is not installed"));
    EXPECT_EQ(windows().tabsBrowser, nullptr);
    EXPECT_TRUE(requestsTo("logout-mac").size() >= 1u);
}

// The command carries platform, account, station, MAC address and IP text, separated by "::". The
// mismatches can share one session because none of them may end it; the matching command comes
// last because it does.
TEST_F(RemoteControl, ForcedCloseTakesOnlyTheStationThatAllFiveValuesName) {
    struct Case {
        const char* name;
        std::string args;
        std::string ips;  // the IP text the command names
    };
    // Each differs from this station in one value; texts are compared exactly.
    const Case mismatches[] = {
        {"other IP text", "MAC::jan::jan-laptop::00:1a:2b:3c:4d:5e::203.0.113.8", "203.0.113.8"},
        {"platform in lower case", "mac::jan::jan-laptop::00:1a:2b:3c:4d:5e::203.0.113.7",
         "203.0.113.7"},
        {"other account", "MAC::piet::jan-laptop::00:1a:2b:3c:4d:5e::203.0.113.7", "203.0.113.7"},
        {"other station", "MAC::jan::JAN-LAPTOP::00:1a:2b:3c:4d:5e::203.0.113.7", "203.0.113.7"},
        {"other MAC address", "MAC::jan::jan-laptop::00:1A:2B:3C:4D:5E::203.0.113.7",
         "203.0.113.7"},
        {"no IP text", "MAC::jan::jan-laptop::00:1a:2b:3c:4d:5e", ""},
    };
    for (const Case& c : mismatches) {
        // Without this, a NetIps line of an earlier case could satisfy the check of a later one,
        // as several cases name the same IP text.
        log.clear();
        page(kDashboardTab, "mac::forcecloseapp::" + c.args);
        EXPECT_FALSE(loggedOff()) << c.name;
        EXPECT_TRUE(log.has("[zv] ForceCloseApp")) << c.name;
        EXPECT_TRUE(log.has("[zv] NetIps=" + c.ips + ", local=203.0.113.7")) << c.name;
    }
    EXPECT_TRUE(activity("Force logoff").empty());

    log.clear();
    page(kDashboardTab, "mac::forcecloseapp::MAC::jan::jan-laptop::00:1a:2b:3c:4d:5e::203.0.113.7");
    EXPECT_TRUE(loggedOff());
    EXPECT_EQ(activity("Force logoff").size(), 1u);
    // Shows how the arguments are split: only at a double colon, so the single colons inside
    // 00:1a:2b:3c:4d:5e leave p4 in one piece.
    EXPECT_TRUE(
        log.has("[zv] p1=MAC, p2=jan, p3=jan-laptop, p4=00:1a:2b:3c:4d:5e, p5=203.0.113.7"));
    EXPECT_TRUE(log.has("[zv] platform=MAC"));
    EXPECT_TRUE(log.has("[zv] UserLogin=jan, local=jan"));
    EXPECT_TRUE(log.has("[zv] Station=jan-laptop, local=jan-laptop"));
    EXPECT_TRUE(log.has("[zv] MacAddress=00:1a:2b:3c:4d:5e, local=00:1a:2b:3c:4d:5e"));
}

TEST_F(RemoteControl, ForcedUploadWaitsForTheTransfersThenResetsTheCheckouts) {
    // A transfer that ends 45 s from now, on the main loop.
    state().transferBusy = true;
    // The flag is cleared only by a timer on the fake loop, so the command has to keep that loop
    // running while it waits. If it blocked without doing so, the transfer would never end.
    fakes.loop.addTimer(45, false, [this] { state().transferBusy = false; });
    const auto started = fakes.loop.now();

    page(kDashboardTab, "mac::forceuploadall::");

    EXPECT_FALSE(state().transferBusy);
    // Measured on the fake loop's clock. The page call returned only after the transfer's end at
    // 45 s, so the wait happens inside the command.
    EXPECT_GE(fakes.loop.now() - started, std::chrono::seconds(45));
    EXPECT_EQ(activity("Force upload all").size(), 1u);
    EXPECT_EQ(requestsTo("reset-all-checkedout").size(), 1u);
    EXPECT_FALSE(loggedOff());
}

TEST_F(RemoteControl, ShortcutsAskTheContactsTabForTheirScreenWhateverTheArgument) {
    const struct {
        const char* command;
        const char* item;
    } cases[] = {
        {"open_inbox", "tm_goto_inbox"},
        {"open_agenda", "tm_goto_agenda"},
        {"open_kanban", "tm_goto_tasks_dashboard"},
        {"open_folders", "tm_goto_fld_list"},
        {"open_files", "tm_goto_file_list"},
    };
    // The command is raised in the dashboard tab, but the script is expected in the contacts tab.
    // The text "any argument" must leave no trace in the call, which carries only the item name.
    for (const auto& c : cases) {
        page(kDashboardTab, std::string("mac::") + c.command + "::any argument");
        EXPECT_EQ(tabView(kContactsTab).scripts.back(), jsCall("manage_pop_items", {c.item}))
            << c.command;
    }
    // The home dashboard is an open tab of its own: it is selected.
    tabWindow().userSelect(kContactsTab);
    // The contacts tab was selected first, since otherwise the dashboard could already be the
    // active tab and the check would prove nothing.
    page(kContactsTab, "mac::open_home::");
    EXPECT_EQ(tabWindow().activeIndex(), kDashboardTab);
}

TEST_F(RemoteControl, NavigateShowsTheContactInTheContactsTabAsALiteral) {
    page(kDashboardTab, std::string("mac::navigate::") + kHostile);
    EXPECT_EQ(tabWindow().activeIndex(), kContactsTab);
    const std::string script = tabView(kContactsTab).scripts.back();
    EXPECT_EQ(script, "navigate_to_contact2(" + jsStringLiteral(kHostile) + ");");
    // The value has three quotes and a backslash at its end. The quotes have to be escaped, and so
    // does the backslash, or it would swallow the closing quote; only the two around the argument
    // remain.
    EXPECT_EQ(unescapedQuotes(script), 2) << script;
    EXPECT_TRUE(log.has("[zv] navigateTo: CRM"));
}

TEST_F(RemoteControl, OpenOldScreenRunsThePagesScriptInTheContactsTab) {
    // Unlike navigate, the argument here is the script itself: it reaches the contacts tab word
    // for word, without being made a literal.
    page(kDashboardTab, "mac::openoldscreen::show_contact(42);");
    EXPECT_EQ(tabWindow().activeIndex(), kContactsTab);
    EXPECT_EQ(tabView(kContactsTab).scripts.back(), "show_contact(42);");
    EXPECT_TRUE(log.has("[zv] focus [Contacts]: CRM"));
    EXPECT_TRUE(log.has("[zv] InvokeJavaScript: show_contact(42);"));
}

TEST_F(RemoteControl, ContactsActionsDoNothingWithoutAContactsTab) {
    windows().tabsBrowser->tabAtIndex(kContactsTab)->setTitle("Contacts of another name");
    const auto scriptsBefore = tabView(kContactsTab).scripts.size();
    page(kDashboardTab, "mac::navigate::42");
    page(kDashboardTab, "mac::openoldscreen::show_contact(42);");
    EXPECT_EQ(tabView(kContactsTab).scripts.size(), scriptsBefore);
    EXPECT_FALSE(log.contains("navigateTo"));
    EXPECT_FALSE(log.contains("focus [Contacts]"));
}

TEST_F(RemoteControl, ANotificationClickShowsItsItemInTheMainTab) {
    // itemID carries the value with quotes, so the click has to escape what came in through the
    // notification's JSON.
    page(kDashboardTab,
         std::string("mac::notif::") +
             Json{{"line1", "Task"}, {"type", "task"}, {"itemID", kHostile}, {"nawID", "88"}}
                 .dump());
    ASSERT_EQ(fakes.notifications.delivered.size(), 1u);
    // The click goes to the main tab, which in this session is the contacts tab; the script check
    // below depends on it.
    ASSERT_EQ(state().mainTabIndex, kContactsTab);

    EXPECT_TRUE(fakes.notifications.click(0));
    // Type, item id, naw id: in this order, each a literal.
    const std::string expected =
        "view_notification('task'," + jsStringLiteral(kHostile) + ",'88');";
    EXPECT_EQ(tabView(kContactsTab).scripts.back(), expected);
    // Three arguments with two quotes each make 6. The line above has shown that this text is the
    // script that ran.
    EXPECT_EQ(unescapedQuotes(expected), 6) << expected;
    EXPECT_TRUE(log.has("[zv] invoked " + expected));
}

// Does not start the session, so only the start window exists and there is no main tab to show an
// item in.
class NotificationBeforeTheTabs : public RemoteSessionFixture {};

TEST_F(NotificationBeforeTheTabs, StaysWhileThereIsNoMainTab) {
    startWindow().view.raiseAlert(R"(mac::notif::{"type":"task","itemID":"1","nawID":"2"})");
    ASSERT_EQ(fakes.notifications.delivered.size(), 1u);
    // The notification is still delivered, but its click reports false and runs no script, not
    // even in the window that asked for it.
    EXPECT_FALSE(fakes.notifications.click(0));
    EXPECT_TRUE(startWindow().view.scripts.empty());
}

// ---- Script messages and the file chooser of a document window

class PageMessages : public CoreTest {
  protected:
    // Opens a single document window without a session around it. The window pointer is borrowed
    // from the fakes and holds only while that window is open; clearing the log drops the lines of
    // the opening.
    PageMessages() {
        doc = documents.openUntitledDocumentAndDisplay();
        window = fakes.windows.lastWindow();
        log.clear();
    }
    void message(const std::string& handler, const Json& body) {
        window->view.raiseScriptMessage(handler, body);
    }

    DocumentController documents{ctx};
    std::shared_ptr<MyDocument> doc;
    FakeWindow* window = nullptr;
};

TEST_F(PageMessages, ResizeSizesTheLastWindowAndRemembersTheFirstSizeOfAName) {
    message("zv", {{"action", "resize"},
                   {"name", "chat"},
                   {"title", "Chat"},
                   {"width", 800},
                   {"height", 600}});
    EXPECT_EQ(window->frame().width, 800);
    EXPECT_EQ(window->frame().height, 600);
    EXPECT_EQ(window->windowTitle, "Chat");
    EXPECT_EQ(ctx.state.lastCaption, "Chat");
    EXPECT_EQ(ctx.state.popupSizes.at("chat"), "800.000000x600.000000");
    EXPECT_TRUE(log.has("[zv] script message NAME zv"));
    EXPECT_TRUE(log.contains("[zv] script message BODY {"));

    // The same name again: sized, but the remembered size stays. Without a title the caption
    // stays too.
    message("zv", {{"action", "resize"}, {"name", "chat"}, {"width", "640"}, {"height", 480.5}});
    EXPECT_EQ(window->frame().width, 640);
    EXPECT_EQ(window->frame().height, 480.5);
    EXPECT_EQ(window->windowTitle, "Chat");
    EXPECT_EQ(ctx.state.popupSizes.at("chat"), "800.000000x600.000000");

    // Without a name nothing is remembered.
    message("zv", {{"action", "resize"}, {"width", 300}, {"height", 200}});
    // Still the one entry for "chat": a request without a name does not add an entry under an
    // empty one.
    EXPECT_EQ(ctx.state.popupSizes.size(), 1u);
}

TEST_F(PageMessages, MessagesThatAskForNoSizeOnlyLog) {
    const auto frames = window->frames.size();
    // In turn: another action, no action, a body that is plain text, no height, a zero width, and
    // a width that is not a number. A size needs the resize action and two usable values.
    for (const Json& body :
         {Json{{"action", "close"}, {"width", 800}, {"height", 600}}, Json{{"width", 800}},
          Json("resize"), Json{{"action", "resize"}, {"name", "x"}, {"width", 800}},
          Json{{"action", "resize"}, {"name", "x"}, {"width", 0}, {"height", 600}},
          Json{{"action", "resize"}, {"name", "x"}, {"width", "wide"}, {"height", 600}}}) {
        message("zv", body);
    }
    // A complete resize request, but under another handler name, so it must not size the window
    // either.
    message("other", {{"action", "resize"}, {"width", 800}, {"height", 600}});
    EXPECT_EQ(window->frames.size(), frames);
    EXPECT_TRUE(ctx.state.popupSizes.empty());
    EXPECT_EQ(window->view.printCalls, 0);
    EXPECT_TRUE(log.has("[zv] script message NAME other"));
    // Six bodies for the six "zv" messages above; the message to "other" logs its name only.
    EXPECT_EQ(log.count("script message BODY"), 6u);
}

TEST_F(PageMessages, PrintShowsThePrintDialogOfThePage) {
    message("print", "print");
    EXPECT_EQ(window->view.printCalls, 1);
    EXPECT_FALSE(log.contains("script message BODY"));
}

TEST_F(PageMessages, TheFileChooserGivesThePageExactlyWhatWasChosen) {
    // The answers are queued and used in order: the first chooser gets two files, the second is
    // cancelled.
    fakes.dialogs.fileAnswers.push_back(
        std::vector<std::string>{"/home/jan/a.pdf", "/home/jan/b.png"});
    fakes.dialogs.fileAnswers.push_back(std::nullopt);

    const auto chosen = window->view.raiseChooseFiles(true);
    EXPECT_EQ(chosen.answers, 1);
    EXPECT_EQ(chosen.files, (std::vector<std::string>{"/home/jan/a.pdf", "/home/jan/b.png"}));
    const auto cancelled = window->view.raiseChooseFiles(false);
    // A cancel has to answer the page too, exactly once, and with no value instead of an empty
    // list.
    EXPECT_EQ(cancelled.answers, 1);
    EXPECT_FALSE(cancelled.files.has_value());
    EXPECT_TRUE(window->view.scripts.empty());  // nothing is evaluated in the page
}

}  // namespace
}  // namespace zv

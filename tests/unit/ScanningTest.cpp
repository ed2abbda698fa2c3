// Scanning into documents on the fakes: the joining rules of the scans folder, the scanner
// window's controller, the page command and the queue pass that hands scans to the check-in.
#include "core/documents/DocumentFiles.h"
#include "core/documents/DocumentWorkspace.h"
#include "core/documents/LocalFolders.h"
#include "core/scanning/ScanFiles.h"
#include "core/scanning/ScannerController.h"
#include "core/scanning/Scanning.h"
#include "core/session/AppContext.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/FakeCheckinService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zv {
namespace {
namespace fs = std::filesystem;

void put(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content << "\n";
}

std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// ---- The joining rules

struct JoinCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    bool queued;
    std::vector<std::string> target;  // the target's lines ("" entries: the page's source name)
    std::vector<std::string> failed;
};

class ScanJoin : public CoreTest, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(ScanJoin, BuildsOneDocument) {
    const JoinCase& c = GetParam();
    const std::string scans = temp / "scans/";
    const std::string target = temp / "queue/345.pdf";
    fs::create_directories(scans);
    fs::create_directories(temp / "queue");
    put(scans + ".DS_Store", "finder");
    for (const auto& [name, content] : c.files) put(scans + name, content);

    const auto r = scanfiles::buildQueuedDocument(scans, target, fakes.pdf);

    EXPECT_EQ(r.queued, c.queued);
    EXPECT_EQ(fs::exists(target), c.queued);
    if (c.queued) {
        std::vector<std::string> expected;
        for (const auto& l : c.target) expected.push_back(l.rfind('%', 0) == 0 ? l : scans + l);
        EXPECT_EQ(lines(target), expected);
    }
    std::vector<std::string> failed;
    for (const auto& f : c.failed) failed.push_back(scans + f);
    EXPECT_EQ(r.failed, failed);
    for (const auto& f : c.failed)
        EXPECT_TRUE(log.contains("no page could be taken from " + scans + f));
    // Nothing half-written stays beside the target.
    EXPECT_FALSE(fs::exists(temp / "queue/.345.pdf.part"));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ScanJoin,
    ::testing::Values(
        JoinCase{"NoFile", {}, false, {}, {}},
        // A single PDF goes to the queue as it is.
        JoinCase{"OnePdf", {{"Scan.pdf", "%PDF-fake 3"}}, true, {"%PDF-fake 3"}, {}},
        JoinCase{"OneImage", {{"Scan.png", "pixels"}}, true, {"%PDF-fake 1", "Scan.png#1"}, {}},
        // The first page "Scan" becomes "Scan 0" and leads.
        JoinCase{"ThreeImages",
                 {{"Scan 2.png", "p"}, {"Scan.png", "p"}, {"Scan 1.png", "p"}},
                 true,
                 {"%PDF-fake 3", "Scan 0.png#1", "Scan 1.png#1", "Scan 2.png#1"},
                 {}},
        // Every page is kept: the image becomes a page after the PDF's pages.
        JoinCase{"PdfAndImage",
                 {{"Scan.pdf", "%PDF-fake 2"}, {"Scan 1.png", "p"}},
                 true,
                 {"%PDF-fake 3", "Scan.pdf#1", "Scan.pdf#2", "Scan 1.png#1"},
                 {}},
        // A file that gives no page is named in the log; the others still make the document.
        JoinCase{"UnreadableFile",
                 {{"Scan.png", "p"}, {"Scan 1.png", "bad bytes"}},
                 true,
                 {"%PDF-fake 1", "Scan 0.png#1"},
                 {"Scan 1.png"}},
        // Page numbers are compared as numbers: page 10 comes after page 9.
        JoinCase{"ElevenPages",
                 {{"Scan.png", "p"},
                  {"Scan 1.png", "p"},
                  {"Scan 2.png", "p"},
                  {"Scan 3.png", "p"},
                  {"Scan 4.png", "p"},
                  {"Scan 5.png", "p"},
                  {"Scan 6.png", "p"},
                  {"Scan 7.png", "p"},
                  {"Scan 8.png", "p"},
                  {"Scan 9.png", "p"},
                  {"Scan 10.png", "p"}},
                 true,
                 {"%PDF-fake 11", "Scan 0.png#1", "Scan 1.png#1", "Scan 2.png#1", "Scan 3.png#1",
                  "Scan 4.png#1", "Scan 5.png#1", "Scan 6.png#1", "Scan 7.png#1", "Scan 8.png#1",
                  "Scan 9.png#1", "Scan 10.png#1"},
                 {}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- The scanner window and the page command

class ScannerWindowTest : public CoreTest {
  protected:
    ScannerWindowTest() {
        LocalFolders folders(ctx);
        folders.createRoot();
        folders.createSessionFolders();
        ctx.state.cid = "12";
    }
    std::string scans() const { return ctx.state.localRootPath + "/scans/"; }
    std::string queued(const std::string& id) const {
        return ctx.state.scansQueuePath + id + ".pdf";
    }
    FakeScannerWindow& window() { return *fakes.scannerWindows.last(); }
    void settle() { fakes.loop.runPending(); }

    Scanning scanning{ctx};
};

TEST_F(ScannerWindowTest, ScansPagesInOrderAndQueuesOnePdfWhenClosed) {
    put(scans() + "Scan.png", "left over from an earlier window");
    scanning.scan("12|345");
    EXPECT_EQ(ctx.state.currentFileId, "345");
    EXPECT_TRUE(log.has("[zv] Manage File BID=345"));
    ASSERT_NE(fakes.scannerWindows.last(), nullptr);
    EXPECT_EQ(window().title, "Scanners");
    EXPECT_TRUE(window().searching);

    settle();  // the list fills: the first scanner is selected, the folder starts empty
    ASSERT_EQ(window().devices.size(), 2u);
    EXPECT_EQ(window().selected, 0u);
    EXPECT_EQ(fakes.scanners.described, std::vector<std::string>{"test:0"});
    ASSERT_TRUE(window().choices.has_value());
    EXPECT_TRUE(scanfiles::listFiles(scans()).empty());

    window().pressScan({"Flatbed", "Gray", 150});
    settle();
    window().pressScan({});
    settle();
    EXPECT_EQ(scanfiles::listFiles(scans()), (std::vector<std::string>{"Scan.png", "Scan 1.png"}));
    EXPECT_EQ(window().thumbnails,
              (std::vector<std::string>{scans() + "Scan.png", scans() + "Scan 1.png"}));
    EXPECT_FALSE(window().scanning);
    EXPECT_EQ(fakes.scanners.scans.front().settings.resolution, 150);

    // The same scanner again keeps the pages; another one starts afresh.
    window().select(0);
    EXPECT_EQ(scanfiles::listFiles(scans()).size(), 2u);

    window().userClose();
    EXPECT_EQ(lines(queued("345")),
              (std::vector<std::string>{"%PDF-fake 2", scans() + "Scan 0.png#1",
                                        scans() + "Scan 1.png#1"}));
    EXPECT_FALSE(log.contains("hasOpenSession"));
    settle();
    EXPECT_EQ(scanning.current(), nullptr);
    EXPECT_EQ(fakes.scannerWindows.last(), nullptr);  // the window went with its controller
}

TEST_F(ScannerWindowTest, AnotherScannerEmptiesTheScansFolder) {
    scanning.scan("12|345");
    settle();
    window().pressScan();
    settle();
    ASSERT_EQ(scanfiles::listFiles(scans()).size(), 1u);
    window().select(1);
    EXPECT_TRUE(scanfiles::listFiles(scans()).empty());
    EXPECT_TRUE(window().thumbnails.empty());
    window().userClose();
    EXPECT_FALSE(fs::exists(queued("345")));  // closing without pages queues nothing
}

TEST_F(ScannerWindowTest, NoScannerFoundSaysSo) {
    fakes.scanners.devices.clear();
    scanning.scan("12|345");
    settle();
    EXPECT_TRUE(window().devices.empty());
    EXPECT_NE(window().message.find("No scanner was found"), std::string::npos);
    window().pressScan();  // nothing to scan with
    EXPECT_TRUE(fakes.scanners.scans.empty());
}

// The pages of one window never go into the document of the next one, also when no scanner
// gets selected there.
TEST_F(ScannerWindowTest, AWindowQueuesOnlyItsOwnPages) {
    scanning.scan("12|345");
    settle();
    window().pressScan();
    settle();
    window().userClose();
    ASSERT_TRUE(fs::exists(queued("345")));
    fakes.scanners.devices.clear();
    scanning.scan("12|346");
    settle();
    window().userClose();
    EXPECT_FALSE(fs::exists(queued("346")));
}

TEST_F(ScannerWindowTest, FeederBatchAndCancel) {
    fakes.scanners.pagesPerScan = 3;
    scanning.scan("12|345");
    settle();
    window().pressScan({"Automatic Document Feeder", "", 0});
    settle();
    EXPECT_EQ(scanfiles::listFiles(scans()).size(), 3u);
    EXPECT_NE(window().progressText.find("3 pages scanned"), std::string::npos);

    fakes.scanners.holdScans = true;
    window().pressScan();
    EXPECT_TRUE(window().scanning);
    window().pressScan();  // one scan at a time
    EXPECT_EQ(fakes.scanners.scans.size(), 2u);
    window().pressCancel();
    settle();
    EXPECT_FALSE(window().scanning);
    EXPECT_NE(window().progressText.find("cancelled"), std::string::npos);
    EXPECT_EQ(scanfiles::listFiles(scans()).size(), 3u);
}

// Closing while a page is being scanned stops the scan; its answers, arriving later, find
// nobody and change nothing.
TEST_F(ScannerWindowTest, ClosingDuringAScanStopsIt) {
    scanning.scan("12|345");
    settle();
    window().pressScan();
    settle();
    fakes.scanners.holdScans = true;
    window().pressScan();
    window().userClose();
    EXPECT_TRUE(log.has("[zv] Scanner hasOpenSession"));
    EXPECT_EQ(fakes.scanners.liveCalls(), 0);
    settle();
    EXPECT_EQ(scanning.current(), nullptr);
    fakes.scanners.finishHeld();
    settle();
    EXPECT_TRUE(fs::exists(queued("345")));
    EXPECT_EQ(scanfiles::listFiles(scans()).size(), 1u);
}

// The scanning goes away (the application ends) with a window open and answers in flight.
TEST_F(ScannerWindowTest, AnswersAfterTheOwnerHasGoneAreDropped) {
    auto owner = std::make_unique<Scanning>(ctx);
    owner->scan("12|345");
    owner.reset();
    EXPECT_EQ(fakes.scanners.liveCalls(), 0);
    settle();
}

TEST_F(ScannerWindowTest, ASecondRequestFinishesTheFirstWindow) {
    scanning.scan("12|345");
    settle();
    window().pressScan();
    settle();
    scanning.scan("12|346");
    EXPECT_TRUE(fs::exists(queued("345")));
    EXPECT_EQ(ctx.state.currentFileId, "346");
    settle();
    ASSERT_NE(scanning.current(), nullptr);
    EXPECT_EQ(scanning.current()->m_bid, "346");
}

TEST_F(ScannerWindowTest, ArgumentsWithoutAUsableFileIdAreRefused) {
    const struct {
        const char* argument;
        const char* logged;
    } cases[] = {
        {"12", "[zv] scan: no file id in \"12\": nothing is scanned"},
        {"12|", "[zv] scan: \"\" is not a file id: nothing is scanned"},
        {"12|../../x", "[zv] scan: \"../../x\" is not a file id: nothing is scanned"},
        {"12|..", "[zv] scan: \"..\" is not a file id: nothing is scanned"},
    };
    for (const auto& c : cases) {
        scanning.scan(c.argument);
        EXPECT_TRUE(log.has(c.logged)) << c.argument;
        EXPECT_EQ(scanning.current(), nullptr) << c.argument;
    }
    EXPECT_TRUE(fakes.scannerWindows.windows.empty());
    EXPECT_TRUE(ctx.state.currentFileId.empty());
    scanning.scan("12|347|more");
    EXPECT_EQ(ctx.state.currentFileId, "347");
}

// ---- The queue pass

class ScanQueueTest : public ScannerWindowTest {
  protected:
    ScanQueueTest() {
        ctx.state.station = "ws1";
        ctx.workspace = &workspace;
        ctx.state.syncTimerEnabled = true;
        service.descriptions = {{"345", "Offer"}, {"346", "Invoice"}};
    }
    ~ScanQueueTest() override { ctx.workspace = nullptr; }
    // One pass of the scan queue, then the check-in passes that reach the line it registered
    // (each check-in pass looks at the next line of the registry).
    void passes() {
        scanning.updateTimerScans();
        for (int i = 0; i < 3; ++i) {
            workspace.sync.updateTimerSyncFiles();
            settle();
        }
    }
    FakeCheckinService service{fakes.loop};
    DocumentWorkspace workspace{ctx, service, fakes.inUse};
};

TEST_F(ScanQueueTest, EachQueuedScanGoesToItsOwnDocument) {
    put(queued("345"), "%PDF-fake 2 offer");
    put(queued("346"), "%PDF-fake 1 invoice");
    ctx.state.currentFileId = "999";  // a document opened since the scans were made

    passes();
    EXPECT_TRUE(log.has("[zv] FORCE BID=345"));
    EXPECT_TRUE(fs::exists(ctx.state.fmPath + "Offer (345).pdf"));
    EXPECT_EQ(service.latest("zvbestanden/12/345.pdf"), "%PDF-fake 2 offer\n");
    EXPECT_FALSE(fs::exists(queued("345")));
    EXPECT_TRUE(fs::exists(queued("346")));  // one file per pass

    passes();
    EXPECT_TRUE(log.has("[zv] FORCE BID=346"));
    EXPECT_EQ(service.latest("zvbestanden/12/346.pdf"), "%PDF-fake 1 invoice\n");
    EXPECT_EQ(service.versions.count("zvbestanden/12/999.pdf"), 0u);
    EXPECT_TRUE(ctx.state.syncTimerEnabled);
}

TEST_F(ScanQueueTest, WaitsWhileATransferRunsOrAPassIsUnderWay) {
    put(queued("345"), "%PDF-fake 1");
    for (const auto gate : {&SessionState::transferBusy, &SessionState::syncTimerEnabled}) {
        ctx.state.transferBusy = false;
        ctx.state.syncTimerEnabled = true;
        ctx.state.*gate = !(ctx.state.*gate);
        scanning.updateTimerScans();
        EXPECT_TRUE(fs::exists(queued("345")));
    }
    ctx.state.transferBusy = false;
    ctx.state.syncTimerEnabled = true;
    // Files the queue never made are left alone.
    put(ctx.state.scansQueuePath + ".345.pdf.part", "half");
    put(ctx.state.scansQueuePath + "notes.txt", "x");
    passes();
    EXPECT_TRUE(service.latest("zvbestanden/12/345.pdf").has_value());
    passes();
    EXPECT_EQ(service.uploads.size(), 1u);
    EXPECT_TRUE(fs::exists(ctx.state.scansQueuePath + "notes.txt"));
}

}  // namespace
}  // namespace zv

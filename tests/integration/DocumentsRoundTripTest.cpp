// The road of a document against the reference service, with the real HTTP client, the real
// REST calls and file transfers and the GLib main loop: a page opens it, it is registered and
// reported as checked out, the user's edit reaches the service as a new version with exactly
// the saved bytes, and the settled copy is checked in and removed. The close checks in every
// changed document before it clears the documents folder. Settle and timer intervals are short
// here; the rules are the ones the client runs with.
#include "ServiceClientFixture.h"

#include "core/app/CommandTable.h"
#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"
#include "core/documents/DocumentFiles.h"
#include "core/documents/DocumentWorkspace.h"
#include "core/documents/LocalFolders.h"
#include "core/documents/ServiceCheckinPort.h"
#include "core/session/SessionIdentity.h"
#include "platform/linux/GlibMainLoop.h"
#include "tests/support/FakeInUse.h"

#include <openssl/sha.h>

#include <filesystem>
#include <fstream>

namespace zv::it {
namespace {

namespace fs = std::filesystem;

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string hex;
    for (unsigned char c : digest) hex += fmt::format("{:02x}", c);
    return hex;
}

constexpr SyncTuning kQuick{
    .timerSeconds = 0.2, .settleSeconds = 1, .retrySeconds = 1, .closeStepSeconds = 1};

class DocumentsRoundTrip : public ServiceClientTest {
  protected:
    void SetUp() override {
        ServiceClientTest::SetUp();
        docs = std::make_unique<AppContext>(ctx->settings, platform);
        SessionState& s = docs->state;
        s.cid = "12";
        s.werk = "7";
        s.station = "it-station";
        applySessionHashes(s, docs->settings);
        LocalFolders folders(*docs);
        folders.createRoot();
        folders.createSessionFolders();
        s.syncTimerEnabled = true;
        port = std::make_unique<ServiceCheckinPort>(*docs);
        workspace = std::make_unique<DocumentWorkspace>(*docs, *port, inUse, kQuick);
        docs->workspace = workspace.get();
        documents = std::make_unique<DocumentController>(*docs);
        doc = documents->makeTabDocument({});
        syncTimer =
            loop.addTimer(kQuick.timerSeconds, true, [this] { doc->updateTimerSyncFiles(); });
    }
    void TearDown() override {
        loop.cancelTimer(syncTimer);
        waitFor([this] { return !port->reportsInFlight(); }, 5);
        doc.reset();
        documents.reset();
        docs->workspace = nullptr;
        workspace.reset();
        port.reset();
        docs.reset();
        ServiceClientTest::TearDown();
    }

    bool waitFor(const std::function<bool()>& done, double seconds = 15) {
        loop.runUntil(loop.now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000)),
                      done);
        return done();
    }
    void page(const std::string& message) { CommandTable::receiveAlert(*doc, message); }
    std::string fm() const { return docs->state.fmPath; }

    void save(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    Json versions(const std::string& id) { return admin("GET", "files/" + id)["versions"]; }
    std::string latestSha(const std::string& id) {
        const Json v = versions(id);
        return v.empty() ? "" : v.back().value("sha256", "");
    }
    Json holder(const std::string& id) { return admin("GET", "files/" + id)["checked_out"]; }
    int checkinReports(const std::string& id) {
        int n = 0;
        for (const auto& e : admin("GET", "file-log")) {
            n += e.value("file_id", "") == id && e.value("checkedout", "") == "0";
        }
        return n;
    }
    // Opens the document from a page and waits for it to arrive.
    void open(const std::string& serverPath) {
        page("mac::openf::" + serverPath);
        ASSERT_TRUE(waitFor([this] { return !docs->state.transferBusy; })) << serverPath;
    }

    GlibMainLoop loop;
    FakeInUse inUse{loop};
    Platform platform{loop,
                      fakes.windows,
                      fakes.dialogs,
                      fakes.notifications,
                      fakes.desktop,
                      fakes.host,
                      fakes.defaults,
                      fakes.http,
                      fakes.tabStrips,
                      fakes.exitWindows,
                      fakes.menus,
                      fakes.processes,
                      inUse,
                      fakes.printer,
                      fakes.scanners,
                      fakes.scannerWindows,
                      fakes.pdf,
                      fakes.countdowns};
    std::unique_ptr<AppContext> docs;
    std::unique_ptr<ServiceCheckinPort> port;
    std::unique_ptr<DocumentWorkspace> workspace;
    std::unique_ptr<DocumentController> documents;
    std::shared_ptr<MyDocument> doc;
    TimerId syncTimer = 0;
};

TEST_F(DocumentsRoundTrip, OpenEditUploadCheckIn) {
    const std::string onService = adminRaw("files/345/content");
    open("zvbestanden/12/345.docx");
    const std::string local = fm() + "Offer (345).docx";
    ASSERT_TRUE(fs::exists(local));
    EXPECT_EQ(readWholeFile(local), onService);
    const auto lines = workspace->sync.registry().read(docs->state.syncRegistryPath).lines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(SyncRegistry::parse(lines[0])->localPath, local);
    ASSERT_TRUE(waitFor([&] { return holder("345").is_object(); }));
    EXPECT_EQ(holder("345").value("station", ""), "it-station");

    // The user's application saves, and still holds the document.
    inUse.held[local] = true;
    const std::size_t before = versions("345").size();
    const std::string edit = onService + "\nedited in the desktop application";
    loop.runUntil(loop.now() + std::chrono::milliseconds(1100), {});
    save(local, edit);
    ASSERT_TRUE(waitFor([&] { return versions("345").size() == before + 1; }));
    EXPECT_EQ(latestSha("345"), sha256Hex(edit));
    EXPECT_EQ(adminRaw("files/345/content"), edit);
    EXPECT_TRUE(fs::exists(local));

    // Closed: once settled it is checked in and goes.
    inUse.held[local] = false;
    ASSERT_TRUE(waitFor([&] { return !fs::exists(local); }));
    ASSERT_TRUE(waitFor([&] { return checkinReports("345") == 1; }));
    EXPECT_TRUE(holder("345").is_null());
    EXPECT_EQ(latestSha("345"), sha256Hex(edit));
}

TEST_F(DocumentsRoundTrip, TheCloseChecksInEveryChangedDocumentBeforeClearingTheFolder) {
    const std::vector<std::pair<std::string, std::string>> docsToEdit = {
        {"345", "zvbestanden/12/345.docx"},
        {"346", "zvbestanden/12/346.xlsx"},
        {"347", "zvbestanden/12/347.pptx"}};
    std::map<std::string, std::string> edits;
    for (const auto& [id, sp] : docsToEdit) {
        open(sp);
        const auto line = SyncRegistry::parse(
            workspace->sync.registry().read(docs->state.syncRegistryPath).lines.front());
        inUse.held[line->localPath] = true;  // still open in their applications
        edits[id] = "the user's edit of " + id;
        save(line->localPath, edits[id]);
    }
    // The close comes before any check-in pass could send the edits.
    loop.cancelTimer(syncTimer);
    syncTimer = 0;
    doc->closeApplication();

    for (const auto& [id, sp] : docsToEdit) EXPECT_EQ(latestSha(id), sha256Hex(edits[id])) << id;
    EXPECT_EQ(LocalFolders::CountFilesFromFolder(fm()), 0);
    EXPECT_TRUE(docs->state.applicationClosing);
    EXPECT_GE(admin("GET", "checkout-resets").size(), 1u);
    for (const auto& [id, sp] : docsToEdit) EXPECT_TRUE(holder(id).is_null()) << id;
}

}  // namespace
}  // namespace zv::it

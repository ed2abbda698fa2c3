// Check-in against an in-memory service: the real registry in a temporary folder, the virtual
// clock, scripted in-use answers. The standard assertion compares what the service holds with
// what the user saved.
#include "core/documents/SyncEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/documents/Backups.h"
#include "core/documents/DocumentFiles.h"
#include "core/documents/FileTimes.h"
#include "core/documents/LocalFolders.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/FakeCheckinService.h"
#include "tests/support/FakeInUse.h"

namespace zv {
namespace {
namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
    return readWholeFile(path).value_or("<missing>");
}

// One run of the application: a fresh session state over the same folders.
struct AppRun {
    AppRun(const Settings& settings, Platform& platform, FakeCheckinService& service,
           FakeInUse& inUse)
        : ctx(settings, platform), backups(ctx, service), engine(ctx, service, inUse, backups) {
        LocalFolders folders(ctx);
        folders.createRoot();
        folders.createSessionFolders();
        ctx.state.cid = "12";
        ctx.state.station = "ws1";
    }
    // The document steps of the session start.
    void startSession() {
        engine.resumeLeftoverCheckins();
        ctx.state.syncRegistryWriting = false;
        ctx.state.syncTimerEnabled = true;
        engine.startSyncTimer();
    }
    AppContext ctx;
    Backups backups;
    SyncEngine engine;
};

class SyncTest : public CoreTest {
  protected:
    void SetUp() override { start(); }

    void start() {
        run = std::make_unique<AppRun>(ctx.settings, fakes.platform, service, inUse);
        run->startSession();
    }
    // The process ends without a close: what is on disk stays, what was in memory is gone.
    void crashAndRestart() {
        // The old run is destroyed first. With start() alone, make_unique would build the new run
        // and the assignment would drop the old one afterwards, so two engines would exist for a
        // while on the same folders.
        run.reset();
        start();
    }
    SessionState& st() { return run->ctx.state; }
    SyncEngine& engine() { return run->engine; }
    std::string fm() { return st().fmPath; }
    Clock::time_point now() { return fakes.loop.now(); }

    static std::string serverPath(const std::string& id, const std::string& ext = "docx") {
        return "zvbestanden/12/" + id + "." + ext;
    }
    // A tracked download of the document: the copy arrives, is registered and matches the
    // service. Answers the local path.
    std::string checkout(const std::string& id, const std::string& content,
                         const std::string& ext = "docx") {
        const std::string sp = serverPath(id, ext);
        const std::string local = fm() + id + "." + ext;
        writeFile(local, content);
        service.versions[sp] = {content};
        saved[sp] = content;
        // SyncFile_SaveBestand() takes no arguments: it registers the pair of paths found in these
        // two fields, so both must be set before the call.
        st().currentServerPath = sp;
        st().currentLocalPath = local;
        engine().SyncFile_SaveBestand();
        // Tells the engine that the copy, as it now stands on disk, is what the service sent. The
        // close relies on this to tell such a copy from work of the user's that must be kept.
        engine().noteServiceCopy(local);
        return local;
    }
    // The user's application saves the document now.
    void save(const std::string& local, const std::string& content, const std::string& sp) {
        // This touches the disk and the expectation, not the service: the new content can get
        // there through the engine alone.
        writeFile(local, content);
        saved[sp] = content;
    }
    void writeFile(const std::string& path, const std::string& content) {
        { std::ofstream(path, std::ios::binary | std::ios::trunc) << content; }
        // Settling and change detection compare file times with the virtual clock, so the real
        // time of the write would not do. The stream is closed before this, since a later flush
        // would set the time again.
        setFileModificationTime(path, now());
    }
    void advance(double seconds) { fakes.loop.advance(seconds); }

    std::vector<std::string> registryLines() {
        return run->engine.registry().read(st().syncRegistryPath).lines;
    }
    bool registered(const std::string& sp) {
        for (const auto& l : registryLines()) {
            const auto e = SyncRegistry::parse(l);
            if (e && e->serverPath == sp)
                return true;
        }
        return false;
    }
    // The standard assertion: the service holds, for every document, what the user saved last.
    void expectServiceHoldsWhatTheUserSaved() {
        for (const auto& [sp, content] : saved) {
            EXPECT_EQ(service.latest(sp), content) << sp;
        }
    }

    // Declared before run, so both fakes are still alive when the engine that uses them is
    // destroyed.
    FakeCheckinService service{fakes.loop};
    FakeInUse inUse{fakes.loop};
    std::unique_ptr<AppRun> run;
    std::map<std::string, std::string> saved;  // server path -> what the user saved last
};

TEST_F(SyncTest, ChangedCopyIsUploadedAndCheckedInOnceSettledAndClosed) {
    const std::string sp = serverPath("345");
    const std::string local = checkout("345", "v1");
    inUse.held[local] = true;  // open in its application
    advance(10);
    EXPECT_TRUE(service.uploads.empty()) << "an unchanged, unsettled copy is left alone";

    save(local, "v2", sp);
    advance(5);
    ASSERT_EQ(service.uploads.size(), 1u);
    expectServiceHoldsWhatTheUserSaved();
    EXPECT_TRUE(fs::exists(local)) << "still open: the copy stays";
    EXPECT_EQ(service.checkinsOf("345"), 0);
    ASSERT_EQ(registryLines().size(), 1u);
    EXPECT_EQ(SyncRegistry::parse(registryLines()[0])->stamp,
              localStamp(*fileModificationTime(local)));

    // Closed in the application: once settled it is sent once more, reported and deleted.
    inUse.held[local] = false;
    advance(60);
    EXPECT_FALSE(fs::exists(local));
    EXPECT_EQ(service.checkinsOf("345"), 1);
    EXPECT_EQ(service.logFiles.back().action, "0mws1");
    expectServiceHoldsWhatTheUserSaved();
    advance(10);
    EXPECT_FALSE(fs::exists(st().syncRegistryPath))
        << "the next pass drops the line of the gone copy";
}

TEST_F(SyncTest, SettledCopiesAreTestedForUseByType) {
    struct Case {
        std::string id, ext;
        bool held;
        bool checkedIn;
    } cases[] = {
        {"1", "xlsx", true, false},  // an office type still open stays
        {"2", "docx", false, true},  // closed: checked in
        {"3", "txt", true, true},    // only office types are tested; others count as closed
        {"4", "pdf", false, false},  // PDFs always count as in use
        {"5", "odt", true, false},   // the desktop's own office format is tested as well
    };
    for (const auto& c : cases) {
        const auto local = checkout(c.id, "v1", c.ext);
        inUse.held[local] = c.held;
    }
    // 30 seconds is short of the 50, so even the copies that nobody uses must still be there; the
    // 120 after it leave room for passes over all five lines.
    advance(30);
    EXPECT_TRUE(service.logFiles.empty()) << "settled only after 50 seconds";
    advance(120);
    for (const auto& c : cases) {
        const std::string local = fm() + c.id + "." + c.ext;
        EXPECT_EQ(fs::exists(local), !c.checkedIn) << c.ext;
        EXPECT_EQ(service.checkinsOf(c.id), c.checkedIn ? 1 : 0) << c.ext;
        EXPECT_EQ(registered(serverPath(c.id, c.ext)), !c.checkedIn) << c.ext;
    }
    // The txt copy was marked as held and was still checked in. The list of questions proves that
    // it was never asked about, not that the answer was ignored.
    EXPECT_EQ(std::count(inUse.asked.begin(), inUse.asked.end(), fm() + "3.txt"), 0);
    expectServiceHoldsWhatTheUserSaved();
}

TEST_F(SyncTest, FailedUploadStaysRegisteredAndIsTriedAgain) {
    const std::string sp = serverPath("345");
    const std::string local = checkout("345", "v1");
    inUse.held[local] = true;
    service.errors[sp] = "HTTP 500";
    // Registry stamps count whole seconds, as in 20250101000000, so the clock must move on before
    // the save or the new time could equal the registered one.
    advance(1);
    save(local, "v2", sp);
    advance(5);
    EXPECT_EQ(service.failedUploads, 1);
    // A failed transfer has to clear the busy flag and leave the timer on; with either one wrong,
    // later passes would not try again.
    EXPECT_FALSE(st().transferBusy);
    EXPECT_TRUE(st().syncTimerEnabled);
    EXPECT_TRUE(registered(sp));
    EXPECT_TRUE(log.contains("onFileUploadError:HTTP 500"));

    advance(30);
    EXPECT_EQ(service.uploads.size(), 1u) << "not again before the retry delay";
    service.errors.clear();
    // That makes 70 seconds since the failure was seen. The second attempt belongs between 30 and
    // 70, and uploads counts the failed one too, hence 2.
    advance(40);
    EXPECT_EQ(service.uploads.size(), 2u);
    expectServiceHoldsWhatTheUserSaved();
    EXPECT_TRUE(fs::exists(local));
}

TEST_F(SyncTest, ForceuploadSendsAnUnchangedOpenDocument) {
    const std::string local = checkout("345", "v1");
    inUse.held[local] = true;
    st().transferBusy = true;
    // A refused request is dropped, not queued: the id stays empty, and the caller has to ask
    // again after the transfer.
    engine().forceupload("345");
    EXPECT_EQ(st().forceUploadId, "") << "ignored while a transfer runs";
    st().transferBusy = false;
    engine().forceupload("345");
    advance(5);
    ASSERT_EQ(service.uploads.size(), 1u);
    EXPECT_EQ(service.uploads[0].localPath, local);
    EXPECT_EQ(service.uploads[0].fileId, "345");
    EXPECT_EQ(st().forceUploadId, "");
    EXPECT_TRUE(fs::exists(local));
}

TEST_F(SyncTest, ForceuploadWithoutRegistryReportsTheCheckIn) {
    // No copy of 777 is registered, so there is nothing to send. The check-in is still reported,
    // and the id is cleared so that later passes do not report it again.
    engine().forceupload("777");
    advance(5);
    ASSERT_EQ(service.logFiles.size(), 1u);
    EXPECT_EQ(service.logFiles[0].fileId, "777");
    EXPECT_EQ(service.logFiles[0].action, "0mws1");
    EXPECT_EQ(st().forceUploadId, "");
}

TEST_F(SyncTest, APassNeverStartsASecondTransfer) {
    const std::string sp = serverPath("345");
    const std::string local = checkout("345", "v1");
    inUse.held[local] = true;
    advance(1);
    save(local, "v2", sp);
    st().transferBusy = true;  // a download is running
    // Downloads and uploads share this field, so a pass that started an upload now would overwrite
    // the path of the running download.
    st().currentLocalPath = fm() + "999.docx";
    engine().ForceSyncAndResetCheckedout();  // e.g. the page command "sync_checkedout"
    EXPECT_TRUE(service.uploads.empty());
    EXPECT_EQ(st().currentLocalPath, fm() + "999.docx");
    st().transferBusy = false;
    advance(5);
    EXPECT_EQ(service.uploads.size(), 1u);
    expectServiceHoldsWhatTheUserSaved();
}

TEST_F(SyncTest, SweepOrderFollowsTheNextLine) {
    // Lines C, B, A (the line written last comes first); all open; C changed.
    const auto a = checkout("1", "a"), b = checkout("2", "b"), c = checkout("3", "c");
    for (const auto& p : {a, b, c}) inUse.held[p] = true;
    advance(1);
    save(c, "c2", serverPath("3"));
    st().syncNextLine = 1;
    engine().SyncFile_Process();
    EXPECT_EQ(st().syncNextLine, 2);
    // Runs the upload's completion without moving the clock, so no timed pass gets in between the
    // two direct calls.
    fakes.loop.runPending();
    ASSERT_EQ(service.uploads.size(), 1u);
    EXPECT_EQ(service.uploads[0].serverPath, serverPath("3"));
    // After the upload its line is first again; the next pass goes on with the line after it.
    EXPECT_EQ(SyncRegistry::parse(registryLines()[0])->serverPath, serverPath("3"));
    // With A and B both changed, the next upload tells which line the pass took: the order is C,
    // B, A and the counter is at 2, so it must be B.
    save(a, "a2", serverPath("1"));
    save(b, "b2", serverPath("2"));
    engine().SyncFile_Process();
    fakes.loop.runPending();
    EXPECT_EQ(service.uploads.back().serverPath, serverPath("2"));
}

TEST_F(SyncTest, ASaveDuringTheUploadIsSentAgainAndNotDeleted) {
    const std::string sp = serverPath("345");
    const std::string local = checkout("345", "v1");
    advance(1);
    // Holds the transfer open, so that a save can fall between its start and its completion.
    service.holdUploads = true;
    save(local, "v2", sp);
    advance(5);
    ASSERT_EQ(service.held.size(), 1u);
    advance(1);
    save(local, "v3", sp);  // saved while v2 is on its way
    service.holdUploads = false;
    service.completeHeld();
    // The completion finds a file newer than the one that was sent. Nobody has the copy in use, so
    // that difference is all that keeps v3 from being deleted with the check-in.
    fakes.loop.runPending();
    EXPECT_EQ(service.latest(sp), "v2");
    EXPECT_TRUE(fs::exists(local)) << "v3 is not on the service yet";
    EXPECT_EQ(service.checkinsOf("345"), 0);
    advance(5);
    expectServiceHoldsWhatTheUserSaved();
    EXPECT_FALSE(fs::exists(local)) << "not in use and accepted: checked in";
}

TEST_F(SyncTest, LinesOfAnotherCompanyAreLeftUntouched) {
    // The stamp is far from the time the file gets below, so the copy looks changed; the company
    // number 99 is the one thing that keeps it from being sent.
    const std::string other = "zvbestanden/99/500.docx\t20250101000000\t99\t" + fm() + "500.docx";
    writeFile(fm() + "500.docx", "theirs");
    { std::ofstream(st().syncRegistryPath, std::ios::binary) << other; }
    advance(120);
    EXPECT_TRUE(service.uploads.empty());
    EXPECT_EQ(slurp(st().syncRegistryPath), other);

    const auto local = checkout("345", "v1");
    inUse.held[local] = true;
    advance(120);
    ASSERT_EQ(registryLines().size(), 2u);
    // New lines go in front, so the foreign line moves to the second place with its bytes
    // unchanged.
    EXPECT_EQ(registryLines()[1], other);
    EXPECT_TRUE(service.uploads.empty());
}

TEST_F(SyncTest, ThreeFieldLinesNameTheCopyOfTheServerPath) {
    const std::string sp = serverPath("345");
    writeFile(fm() + "345.docx", "v1");
    {
        std::ofstream(st().syncRegistryPath, std::ios::binary)
            << sp + "\t" + localStamp(now()) + "\t12";
    }
    advance(1);
    save(fm() + "345.docx", "v2", sp);
    advance(5);
    ASSERT_EQ(service.uploads.size(), 1u);
    EXPECT_EQ(service.uploads[0].localPath, fm() + "345.docx");
    expectServiceHoldsWhatTheUserSaved();
}

TEST_F(SyncTest, ADamagedRegistryIsKeptAsideAndItsWholeLinesStayTracked) {
    const auto a = checkout("1", "a");
    const auto b = checkout("2", "b");
    for (const auto& p : {a, b}) inUse.held[p] = true;
    const auto lines = registryLines();
    const std::string damaged = lines[0] + "\n\n" + lines[1];
    { std::ofstream(st().syncRegistryPath, std::ios::binary) << damaged; }
    advance(15);  // the passes reach the blank line
    EXPECT_TRUE(log.contains("Error reading file at " + st().syncRegistryPath));
    std::vector<std::string> aside;
    for (const auto& e : fs::directory_iterator(st().localRootPath + "/recovery")) {
        if (e.path().filename().string().starts_with("sync.zv.damaged-"))
            aside.push_back(e.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(slurp(aside[0]), damaged);
    EXPECT_EQ(registryLines(), lines);

    save(b, "b2", serverPath("2"));
    advance(10);
    expectServiceHoldsWhatTheUserSaved();
}

TEST_F(SyncTest, AWhitespaceOnlyRegistryIsKeptAside) {
    { std::ofstream(st().syncRegistryPath, std::ios::binary) << " \n\n\t"; }
    advance(5);
    EXPECT_FALSE(fs::exists(st().syncRegistryPath));
    EXPECT_EQ(std::distance(fs::directory_iterator(st().localRootPath + "/recovery"),
                            fs::directory_iterator{}),
              1);
}

TEST_F(SyncTest, PathsOutsideTheCodePageAreStillTracked) {
    const auto other = checkout("1", "a");  // a plain line, which must keep its bytes
    inUse.held[other] = true;
    const std::string plainLine = slurp(st().syncRegistryPath);

    const std::string sp = serverPath("345");
    const std::string local = fm() + "Umowa Łódź (345).docx";
    writeFile(local, "v1");
    service.versions[sp] = {"v1"};
    st().currentServerPath = sp;
    st().currentLocalPath = local;
    engine().SyncFile_SaveBestand();
    inUse.held[local] = true;

    const std::string bytes = slurp(st().syncRegistryPath);
    // The marker belongs to the line that needs it. The plain line after it must stay the same
    // byte for byte, and parsing must give back the original path.
    EXPECT_NE(bytes.find("%u8:"), std::string::npos);
    EXPECT_TRUE(bytes.ends_with("\n" + plainLine));
    ASSERT_TRUE(registered(sp));
    EXPECT_EQ(SyncRegistry::parse(registryLines()[0])->localPath, local);

    advance(1);
    save(local, "v2", sp);
    advance(5);
    expectServiceHoldsWhatTheUserSaved();
    EXPECT_EQ(service.uploads.back().localPath, local);
}

TEST_F(SyncTest, UploadUsesTheRegisteredCopyEvenWhenTheDescriptionChanged) {
    const std::string sp = serverPath("345");
    const std::string local = fm() + "Offer (345).docx";
    writeFile(local, "v1");
    st().currentServerPath = sp;
    st().currentLocalPath = local;
    engine().SyncFile_SaveBestand();
    inUse.held[local] = true;
    // A path rebuilt from the new description would name a file that does not exist; the upload
    // has to take the path from the registry line.
    service.descriptions["345"] = "Renamed offer";
    advance(1);
    save(local, "v2", sp);
    advance(5);
    ASSERT_EQ(service.uploads.size(), 1u);
    EXPECT_EQ(service.uploads[0].localPath, local);
    EXPECT_EQ(st().currentLocalPath, local);
    expectServiceHoldsWhatTheUserSaved();
}

// ---------------------------------------------------------------------------------------------
// The close, the recovery folder and crashes

TEST_F(SyncTest, CloseChecksInThreeChangedDocumentsBeforeClearingTheFolder) {
    std::vector<std::string> locals;
    for (const char* id : {"1", "2", "3"}) {
        locals.push_back(checkout(id, "v1"));
        inUse.held[locals.back()] = true;  // all still open
    }
    advance(1);
    for (size_t i = 0; i < locals.size(); ++i)
        save(locals[i], "v2", serverPath(std::to_string(i + 1)));
    writeFile(fm() + ".~lock.1.docx#", ",Ann,ann,ws1,02.03.2026 09:30,file:///p;");

    engine().closeApplicationCheckin();
    expectServiceHoldsWhatTheUserSaved();
    EXPECT_EQ(service.resets, 1);
    EXPECT_FALSE(st().syncTimerEnabled);
    EXPECT_FALSE(st().syncForceAll);
    for (const auto& l : locals) EXPECT_FALSE(fs::exists(l)) << l;
    EXPECT_FALSE(fs::exists(st().syncRegistryPath));
    EXPECT_TRUE(fs::exists(fm() + ".~lock.1.docx#"))
        << "another program's lock file is never deleted";
}

TEST_F(SyncTest, TheCloseReachesTheLineAfterOneWhoseCopyIsGone) {
    // Newest first: A (changed), then X (checked in and removed, its line not yet dropped), then
    // B, unchanged since an earlier run sent it: only the close's forced sweep sends it.
    const auto b = checkout("3", "v1");
    inUse.held[b] = true;
    crashAndRestart();
    const auto x = checkout("2", "v1");
    const auto a = checkout("1", "v1");
    inUse.held[a] = true;
    fs::remove(x);
    advance(1);
    save(a, "v2", serverPath("1"));
    // Counted before the close, so that the check below shows exactly one more send of B.
    const std::size_t sentOfB = service.versions[serverPath("3")].size();

    engine().closeApplicationCheckin();
    expectServiceHoldsWhatTheUserSaved();
    EXPECT_EQ(service.versions[serverPath("3")].size(), sentOfB + 1);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_FALSE(fs::exists(st().localRootPath + "/recovery/3.docx"))
        << "the sweep passed over B, so the clear kept it";
}

TEST_F(SyncTest, CloseKeepsWhatTheServiceDoesNotHoldAndTheNextStartChecksItIn) {
    const std::string failing = serverPath("1");
    const auto a = checkout("1", "v1");
    const auto noted = fm() + "print.pdf";  // an untracked download, still as the service sent it
    writeFile(noted, "%PDF");
    engine().noteServiceCopy(noted);
    writeFile(fm() + "notes.txt", "mine");  // something the user put there
    const std::string theirs = "zvbestanden/99/500.docx\t20250101000000\t99\t" + fm() + "500.docx";
    writeFile(fm() + "500.docx", "their edit");
    {
        auto lines = registryLines();
        lines.push_back(theirs);
        run->engine.registry().write(st().syncRegistryPath, lines);
    }
    inUse.held[a] = true;
    advance(1);
    save(a, "v2", failing);
    service.errors[failing] = "HTTP 503";

    engine().closeApplicationCheckin();
    const std::string recovery = st().localRootPath + "/recovery/";
    EXPECT_EQ(slurp(recovery + "1.docx"), "v2");
    EXPECT_EQ(slurp(recovery + "500.docx"), "their edit");
    EXPECT_EQ(slurp(recovery + "notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(noted)) << "the service holds it";
    EXPECT_FALSE(fs::exists(recovery + "print.pdf"));
    EXPECT_TRUE(listTree(fm()).empty());

    // The next run, with the service answering again.
    service.errors.clear();
    crashAndRestart();
    EXPECT_EQ(slurp(a), "v2") << "back in the documents folder";
    EXPECT_TRUE(registered(failing));
    EXPECT_TRUE(registered("zvbestanden/99/500.docx"));
    expectServiceHoldsWhatTheUserSaved();
    EXPECT_EQ(service.latest("zvbestanden/99/500.docx"), std::nullopt) << "not this company's";
    EXPECT_EQ(slurp(fm() + "notes.txt"), "mine") << "back at its place, though nothing names it";
    EXPECT_FALSE(fs::exists(recovery + "notes.txt"));
    EXPECT_FALSE(fs::exists(recovery + "1.docx"));
}

// An edit saved at any moment after the download is seen, also where the registry's stamp (whole
// seconds) cannot tell it: each reaches the service exactly once.
TEST_F(SyncTest, EveryEditAfterTheDownloadReachesTheServiceExactlyOnce) {
    struct Case {
        const char* name;
        const char* ext;
        double after;      // seconds between the download and the save
        const char* edit;  // what the application saves over "v1"
        bool sameTime;     // the save leaves the download's modification time to the nanosecond
        bool restart;      // the client starts again between the save and the next pass
    };
    const Case cases[] = {
        {"same second, longer", "docx", 0.2, "v1 and more", false, false},
        {"same tick, same size", "docx", 0, "v2", true, false},
        {"same tick, same size, after a restart", "docx", 0, "v3", true, true},
        {"one second later", "docx", 1, "v4", false, false},
        {"a PDF in the same second", "pdf", 0.3, "pdf edit", false, false},
        {"a PDF in the same tick", "pdf", 0, "p2", true, false},
        {"a text file in the same second", "txt", 0.4, "text edit", false, false},
    };
    int id = 600;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = std::to_string(++id);
        const std::string sp = serverPath(key, c.ext);
        const auto local = checkout(key, "v1", c.ext);
        const auto downloaded = fileModificationTime(local);
        inUse.held[local] = true;  // the application keeps it open
        if (c.after > 0)
            advance(c.after);
        save(local, c.edit, sp);
        if (c.sameTime)
            setFileModificationTime(local, *downloaded);
        if (c.restart)
            crashAndRestart();
        advance(20);
        ASSERT_EQ(service.versions[sp].size(), 2u);
        EXPECT_EQ(service.versions[sp][1], c.edit);
        // A text file is not tested for use: once sent it is checked in and removed.
        EXPECT_EQ(fs::exists(local), std::string(c.ext) != "txt");
        advance(120);  // settled: an open copy is only tested for use, not sent again
        EXPECT_EQ(service.versions[sp].size(), 2u);
    }
    expectServiceHoldsWhatTheUserSaved();
    // The registry keeps its own format; the records live beside it.
    for (const auto& l : registryLines()) {
        const auto e = SyncRegistry::parse(l);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->fieldCount, 4u);
        EXPECT_EQ(e->stamp.size(), 14u);
    }
    EXPECT_TRUE(fs::exists(st().syncRegistryPath + ".state"));
}

// Settled copies are tested for use in one question per pass, and a copy whose question is still
// open (a slow scan) is not asked about again; the closed ones of one answer give one snapshot.
TEST_F(SyncTest, SettledCopiesAreAskedAboutTogetherAndNeverTwiceAtOnce) {
    std::vector<std::string> copies;
    for (const char* id : {"801", "802", "803", "804"}) {
        copies.push_back(checkout(id, "v1"));
        inUse.held[copies.back()] = true;
    }
    st().syncSnapshot = true;
    advance(60);  // settled
    const int scansSettled = inUse.scans;
    EXPECT_GE(scansSettled, 1);
    EXPECT_EQ(inUse.asked.size(), 4u * static_cast<size_t>(scansSettled)) << "all four each time";

    // The application closes two of them; the scan that sees it is slow to answer.
    inUse.held[copies[0]] = false;
    inUse.held[copies[1]] = false;
    inUse.holdAnswers = true;
    advance(30);  // six passes while the scan does not answer
    EXPECT_EQ(inUse.scans, scansSettled + 1) << "no second question while the first is open";
    inUse.holdAnswers = false;
    service.holdUploads = true;
    inUse.releaseAnswers();
    advance(0.1);
    EXPECT_EQ(service.snapshots.size(), 1u) << "two closed copies of one answer: one snapshot";
    EXPECT_EQ(service.uploads.size(), 1u) << "one upload at a time";
    service.holdUploads = false;
    service.completeHeld();
    advance(10);
    EXPECT_GT(inUse.scans, scansSettled + 1) << "asked again once answered";
    expectServiceHoldsWhatTheUserSaved();
}

TEST_F(SyncTest, KeptCopiesWithoutALineGoBackAndAreRegisteredWithoutPilingUp) {
    const std::string recovery = st().localRootPath + "/recovery/";
    writeFile(fm() + "Offer (777).docx", "lost line");  // a copy whose line was lost
    saved["zvbestanden/12/777.docx"] = "lost line";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        engine().closeApplicationCheckin();
        EXPECT_TRUE(listTree(fm()).empty());
        crashAndRestart();
        advance(20);
        EXPECT_FALSE(fs::exists(recovery + "Offer (777).docx"));
        EXPECT_FALSE(fs::exists(recovery + "Offer (777) (2).docx"));
    }
    expectServiceHoldsWhatTheUserSaved();
}

TEST_F(SyncTest, AChangedReadOnlyCopyIsKeptAndTheUserTold) {
    const std::string recovery = st().localRootPath + "/recovery/";
    const auto untouched = fm() + "READONLY - Offer (1).docx";
    const auto changed = fm() + "READONLY - Budget (2).docx";
    for (const auto& p : {untouched, changed}) {
        writeFile(p, "as sent");
        engine().noteServiceCopy(p);
    }
    writeFile(changed, "written anyway");
    engine().closeApplicationCheckin();
    EXPECT_FALSE(fs::exists(untouched));
    EXPECT_FALSE(fs::exists(recovery + "READONLY - Offer (1).docx"));
    EXPECT_EQ(slurp(recovery + "READONLY - Budget (2).docx"), "written anyway");
    ASSERT_EQ(fakes.notifications.delivered.size(), 1u);
    EXPECT_NE(fakes.notifications.delivered[0].body.find(recovery + "READONLY - Budget (2).docx"),
              std::string::npos);
    EXPECT_TRUE(service.uploads.empty()) << "a read-only copy is never checked in";
}

TEST_F(SyncTest, ACrashWhileUploadingIsFinishedByTheNextStart) {
    const std::string sp = serverPath("345");
    const auto local = checkout("345", "v1");
    advance(1);
    service.holdUploads = true;
    save(local, "v2", sp);
    advance(5);
    ASSERT_EQ(service.held.size(), 1u);
    service.held.clear();  // the transfer dies with the process
    service.holdUploads = false;

    // The registry still has the stamp from before the save, since no completion ran. That
    // difference makes the next start send v2 and finish the check-in.
    crashAndRestart();
    fakes.loop.runPending();
    expectServiceHoldsWhatTheUserSaved();
    EXPECT_FALSE(fs::exists(local));
    EXPECT_EQ(service.checkinsOf("345"), 1);
}

TEST_F(SyncTest, WhatACrashLeftInTheMiddleOfADownloadOrARemovalIsTidiedAtTheNextStart) {
    const std::string sp = serverPath("345");
    const auto local = checkout("345", "v1");
    advance(1);
    save(local, "saved at the last moment", sp);
    // The process ended after the copy was moved aside for its removal, and during a download.
    const std::string aside = fm() + ".zv-removing-345.docx";
    fs::rename(local, aside);
    // Half a download holds no work of the user's and can simply go, while the copy moved aside is
    // the last trace of a save and has to reach the service before it is deleted.
    const std::string partial = fm() + ".346.xlsx.zvpart-Ab12Cd";
    writeFile(partial, "half a download");

    crashAndRestart();
    fakes.loop.runPending();
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(aside));
    expectServiceHoldsWhatTheUserSaved();
    EXPECT_EQ(service.checkinsOf("345"), 1);
}

TEST_F(SyncTest, ACrashBeforeTheCompletionRanSendsTheCopyOnceMore) {
    const std::string sp = serverPath("345");
    const auto local = checkout("345", "v1");
    inUse.held[local] = true;
    advance(1);
    service.holdUploads = true;
    save(local, "v2", sp);
    advance(5);
    service.holdUploads = false;
    // The completion is now waiting in the loop. Calling runPending() here would let it update the
    // registry, and the case under test would be gone.
    service.completeHeld();  // accepted, but the process ends before the completion runs
    crashAndRestart();
    inUse.held[local] = false;
    advance(5);
    expectServiceHoldsWhatTheUserSaved();
    EXPECT_FALSE(fs::exists(local));
}

// Every registry write of a run fails in turn (the N-th one): whatever fails, the next run
// finishes the check-in and nothing the user saved is lost.
TEST_F(SyncTest, AFailingRegistryWriteLosesNothing) {
    auto scenario = [&](int failAt) -> int {
        int writes = 0;
        // The hook refers to the local writes. That holds because crashAndRestart() destroys the
        // run, and the hook with it, before the scenario returns.
        run->engine.registry().writer().failHook = [&writes, failAt](const std::string&) {
            return ++writes == failAt;
        };
        const auto a = checkout("1", "a1");
        const auto b = checkout("2", "b1");
        inUse.held[a] = true;
        advance(1);
        save(a, "a2", serverPath("1"));
        save(b, "b2", serverPath("2"));
        advance(20);
        save(a, "a3", serverPath("1"));
        advance(80);
        engine().closeApplicationCheckin();
        const int total = writes;
        crashAndRestart();  // the next run, without faults
        advance(120);
        engine().closeApplicationCheckin();
        return total;
    };
    // The counter is at 1 on the first write, so 0 matches none: this run is without faults and
    // yields the number of writes to go through.
    const int total = scenario(0);
    expectServiceHoldsWhatTheUserSaved();
    // Guards the loop below: with hardly any writes counted, it would pass without testing much.
    ASSERT_GT(total, 5);
    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE("failing write " + std::to_string(n));
        // Each round starts from nothing: the service, the expectations and the whole local folder
        // are emptied, and then start() makes the folders again.
        service.versions.clear();
        saved.clear();
        fs::remove_all(st().localRootPath);
        start();
        scenario(n);
        expectServiceHoldsWhatTheUserSaved();
        EXPECT_TRUE(listTree(fm()).empty());
    }
}

}  // namespace
}  // namespace zv

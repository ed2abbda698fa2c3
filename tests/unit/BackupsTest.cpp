// Backup copies, their clean-up at the close, and snapshots.
#include "core/documents/Backups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/documents/DocumentFiles.h"
#include "core/documents/FileTimes.h"
#include "core/documents/LocalFolders.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/FakeCheckinService.h"

namespace zv {
namespace {
namespace fs = std::filesystem;

class BackupTest : public CoreTest {
  protected:
    void SetUp() override {
        LocalFolders folders(ctx);
        folders.createRoot();
        folders.createSessionFolders();
        ctx.state.cid = "12";
    }
    std::string fm() { return ctx.state.fmPath; }
    std::string write(const std::string& path, const std::string& content, double secondsAgo = 0) {
        fs::create_directories(fs::path(path).parent_path());
        { std::ofstream(path, std::ios::binary | std::ios::trunc) << content; }
        setFileModificationTime(path,
                                fakes.loop.now() - std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(secondsAgo)));
        return path;
    }
    std::vector<std::string> copies() { return listTree(ctx.state.backupPath); }

    // Must stay above backups: members are built in the order they are declared, and backups is
    // given this service.
    FakeCheckinService service{fakes.loop};
    Backups backups{ctx, service};
};

TEST_F(BackupTest, ChangedDocumentsAreCopiedOncePerChange) {
    const auto doc = write(fm() + "Offer (345).docx", "v1", 10);
    backups.checkAndBackupModifiedFile(doc);
    ASSERT_EQ(copies().size(), 1u);
    // The stamp is the time of copying, not the document's date, which lies ten seconds earlier.
    const std::string name = localStamp(fakes.loop.now()) + "_12_Offer (345).docx";
    EXPECT_EQ(copies()[0], name);
    EXPECT_EQ(fileModificationTime(ctx.state.backupPath + name), fileModificationTime(doc))
        << "a copy keeps the document's date";

    backups.checkAndBackupModifiedFile(doc);  // unchanged
    EXPECT_EQ(copies().size(), 1u);
    // The new date marks the document as changed, but the stamp in the name is still the same, so
    // the copy would land on the first one's name and is left out.
    write(doc, "v2");  // changed, but within the same second as the first copy
    backups.checkAndBackupModifiedFile(doc);
    EXPECT_EQ(copies().size(), 1u) << "a copy is never overwritten";
    // Moves the clock on so that the next copy gets a stamp, and so a name, of its own.
    fakes.loop.advance(2);
    write(doc, "v3");
    backups.checkAndBackupModifiedFile(doc);
    EXPECT_EQ(copies().size(), 2u);
}

TEST_F(BackupTest, ViewOnlyTypesAndDisabledBackupsAreNeverCopied) {
    // "b.JPG" shows that the type is matched whatever its case, and "noext" that a file without an
    // extension counts as view-only.
    for (const char* name : {"a.pdf", "b.JPG", "noext"}) {
        backups.checkAndBackupModifiedFile(write(fm() + name, "x"));
    }
    EXPECT_TRUE(copies().empty());
    // The switch stops the single copy as well as the timer, although c.docx is a type that would
    // be copied.
    ctx.state.allowBackup = false;
    backups.checkAndBackupModifiedFile(write(fm() + "c.docx", "x"));
    backups.updateTimerBackup();
    EXPECT_TRUE(copies().empty());
}

TEST_F(BackupTest, TheTimerCopiesTheWholeDocumentsFolder) {
    write(fm() + "1.docx", "a");
    write(fm() + "templates/offer.dotx", "t");
    // The registry lies among the documents but is not copied, nor is the PDF, so two of the four
    // files remain.
    write(fm() + "sync.zv", "registry");
    write(fm() + "2.pdf", "p");
    backups.updateTimerBackup();
    const auto c = copies();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_TRUE(c[0].ends_with("_12_1.docx"));
    // A file from a subfolder is copied straight into the backup folder; "templates" does not
    // appear in its name.
    EXPECT_TRUE(c[1].ends_with("_12_offer.dotx"));
}

TEST_F(BackupTest, OldCopiesAreRemovedAtTheClose) {
    const double day = 86400;
    write(ctx.state.backupPath + "keep", "x", 4 * day - 3600);  // three days and 23 hours
    write(ctx.state.backupPath + "go", "x", 4 * day);
    write(ctx.state.backupPath + "older", "x", 30 * day);
    backups.versioningBackups();
    EXPECT_EQ(copies(), std::vector<std::string>{"keep"});
    ASSERT_EQ(service.activities.size(), 2u);
    EXPECT_EQ(service.activities[0], std::make_pair(std::string("Start cleaning backup\\ folder"),
                                                    std::string("total:3, limit:1000")));
    EXPECT_EQ(service.activities[1],
              std::make_pair(std::string("Finished cleaning backup\\ folder"),
                             std::string("remained:1, removed:2")));
}

TEST_F(BackupTest, RemovalsPerCloseAreLimited) {
    struct Case {
        int old;
        int removed;
    } cases[] = {{500, 500}, {1200, 1001}, {12000, 10001}};
    for (const auto& c : cases) {
        fs::remove_all(ctx.state.backupPath);
        fs::create_directories(ctx.state.backupPath);
        for (int i = 0; i < c.old; ++i)
            write(ctx.state.backupPath + std::to_string(i), "", 5 * 86400);
        backups.versioningBackups();
        EXPECT_EQ(static_cast<int>(copies().size()), c.old - c.removed) << c.old;
    }
}

TEST_F(BackupTest, SnapshotsReportTheRegistryAndTheFiles) {
    backups.AddSync_SNAPSHOT("start");
    EXPECT_TRUE(service.snapshots.empty()) << "snapshots are off";
    ctx.state.syncSnapshot = true;
    backups.AddSync_SNAPSHOT("exit");
    EXPECT_TRUE(service.snapshots.empty()) << "nothing in the documents folder";

    write(fm() + "sync.zv", "zvbestanden/12/1.docx\t20260302093000\t12\t" + fm() + "1.docx");
    backups.AddSync_SNAPSHOT("exit");
    EXPECT_TRUE(service.snapshots.empty()) << "the registry alone is not listed";
    write(fm() + "1.docx", "a");
    write(fm() + "share/p.pdf", "b");
    write(fm() + ".DS_Store", "");
    backups.AddSync_SNAPSHOT("file_closed");
    // A count of one also confirms that the three calls before this one sent nothing.
    ASSERT_EQ(service.snapshots.size(), 1u);
    const auto& s = service.snapshots[0];
    EXPECT_EQ(s.status, "file_closed");
    EXPECT_EQ(s.content, "zvbestanden/12/1.docx\t20260302093000\t12\t" + fm() + "1.docx");
    // Entries are joined by "|" and the list ends in "<<>>". The share folder is an entry of its
    // own, while the registry and .DS_Store are left out.
    EXPECT_EQ(s.files, fm() + "1.docx|" + fm() + "share|" + fm() + "share/p.pdf<<>>");
}

}  // namespace
}  // namespace zv

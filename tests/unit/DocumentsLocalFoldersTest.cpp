// The local folders and the mapping of server paths to local paths.
#include "core/documents/LocalFolders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/CoreFixture.h"

namespace zv {
namespace {

class LocalFoldersTest : public CoreTest {
  protected:
    void SetUp() override {
        folders.createRoot();
        folders.createSessionFolders();
    }
    const std::string& fm() const { return ctx.state.fmPath; }
    LocalFolders folders{ctx};
};

TEST_F(LocalFoldersTest, SessionFoldersLieUnderTheConfiguredRoot) {
    const auto& st = ctx.state;
    EXPECT_EQ(st.localRootPath, localRoot());
    // The folder paths end in a slash, unlike the root, so a file name can be appended to them
    // directly.
    EXPECT_EQ(st.fmPath, localRoot() + "/fm/");
    EXPECT_EQ(st.backupPath, localRoot() + "/backup/");
    EXPECT_EQ(st.syncRegistryPath, localRoot() + "/fm/sync.zv");
    EXPECT_EQ(st.scansQueuePath, localRoot() + "/scans_queue/");
    for (const auto& f : {st.fmPath, st.backupPath, folders.scansPath(), st.scansQueuePath}) {
        EXPECT_TRUE(std::filesystem::is_directory(f)) << f;
    }
    temp.write("Zorvane/fm/sub/a.docx", "x");
    // The count of 2 is the subfolder plus the file in it: folders are counted too, at any depth
    // shown here.
    EXPECT_EQ(folders.folderCountsText(), "backup=0, bestanden=2, scans=0, scans_q=0");
    // A folder that doesn't exist counts as empty instead of raising an error.
    EXPECT_EQ(LocalFolders::CountFilesFromFolder(temp / "missing"), 0);
}

TEST_F(LocalFoldersTest, NormalisesAndClassifiesServerPaths) {
    // An empty normalised field means that only the kind is checked. In version paths "~^|^~"
    // separates the fields: the third holds the revision, and a fourth field of "r" turns the
    // version into a restore, whereas "x" there leaves it a version. Three slashes in a row come
    // out as two, so callers can't rely on single slashes.
    struct Case {
        std::string in, normalised;
        LinkKind kind;
    } cases[] = {
        {"zvbestanden\\12\\345.docx", "zvbestanden/12/345.docx", LinkKind::Document},
        {"zvbestanden///12/345.docx", "zvbestanden//12/345.docx", LinkKind::Document},
        {"zvtemplates/offer.dotx", "zvtemplates/offer.dotx", LinkKind::Template},
        {"zvtemp/x.pdf", "zvtemp/x.pdf", LinkKind::Temporary},
        {"/zvtmp/x.pdf", "/zvtmp/x.pdf", LinkKind::Temporary},
        {"zvmac_dd/2.1", "zvmac_dd/2.1", LinkKind::Installer},
        {"zvshare/7/plan.pdf", "zvshare/7/plan.pdf", LinkKind::Document},
        {"zvbestanden_versioning/12/345.docx~^|^~88~^|^~rev7", "", LinkKind::Version},
        {"zvbestanden_versioning/12/345.docx~^|^~88~^|^~rev7~^|^~r", "", LinkKind::Restore},
        {"zvbestanden_versioning/12/345.docx~^|^~88~^|^~rev7~^|^~x", "", LinkKind::Version},
        {"ZVTEMPLATES/offer.dotx", "", LinkKind::Document},  // the tests are case-sensitive
    };
    for (const auto& c : cases) {
        const auto n = LocalFolders::normaliseServerPath(c.in);
        if (!c.normalised.empty()) {
            EXPECT_EQ(n, c.normalised) << c.in;
        }
        // Classifying takes the normalised text, so the backslash case is recognised by its
        // "zvbestanden/" form.
        EXPECT_EQ(LocalFolders::classify(n), c.kind) << c.in;
    }
}

TEST_F(LocalFoldersTest, DerivesLocalTargets) {
    struct Case {
        std::string serverPath, localPath, fileId, extension;
    } cases[] = {
        {"zvbestanden/12/345.docx", fm() + "345.docx", "345", "docx"},
        {"zvbestanden//12/345.DOCX", fm() + "345.DOCX", "345", "docx"},
        {"zvtemplates/offer.dotx", fm() + "templates/offer.dotx", "", "dotx"},
        {"users/ZvTeMpLaTeS/x.docx", fm() + "templates/x.docx", "x", "docx"},
        {"zvshare/7/plan.pdf", fm() + "share/plan.pdf", "plan", "pdf"},
        {"zvmac_dd/2.1", fm() + "Zorvane_Mac_2.1.dmg", "2", "1"},
        {"zvbestanden_versioning/12/345.docx~^|^~88~^|^~rev7",
         ctx.state.backupPath + "awsbk_rev7_12_345.docx", "", "docx"},
        {"zvbestanden_versioning/12/345.docx~^|^~88~^|^~rev7~^|^~r", fm() + "345.docx", "345",
         "docx"},
        {"zvbestanden_versioning/12/345.docx~^|^~88", fm() + "345.docx~^|^~88", "", "docx"},
    };
    for (const auto& c : cases) {
        const auto t = folders.deriveLocalTarget(c.serverPath, "12");
        ASSERT_TRUE(t) << c.serverPath;
        EXPECT_EQ(t->localPath, c.localPath) << c.serverPath;
        EXPECT_EQ(t->fileId, c.fileId) << c.serverPath;
        EXPECT_EQ(t->extension, c.extension) << c.serverPath;
    }
    const auto restore =
        folders.deriveLocalTarget("zvbestanden_versioning/12/345.docx~^|^~88~^|^~rev7~^|^~r", "12");
    EXPECT_EQ(restore->documentServerPath, "zvbestanden/12/345.docx");
    // The share and templates folders are made on first use, inside the documents folder.
    EXPECT_TRUE(std::filesystem::is_directory(fm() + "share"));
    EXPECT_TRUE(std::filesystem::is_directory(fm() + "templates"));
}

TEST_F(LocalFoldersTest, RefusesServerPathsThatNameNoFile) {
    const std::string nul = std::string("zvbestanden/12/..") + '\0' + "x.docx";
    for (const std::string& p :
         std::vector<std::string>{"zvbestanden/12/", "zvbestanden/12/.", "zvbestanden/12/..", "..",
                                  "", "zvshare/..", nul}) {
        EXPECT_FALSE(folders.GetFullLocalPath(p)) << p;
        EXPECT_FALSE(folders.deriveLocalTarget(p, "12")) << p;
    }
    // Whatever else the text holds, only its last component is used, inside the folders.
    EXPECT_EQ(folders.GetFullLocalPath("../../../etc/passwd"), fm() + "passwd");
}

TEST_F(LocalFoldersTest, DescriptionsInFileNamesCannotLeaveTheFolder) {
    struct Case {
        std::string description, expected;
    } cases[] = {
        {"Offer", "Offer (345).docx"},
        {"../../.bashrc", "_._.._.bashrc (345).docx"},
        {"a/b", "a_b (345).docx"},
        {".hidden", "_hidden (345).docx"},
        {"..", "_. (345).docx"},
        {std::string("tab\there\nnul") + '\0', "tab_here_nul_ (345).docx"},
    };
    for (const auto& c : cases) {
        const auto p = LocalFolders::applyDisplayName(fm() + "345.docx", "345", c.description);
        EXPECT_EQ(p, fm() + c.expected) << c.description;
    }
    // No description, or no file id: the plain name.
    EXPECT_EQ(LocalFolders::applyDisplayName(fm() + "345.docx", "345", std::nullopt),
              fm() + "345.docx");
    EXPECT_EQ(LocalFolders::applyDisplayName(fm() + "345.docx", "", "Offer"), fm() + "345.docx");
    // A long description is shortened so that the name still fits the file system (255 bytes),
    // without cutting a character in two.
    const auto longName = LocalFolders::lastPathComponent(
        LocalFolders::applyDisplayName(fm() + "345.docx", "345", std::string(300, 'x') + "é"));
    EXPECT_LE(longName.size(), 255u);
    EXPECT_TRUE(longName.ends_with(" (345).docx"));
    const auto accented = LocalFolders::lastPathComponent(
        LocalFolders::applyDisplayName(fm() + "345.docx", "345", std::string(243, 'x') + "éééé"));
    EXPECT_LE(accented.size(), 255u);
    EXPECT_EQ(accented.find("\xC3 ("), std::string::npos);
}

// A file id that appears many times in the name cannot take the description everywhere: the
// name stays within the file system's 255 bytes and keeps the extension and the file id.
TEST_F(LocalFoldersTest, DisplayNamesStayWithinTheFileSystemsLimit) {
    struct Case {
        std::string path, fileId, description, expected;
    };
    const std::string ones(64, '1');
    const Case cases[] = {
        {"/r/fm/1." + ones, "1", "Offer", "/r/fm/Offer (1)." + ones},
        {"/r/fm/7" + std::string(200, '7') + ".docx", "7", "Plan", "/r/fm/Plan (7).docx"},
        {"/r/fm/345.docx", "345", "Offer", "/r/fm/Offer (345).docx"},
    };
    for (const auto& c : cases) {
        const auto p = LocalFolders::applyDisplayName(c.path, c.fileId, c.description);
        EXPECT_EQ(p, c.expected);
        EXPECT_LE(LocalFolders::lastPathComponent(p).size(), 255u) << p;
    }
}

TEST_F(LocalFoldersTest, ExportNamesAreOneFileName) {
    EXPECT_EQ(LocalFolders::exportFileName("Offer", "docx"), "Offer.docx");
    // Without an extension the dot is left out too.
    EXPECT_EQ(LocalFolders::exportFileName("Offer", ""), "Offer");
    EXPECT_EQ(LocalFolders::exportFileName("../../.profile", ""), "_._.._.profile");
    // The extension is cleaned like the name, since a slash in it would also lead into another
    // folder.
    EXPECT_EQ(LocalFolders::exportFileName("x", "d/ocx"), "x.d_ocx");
    // An empty name is refused; otherwise the result would be the hidden file ".docx".
    EXPECT_FALSE(LocalFolders::exportFileName("", "docx"));
}

TEST_F(LocalFoldersTest, ViewOnlyTypes) {
    for (const char* e : {"pdf", "jpg", "msg", ""})
        EXPECT_TRUE(LocalFolders::isViewOnlyType(e)) << e;
    for (const char* e : {"docx", "xlsx", "txt"})
        EXPECT_FALSE(LocalFolders::isViewOnlyType(e)) << e;
}

}  // namespace
}  // namespace zv

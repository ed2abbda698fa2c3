#include "tests/support/FakeDesktop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include "core/session/Utils.h"
#include "core/util/Files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace zv {
namespace {

namespace fs = std::filesystem;

// Sets the immutable attribute; false where the file system or the user's rights do not allow it.
bool makeImmutable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags |= FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

TEST(RenameByAddingPrefix, MovesWithinTheFolderAndAnswersTheNewPath) {
    TempDir temp;
    const std::string file = temp.write("docs/offer.v2.docx", "x");
    const std::string renamed = renameByAddingPrefix(file, "READONLY - ");
    EXPECT_EQ(renamed, temp / "docs/READONLY - offer.v2.docx");
    EXPECT_TRUE(fs::exists(renamed));
    EXPECT_FALSE(fs::exists(file));

    EXPECT_EQ(renameByAddingPrefix(temp.write("docs/notes", "x"), "P "), temp / "docs/P notes");

    LogCapture log;
    // The source is missing, so nothing is renamed, yet the prefixed path still comes back; the
    // failure shows in the log alone.
    EXPECT_EQ(renameByAddingPrefix(temp / "docs/missing.pdf", "P "), temp / "docs/P missing.pdf");
    EXPECT_TRUE(log.contains("renameByAddingPrefix exception"));
}

TEST(Delfile, RemovesProtectedFilesAndReportsFailures) {
    TempDir temp;
    LogCapture log;
    const std::string readOnly = temp.write("a/read-only.txt", "x");
    fs::permissions(readOnly, fs::perms::owner_read);
    delfile(readOnly);
    EXPECT_FALSE(fs::exists(readOnly));

    const std::string immutable = temp.write("a/immutable.txt", "x");
    // Linux refuses to unlink an immutable file, so delfile has to clear the attribute first.
    // Where the attribute can't be set, this part is skipped.
    if (makeImmutable(immutable)) {
        delfile(immutable);
        EXPECT_FALSE(fs::exists(immutable));
    }

    // A file that is already gone is no failure, so the log must still be empty afterwards.
    delfile(temp / "a/missing.txt");
    EXPECT_TRUE(log.lines.empty());

    temp.write("full/inner.txt", "x");
    delfile(temp / "full");  // a folder goes only when it is empty
    EXPECT_TRUE(fs::exists(temp / "full/inner.txt"));
    EXPECT_TRUE(log.contains("can't delete file: " + (temp / "full")));
}

TEST(CreateFolderIfNotExists, CreatesMissingParents) {
    TempDir temp;
    EXPECT_TRUE(createFolderIfNotExists(temp / "a/b/c"));
    EXPECT_TRUE(fs::is_directory(temp / "a/b/c"));
    EXPECT_TRUE(createFolderIfNotExists(temp / "a/b/c"));
    EXPECT_TRUE(createFolderIfNotExists(temp.write("file", "x")));  // something exists there
    // A plain file can't be a parent folder, so creation fails here.
    EXPECT_FALSE(createFolderIfNotExists(temp / "file/sub"));
}

TEST(ResolveInsideFolder, AcceptsOnlyEntriesBelowTheFolder) {
    TempDir temp;
    const std::string root = temp / "root";
    fs::create_directories(temp / "root/fm");
    fs::create_directories(temp / "outside");
    fs::create_directory_symlink(temp / "outside", temp / "root/escape");
    fs::create_symlink(temp / "outside/x", temp / "root/fm/link-to-outside");

    EXPECT_EQ(resolveInsideFolder(root + "/fm/a.docx", root), fs::path(root) / "fm/a.docx");
    EXPECT_EQ(resolveInsideFolder(root + "/fm/../a.docx", root), fs::path(root) / "a.docx");
    // The folder "new" need not exist, and the trailing slash on the root makes no difference.
    EXPECT_EQ(resolveInsideFolder(root + "/new/a.docx", root + "/"), fs::path(root) / "new/a.docx");
    // A link as the last component names the link itself, which is inside.
    EXPECT_EQ(resolveInsideFolder(root + "/fm/link-to-outside", root),
              fs::path(root) / "fm/link-to-outside");

    // Refused are the root itself in four spellings, a climb out through "..", a path through the
    // escape link, a sibling that merely shares the root's leading characters, a relative path,
    // the empty path and an absolute path elsewhere.
    for (const std::string& path : std::vector<std::string>{
             root, root + "/", root + "/.", root + "/fm/..", root + "/../outside/x",
             root + "/escape/x", root + "x/a.docx", "fm/a.docx", "", temp / "outside/x"}) {
        EXPECT_EQ(resolveInsideFolder(path, root), std::nullopt) << path;
    }
    EXPECT_EQ(resolveInsideFolder(root + "/fm/a.docx", ""), std::nullopt);
}

TEST(OpenFile, HandsThePathToTheDesktopAndLogsARefusal) {
    FakeDesktop desktop;
    LogCapture log;
    openFile(desktop, "/tmp/a.docx");
    desktop.openResult = false;
    openFile(desktop, "/tmp/b.docx");
    EXPECT_EQ(desktop.openedFiles, (std::vector<std::string>{"/tmp/a.docx", "/tmp/b.docx"}));
    EXPECT_EQ(log.lines, std::vector<std::string>{"[zv] can't open file: /tmp/b.docx"});
}

}  // namespace
}  // namespace zv

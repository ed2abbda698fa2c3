// The client's log file on real files: private to the user, rotated at its size with a fixed
// number of old files, and the recent failures kept for the debug information.
#include "core/util/Log.h"
#include "platform/linux/LogFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zv {
namespace {

namespace fs = std::filesystem;

class LogFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("zv-logfile-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir;
};

TEST_F(LogFileTest, MakesItsFolderAndKeepsTheFileToTheUser) {
    const fs::path path = dir / "state" / "zorvane" / "zorvane.log";
    LogFile file(path.string(), 1 << 20, 3);
    ASSERT_EQ(file.openError(), "");
    file.write("[zv] hello");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = read(path);
    EXPECT_NE(text.find("Z [zv] hello\n"), std::string::npos) << text;
}

TEST_F(LogFileTest, RotatesAtItsSizeAndKeepsOnlyTheOldFilesAsked) {
    const fs::path path = dir / "zorvane.log";
    {
        LogFile file(path.string(), 4096, 2);
        const std::string line(100, 'x');
        for (int i = 0; i < 200; ++i) file.write("[zv] " + std::to_string(i) + " " + line);
        file.write("[zv] the last line");
    }
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::exists(path.string() + ".1"));
    EXPECT_TRUE(fs::exists(path.string() + ".2"));
    EXPECT_FALSE(fs::exists(path.string() + ".3"));
    for (const auto& p : {path, fs::path(path.string() + ".1"), fs::path(path.string() + ".2")})
        EXPECT_LE(fs::file_size(p), 4096u) << p;
    EXPECT_NE(read(path).find("the last line"), std::string::npos);

    // Opened again, it goes on from the size it finds.
    LogFile again(path.string(), 4096, 2);
    again.write("[zv] after the restart");
    EXPECT_LE(fs::file_size(path), 4096u);
}

TEST_F(LogFileTest, KeepsTheRecentFailuresForTheDebugInformation) {
    LogFile file((dir / "zorvane.log").string(), 1 << 20, 1);
    file.write("[zv] tab loaded");
    file.write("[zv] openFile exception: no such file");
    for (std::size_t i = 0; i < LogFile::kRecentProblems + 5; ++i)
        file.write("[zv] upload failed " + std::to_string(i));
    const auto problems = file.recentProblems();
    ASSERT_EQ(problems.size(), LogFile::kRecentProblems);
    EXPECT_NE(problems.back().find("upload failed 24"), std::string::npos);
    EXPECT_NE(problems.front().find("upload failed 5"), std::string::npos);
    EXPECT_FALSE(LogFile::isProblem("[zv] tab loaded"));
}

TEST_F(LogFileTest, AFolderThatCannotBeWrittenLeavesTheLogWorking) {
    fs::create_directories(dir);
    const fs::path blocker = dir / "not-a-folder";
    std::ofstream(blocker) << "x";
    LogFile file((blocker / "zorvane.log").string(), 1 << 20, 1);
    EXPECT_NE(file.openError(), "");
    file.write("[zv] still fine");  // nothing written, nothing thrown
    EXPECT_EQ(file.recentProblems().size(), 0u);
}

}  // namespace
}  // namespace zv

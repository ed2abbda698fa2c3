// The update companion on a temporary installation with real files and processes: it switches
// PREFIX/current after the old client has ended, keeps a new version that reports its start,
// and rolls back (link, failed-version record, previous version started) when the new one ends
// at once or never reports.
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace zv {
namespace {

namespace fs = std::filesystem;

std::string companion() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / "zorvane-update").string();
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program to its end; answers its exit status, or -1.
int run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Waits for a file that a process the companion started (and does not wait for) writes.
bool waitForFile(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// An old process that has ended: its id is free, as when the client has quit.
pid_t endedProcess() {
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ);
    waitpid(pid, nullptr, 0);
    return pid;
}

class UpdateCompanion : public ::testing::Test {
  protected:
    UpdateCompanion() {
        fs::create_directories(prefix() / "versions");
        version("1.0.0", "exit 0");
        fs::create_directory_symlink("versions/1.0.0", prefix() / "current");
    }

    fs::path prefix() const { return temp.path() / "inst"; }

    // A version whose client records that it ran (and with which arguments) and then does
    // what `behaviour` says.
    void version(const std::string& v, const std::string& behaviour) {
        const fs::path bin = prefix() / "versions" / v / "bin";
        fs::create_directories(bin);
        const fs::path program = bin / "zorvane";
        // The record appears whole (renamed into place), so that a test waiting for it never
        // reads it half written.
        const std::string ran = (prefix() / ("ran-" + v)).string();
        std::ofstream(program) << "#!/bin/sh\necho \"$@\" > \"" << ran << ".tmp\" && mv \"" << ran
                               << ".tmp\" \"" << ran << "\"\n"
                               << behaviour << "\n";
        fs::permissions(program,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }

    std::string current() const { return fs::read_symlink(prefix() / "current").string(); }

    int update(const std::string& newVersion, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{companion()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back((prefix() / "current").string());
        args.push_back((prefix() / "versions" / newVersion).string());
        args.push_back(std::to_string(endedProcess()));
        args.insert(args.end(), {"--", "--settings", "/s.ini"});
        return run(args);
    }

    TempDir temp;
};

// The new client's report through the descriptor the companion hands it.
constexpr const char* kReports = "printf 'started\\n' >&\"$ZORVANE_READY_FD\"";

TEST_F(UpdateCompanion, ANewVersionThatStartsIsKeptWithThePreviousBesideIt) {
    version("2.0.0", kReports);
    version("0.9.0", "exit 0");  // older than the previous one: removed
    EXPECT_EQ(update("2.0.0"), 0);
    EXPECT_EQ(current(), "versions/2.0.0");
    EXPECT_EQ(readFile(prefix() / "ran-2.0.0"), "--settings /s.ini\n");
    EXPECT_TRUE(fs::exists(prefix() / "versions/1.0.0"));
    EXPECT_FALSE(fs::exists(prefix() / "versions/0.9.0"));
    EXPECT_FALSE(fs::exists(prefix() / "update-failed"));
    EXPECT_FALSE(fs::exists(prefix() / "ran-1.0.0"));
}

TEST_F(UpdateCompanion, SwitchesOnlyAfterTheOldClientHasEnded) {
    version("2.0.0", kReports);
    // The old client: a process that runs until the test closes its standard input.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    char* oldArgv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                       const_cast<char*>("read line"), nullptr};
    pid_t old = -1;
    ASSERT_EQ(posix_spawn(&old, oldArgv[0], &actions, nullptr, oldArgv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);

    // The companion, its log in a file, not waited for yet.
    const std::string logPath = (temp.path() / "companion.log").string();
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    const std::vector<std::string> args{companion(), (prefix() / "current").string(),
                                        (prefix() / "versions/2.0.0").string(),
                                        std::to_string(old)};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t updater = -1;
    ASSERT_EQ(posix_spawn(&updater, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (readFile(logPath).find("waiting for the client") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the companion never waited";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(current(), "versions/1.0.0") << "switched while the old client still ran";

    ::close(pipeFds[1]);  // the old client ends
    ASSERT_EQ(waitpid(old, nullptr, 0), old);
    int status = -1;
    ASSERT_EQ(waitpid(updater, &status, 0), updater);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(logPath);
    EXPECT_EQ(current(), "versions/2.0.0");
}

TEST_F(UpdateCompanion, ANewVersionThatDoesNotStartIsRolledBack) {
    struct Case {
        const char* what;
        std::string behaviour;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"it exits at once", "exit 3", {}},
        {"it ends without reporting", "printf 'almost\\n' >&\"$ZORVANE_READY_FD\"; exit 0", {}},
        {"it never reports", "exec sleep 60", {"--start-timeout", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(prefix() / "versions/2.0.0");
        fs::remove(prefix() / "ran-1.0.0");
        fs::remove(prefix() / "update-failed");
        version("2.0.0", c.behaviour);
        EXPECT_NE(update("2.0.0", c.options), 0);
        EXPECT_EQ(current(), "versions/1.0.0");
        EXPECT_EQ(readFile(prefix() / "update-failed"), "2.0.0\n");
        ASSERT_TRUE(waitForFile(prefix() / "ran-1.0.0")) << "the previous version is started again";
        EXPECT_EQ(readFile(prefix() / "ran-1.0.0"), "--settings /s.ini\n");
        EXPECT_TRUE(fs::exists(prefix() / "versions/1.0.0"));
    }
}

TEST_F(UpdateCompanion, RefusesWhatIsNoVersionOfTheInstallation) {
    const fs::path elsewhere = temp.path() / "elsewhere/2.0.0/bin";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "zorvane") << "#!/bin/sh\n";
    fs::permissions(elsewhere / "zorvane", fs::perms::owner_all);
    const std::vector<std::string> args{companion(), (prefix() / "current").string(),
                                        (temp.path() / "elsewhere/2.0.0").string(),
                                        std::to_string(endedProcess())};
    EXPECT_NE(run(args), 0);
    version("3.0.0", "exit 0");
    fs::remove(prefix() / "versions/3.0.0/bin/zorvane");
    EXPECT_NE(update("3.0.0"), 0) << "a version folder without its client";
    EXPECT_EQ(current(), "versions/1.0.0");
    EXPECT_NE(run({companion(), "only", "two"}), 0);
}

}  // namespace
}  // namespace zv

// The Linux in-use test against real processes and real lock files.
#include "platform/linux/LinuxInUse.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "core/platform/MainLoop.h"
#include "tests/support/TempDir.h"

namespace zv {
namespace {

// Just enough of a main loop: work posted from the worker is run by the test's thread.
class PostQueue final : public MainLoop {
  public:
    // Called from the worker thread. The lock is released before the notify so that the woken
    // thread doesn't run straight into a held mutex.
    void post(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            posted_.push_back(std::move(fn));
        }
        cv_.notify_all();
    }
    TimerId addTimer(double, bool, std::function<void()>) override { return 1; }
    void cancelTimer(TimerId) override {}
    void runUntil(Clock::time_point, const std::function<bool()>&) override {}
    Clock::time_point now() const override { return Clock::now(); }
    void quit() override {}

    // Runs posted work until one item has run; false after ten seconds without any.
    bool runOne() {
        // The predicate also covers work posted before the wait began. The item is taken out of
        // the queue and the lock released before it runs, because the mutex isn't recursive and
        // the work may itself call post.
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, std::chrono::seconds(10), [this] { return !posted_.empty(); })) {
            return false;
        }
        auto fn = std::move(posted_.front());
        posted_.pop_front();
        lock.unlock();
        fn();
        return true;
    }
    bool empty() {
        std::lock_guard lock(mutex_);
        return posted_.empty();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> posted_;
};

// A child process that, named `name`, optionally holds `path` open until it is released.
class Child {
  public:
    Child(const char* name, const std::string& path) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[1]);
            ::prctl(PR_SET_NAME, name, 0, 0, 0);
            const int held = path.empty() ? -1 : ::open(path.c_str(), O_RDWR);
            char c;
            while (::read(fds[0], &c, 1) > 0) {
            }
            if (held >= 0)
                ::close(held);
            ::_exit(0);
        }
        ::close(fds[0]);
        release_ = fds[1];
        // Wait until the child has opened the file and renamed itself.
        for (int i = 0; i < 200; ++i) {
            const auto comm = std::filesystem::path("/proc") / std::to_string(pid_) / "comm";
            std::ifstream in(comm);
            std::string n;
            std::getline(in, n);
            if (n == name && (path.empty() || holds(path)))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Child() { stop(); }
    void stop() {
        if (pid_ <= 0)
            return;
        ::close(release_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    bool holds(const std::string& path) const {
        const auto fd = std::filesystem::path("/proc") / std::to_string(pid_) / "fd";
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(fd, ec)) {
            if (std::filesystem::equivalent(e.path(), path, ec))
                return true;
        }
        return false;
    }
    pid_t pid_ = -1;
    int release_ = -1;
};

std::string hostName() {
    // The zeroed buffer and the size one short guarantee a terminator even if the name is cut off.
    char buf[HOST_NAME_MAX + 1] = {};
    ::gethostname(buf, sizeof buf - 1);
    return buf;
}

class LinuxInUseTest : public ::testing::Test {
  protected:
    std::string file(const std::string& name, const std::string& content = "x") {
        return temp.write(name, content);
    }
    // Asks through the seam and waits for the answer on the "main thread".
    std::optional<bool> ask(const std::string& path) {
        std::optional<bool> answer;
        inUse.isFileHeld(path, [&answer](bool held) { answer = held; });
        EXPECT_FALSE(answer) << "the answer never comes from inside the call";
        if (!loop.runOne())
            return std::nullopt;
        return answer;
    }

    // Order matters: inUse is built on loop, so loop must be declared before it and is destroyed
    // after it.
    TempDir temp;
    PostQueue loop;
    LinuxInUse inUse{loop};
};

// Many files in one question: each answer belongs to its own path, whatever their order, and a
// file named twice is answered twice.
TEST_F(LinuxInUseTest, ManyFilesAreAnsweredFromOneLookAtTheProcesses) {
    const auto a = file("a.docx"), b = file("b.xlsx"), c = file("c.odt");
    Child editor("editor", b);
    std::optional<std::vector<bool>> answer;
    inUse.areFilesHeld({a, b, temp.path().string() + "/missing.docx", c, b},
                       [&answer](std::vector<bool> held) { answer = held; });
    ASSERT_TRUE(loop.runOne());
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (std::vector<bool>{false, true, false, false, true}));
}

TEST_F(LinuxInUseTest, AFileOpenInAnotherProcessIsHeldUntilItIsClosed) {
    const auto doc = file("Offer (345).docx");
    const int own = ::open(doc.c_str(), O_RDONLY);  // this process's own descriptor does not count
    EXPECT_EQ(ask(doc), false);
    {
        Child editor("editor", doc);
        EXPECT_EQ(ask(doc), true);
        editor.stop();
        EXPECT_EQ(ask(doc), false);
    }
    ::close(own);
    // A path that doesn't exist is answered with false, not with an error or silence.
    EXPECT_EQ(ask(temp / "missing.docx"), false);
}

TEST_F(LinuxInUseTest, OfficeLockFilesCountOnlyForThisHostWithAnOfficeProcessAlive) {
    const auto doc = file("345.docx");
    const std::string lock = temp / ".~lock.345.docx#";
    struct Case {
        std::string host;
        bool officeAlive;
        bool held;
    } cases[] = {
        {hostName(), true, true},
        {hostName(), false, false},  // left behind by a suite that was killed
        {"another-machine", true, false},
    };
    for (const auto& c : cases) {
        {
            std::ofstream(lock) << ",Ann Smith,ann," + c.host +
                                       ",02.03.2026 09:30,file:///home/ann/.config/x;";
        }
        std::optional<Child> office;
        if (c.officeAlive)
            office.emplace("soffice.bin", "");
        EXPECT_EQ(inUse.officeProcessAlive(), c.officeAlive) << c.host;
        EXPECT_EQ(ask(doc), c.held) << c.host << " alive=" << c.officeAlive;
        EXPECT_TRUE(std::filesystem::exists(lock))
            << "another program's lock file is never deleted";
    }
}

TEST_F(LinuxInUseTest, OwnerFilesBesideTheDocumentCount) {
    const auto shortName = file("ab.docx");
    const auto longName = file("document.docx");
    // Asked before any owner file exists, to show that the later answers come from those files
    // alone.
    EXPECT_EQ(ask(shortName), false);
    // The two names show both forms: "ab.docx" keeps its whole name after "~$", while in
    // "document.docx" the "~$" takes the place of the first two letters.
    temp.write("~$ab.docx", "owner");
    temp.write("~$cument.docx", "owner");
    EXPECT_EQ(ask(shortName), true);
    EXPECT_EQ(ask(longName), true);
    EXPECT_TRUE(std::filesystem::exists(temp / "~$cument.docx"));
}

TEST(LinuxInUseLockFile, HostIsReadFromTheEnd) {
    EXPECT_EQ(LinuxInUse::lockFileHost(",Ann,ann,ws1,02.03.2026 09:30,file:///p;"), "ws1");
    EXPECT_EQ(LinuxInUse::lockFileHost("Ann Smith,ann,ws1,02.03.2026 09:30,file:///p;"), "ws1");
    EXPECT_EQ(LinuxInUse::lockFileHost("Smith\\, Ann,ann,ws1,02.03.2026 09:30,file:///p;\n"),
              "ws1");
    EXPECT_EQ(LinuxInUse::lockFileHost("garbage"), "");
    EXPECT_EQ(LinuxInUse::ownerFileNames("document.docx"),
              (std::vector<std::string>{"~$document.docx", "~$cument.docx"}));
}

}  // namespace
}  // namespace zv

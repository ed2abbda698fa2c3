// zorvane-update: the companion program that finishes a self-update. The client starts it with
// the installation's current link, the new version's folder and its own process id, then quits:
//
//   zorvane-update [--start-timeout SECONDS] PREFIX/current PREFIX/versions/NEW PID [-- ARGS...]
//
// It waits for that process to end, switches PREFIX/current to versions/NEW in one step (a new
// link renamed over the old one), and starts PREFIX/current/bin/zorvane with ARGS. The new client
// reports its start through the socket named by ZORVANE_READY_FD once its start window has
// loaded its first page. When it ends before that, or does not report within the timeout (60
// seconds), the link goes back to the previous version, the new client is stopped, the previous
// one is started, and the failed version is named in PREFIX/update-failed so that the next start
// does not try it again. After a good start every version folder but the new and the previous
// one is removed. Log lines ("[zv] ...") go to standard error, where the client's went.
#include "core/util/Log.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kUsageError = 2;
constexpr int kFailed = 1;
// How long the old client may take for its orderly shutdown (it checks in documents first).
constexpr auto kOldClientWait = std::chrono::minutes(15);
constexpr auto kStopWait = std::chrono::seconds(10);

int usage() {
    zv::logText(
        "zorvane-update: usage: zorvane-update [--start-timeout SECONDS] CURRENT_LINK "
        "NEW_VERSION_FOLDER PID [-- ARGS...]");
    return kUsageError;
}

struct Arguments {
    fs::path currentLink;
    fs::path newVersion;
    pid_t oldPid = 0;
    int startTimeoutSeconds = 60;
    std::vector<std::string> clientArguments;
};

bool parseNumber(const std::string& text, long& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parse(int argc, char** argv, Arguments& a) {
    std::vector<std::string> positional;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--start-timeout" && i + 1 < argc) {
            long seconds = 0;
            if (!parseNumber(argv[++i], seconds) || seconds < 1 || seconds > 3600)
                return false;
            a.startTimeoutSeconds = static_cast<int>(seconds);
            continue;
        }
        positional.push_back(arg);
    }
    for (; i < argc; ++i) a.clientArguments.emplace_back(argv[i]);
    if (positional.size() != 3)
        return false;
    long pid = 0;
    if (!parseNumber(positional[2], pid) || pid <= 1)
        return false;
    a.currentLink = positional[0];
    a.newVersion = positional[1];
    a.oldPid = static_cast<pid_t>(pid);
    return true;
}

// Waits until the process has ended, without being its parent: a pidfd when the kernel has
// them, else by asking every 100 ms.
bool waitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        if (errno == ESRCH)
            return true;
        while (::kill(pid, 0) == 0 || errno == EPERM) {
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        rc = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
    } while (rc < 0 && errno == EINTR);
    ::close(fd);
    return rc > 0;
}

// Points `link` at `target` (relative to the link's folder) in one step: a new link beside it
// renamed over it. The folder is synced so that the switch survives a crash.
bool switchLink(const fs::path& link, const fs::path& target) {
    const fs::path temporary = link.string() + ".switch-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) {
        zv::log("zorvane-update: cannot make the link {}: {}", temporary.string(),
                std::strerror(errno));
        return false;
    }
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        zv::log("zorvane-update: cannot switch {}: {}", link.string(), std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    const int dir = ::open(link.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

struct Started {
    pid_t pid = -1;
    int report = -1;  // our end of the start report socket, or -1
};

// Starts PREFIX/current/bin/zorvane with `arguments`; with `withReport`, the child gets the
// other end of a socket pair as ZORVANE_READY_FD.
Started startClient(const fs::path& currentLink, const std::vector<std::string>& arguments,
                    bool withReport) {
    Started s;
    const std::string program = (currentLink / "bin" / "zorvane").string();
    int pair[2] = {-1, -1};
    if (withReport && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        zv::log("zorvane-update: no socket for the start report: {}", std::strerror(errno));
        return s;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "ZORVANE_READY_FD=", 17) != 0)
            env.emplace_back(*e);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int childFd = 3;
    if (withReport) {
        // dup2 onto a known number clears close-on-exec for the child's copy.
        posix_spawn_file_actions_adddup2(&actions, pair[1], childFd);
        env.push_back("ZORVANE_READY_FD=" + std::to_string(childFd));
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (withReport)
        ::close(pair[1]);
    if (rc != 0) {
        zv::log("zorvane-update: cannot start {}: {}", program, std::strerror(rc));
        if (withReport)
            ::close(pair[0]);
        return s;
    }
    s.pid = pid;
    s.report = withReport ? pair[0] : -1;
    zv::log("zorvane-update: started {} (pid {})", program, pid);
    return s;
}

enum class StartOutcome { Started, Ended, TimedOut };

// Whether the client reported "started" before the deadline. Its end of the socket closing
// first (it ended, or closed it unreported) is a failed start.
StartOutcome waitForStartReport(int fd, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string got;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return StartOutcome::TimedOut;
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return StartOutcome::TimedOut;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return StartOutcome::Ended;
        got.append(buffer, static_cast<std::size_t>(n));
        if (got.find("started\n") != std::string::npos)
            return StartOutcome::Started;
        if (got.size() > 256)
            return StartOutcome::Ended;
    }
}

void stopClient(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + kStopWait;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD))
            return;
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Removes every version folder but the two kept; leftovers of interrupted unpacking as well.
void pruneVersions(const fs::path& versions, const std::string& keep1, const std::string& keep2) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(versions, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == keep1 || name == keep2)
            continue;
        fs::remove_all(entry.path(), ec);
        if (ec)
            zv::log("zorvane-update: cannot remove {}: {}", entry.path().string(), ec.message());
        else
            zv::log("zorvane-update: removed the old version {}", name);
    }
}

int run(const Arguments& a) {
    std::error_code ec;
    const fs::path prefix = fs::canonical(a.currentLink.parent_path(), ec);
    if (ec || !fs::is_symlink(fs::symlink_status(a.currentLink, ec))) {
        zv::log("zorvane-update: {} is not an installation's current link", a.currentLink.string());
        return kFailed;
    }
    const fs::path link = prefix / a.currentLink.filename();
    const fs::path versions = prefix / "versions";
    const fs::path previousTarget = fs::read_symlink(link, ec);
    if (ec) {
        zv::log("zorvane-update: cannot read {}", link.string());
        return kFailed;
    }
    const fs::path newVersion = fs::canonical(a.newVersion, ec);
    // Only a version folder of this installation is switched to.
    if (ec || newVersion.parent_path() != versions ||
        ::access((newVersion / "bin" / "zorvane").c_str(), X_OK) != 0) {
        zv::log("zorvane-update: {} is no version of the installation {}", a.newVersion.string(),
                prefix.string());
        return kFailed;
    }
    const std::string newName = newVersion.filename().string();
    const std::string previousName = previousTarget.filename().string();
    const fs::path newTarget = fs::path("versions") / newName;

    // One update at a time per installation.
    const int lock = ::open((prefix / ".update-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        zv::log("zorvane-update: cannot lock the installation {}", prefix.string());
        return kFailed;
    }

    zv::log("zorvane-update: waiting for the client (pid {}) to end", a.oldPid);
    if (!waitForExit(a.oldPid, kOldClientWait)) {
        zv::log("zorvane-update: the client did not end; the installation stays at {}",
                previousName);
        return kFailed;
    }

    if (!switchLink(link, newTarget))
        return kFailed;
    zv::log("zorvane-update: current is now {}", newTarget.string());

    Started started = startClient(link, a.clientArguments, true);
    const StartOutcome outcome =
        started.pid > 0
            ? waitForStartReport(started.report, std::chrono::seconds(a.startTimeoutSeconds))
            : StartOutcome::Ended;
    if (started.report >= 0)
        ::close(started.report);
    if (outcome == StartOutcome::Started) {
        zv::log("zorvane-update: version {} started; {} is kept as the previous version", newName,
                previousName);
        pruneVersions(versions, newName, previousName);
        return 0;
    }

    if (outcome == StartOutcome::TimedOut) {
        zv::log(
            "zorvane-update: version {} did not report its start within {}s; rolling back to {}",
            newName, a.startTimeoutSeconds, previousName);
    } else {
        zv::log("zorvane-update: version {} ended before it had started; rolling back to {}",
                newName, previousName);
    }
    stopClient(started.pid);
    {
        std::ofstream failed(prefix / "update-failed", std::ios::trunc);
        failed << newName << "\n";
    }
    if (!switchLink(link, previousTarget))
        return kFailed;
    zv::log("zorvane-update: current is {} again", previousTarget.string());
    startClient(link, a.clientArguments, false);
    return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        ::signal(SIGPIPE, SIG_IGN);
        Arguments a;
        if (!parse(argc, argv, a))
            return usage();
        return run(a);
    } catch (const std::exception& e) {
        zv::logException("zorvane-update", e.what());
        return kFailed;
    }
}

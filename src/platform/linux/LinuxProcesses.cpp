#include "platform/linux/LinuxProcesses.h"

#include "core/util/Log.h"

#include <glib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace zv {
namespace {

namespace fs = std::filesystem;

// posix_spawn's attributes and file actions, released on every path out.
struct SpawnSetup {
    SpawnSetup() {
        attrOk = posix_spawnattr_init(&attr) == 0;
        actionsOk = posix_spawn_file_actions_init(&actions) == 0;
    }
    ~SpawnSetup() {
        if (attrOk)
            posix_spawnattr_destroy(&attr);
        if (actionsOk)
            posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawnattr_t attr{};
    posix_spawn_file_actions_t actions{};
    bool attrOk = false;
    bool actionsOk = false;
};

// Prepares what the child starts with; answers the error number of the first step that failed.
int prepare(SpawnSetup& setup) {
    if (!setup.attrOk || !setup.actionsOk)
        return ENOMEM;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // The client's own signal mask and handlers (the GLib loop's, the web engine's) are not the
    // companion's business.
    if (int rc = posix_spawnattr_setsigmask(&setup.attr, &none))
        return rc;
    if (int rc = posix_spawnattr_setsigdefault(&setup.attr, &all))
        return rc;
    const short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID;
    if (int rc = posix_spawnattr_setflags(&setup.attr, flags))
        return rc;
    if (int rc = posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null",
                                                  O_RDONLY, 0)) {
        return rc;
    }
    // The client's sockets and files stay the client's: the companion outlives it.
    return posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
}

}  // namespace

std::string LinuxProcesses::applicationPath() const {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

std::string LinuxProcesses::companionProgram(const std::string& name) const {
    const std::string self = applicationPath();
    if (self.empty() || name.empty() || name.find('/') != std::string::npos)
        return {};
    const fs::path candidate = fs::path(self).parent_path() / name;
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec))
        return {};
    if (access(candidate.c_str(), X_OK) != 0)
        return {};
    return candidate.string();
}

bool LinuxProcesses::startDetached(const std::string& program,
                                   const std::vector<std::string>& arguments) {
    if (program.empty()) {
        log("startDetached: no program given");
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    int rc = prepare(setup);
    pid_t pid = 0;
    if (rc == 0)
        rc = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    if (rc != 0) {
        log("startDetached {} failed: {}", program, std::strerror(rc));
        return false;
    }
    // The exit status is collected by the main loop; the companion's outcome is its own.
    g_child_watch_add(
        pid, +[](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
    return true;
}

}  // namespace zv

#pragma once
// Starting the companion programs on Linux: posix_spawn, never a shell. The companion programs
// are installed in the same folder as the client's own program.
#include "core/platform/Processes.h"

namespace zv {

class LinuxProcesses final : public Processes {
  public:
    std::string applicationPath() const override;
    std::string companionProgram(const std::string& name) const override;
    // The program gets this process's environment, standard output and standard error (so
    // that its log lines land where the client's do), standard input from /dev/null, no other
    // open file, a session of its own and the default signal dispositions. The GLib main loop
    // collects its exit status, so no zombie is left while the client still runs.
    bool startDetached(const std::string& program,
                       const std::vector<std::string>& arguments) override;
};

}  // namespace zv

#pragma once
// Starting other programs: the companion programs that the client hands work to when it is
// told to go away (a forced log-off) or to replace itself (an update). Real: posix_spawn
// (src/platform/linux/LinuxProcesses.h). Tests: tests/support/FakeProcesses.h.
#include <string>
#include <vector>

namespace zv {

class Processes {
  public:
    virtual ~Processes() = default;

    // The running client's own program file: what the companion programs are told the
    // application is.
    virtual std::string applicationPath() const = 0;

    // The companion program `name` installed beside the client's program, or "" when there is
    // no such program there.
    virtual std::string companionProgram(const std::string& name) const = 0;

    // Starts `program` with `arguments` (passed as they are, never through a shell) and does not
    // wait for it; it goes on after the client has ended. Answers false when it could not be
    // started; the reason is logged.
    virtual bool startDetached(const std::string& program,
                               const std::vector<std::string>& arguments) = 0;
};

}  // namespace zv

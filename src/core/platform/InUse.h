#pragma once
// Whether a file is held open by another program (a desktop application still editing a
// document). Real: a scan of the processes' open files plus the office suites' lock files, on a
// worker thread. Tests: scripted answers (tests/support/FakeInUse.h).
#include <functional>
#include <string>
#include <vector>

namespace zv {

class InUse {
  public:
    virtual ~InUse() = default;
    // Tests the file off the main thread. `answer` is called exactly once, later, on the main
    // thread (never from inside this call), with true when another program holds the file.
    virtual void isFileHeld(const std::string& path, std::function<void(bool held)> answer) = 0;
    // The same for many files at once, in one look at the running programs: `answer` gets one
    // value per path, in the order of `paths`, exactly once, later, on the main thread.
    virtual void areFilesHeld(const std::vector<std::string>& paths,
                              std::function<void(std::vector<bool> held)> answer) = 0;
};

}  // namespace zv

#pragma once
// Whether another program holds a file, on Linux: some process other than this one has it open
// (a scan of /proc/*/fd comparing device and inode numbers; an ordinary user sees their own
// processes, which is what is needed), or an office suite's lock file beside it names this
// machine. The scan runs on a worker thread; the answer is posted to the main loop.
//
// Lock files are only read, never removed: they belong to the program that wrote them.
//  - ".~lock.NAME#" holds "FULL NAME,user,host,date,profile;". A suite that was killed leaves it
//    behind, so it counts only when its host is this machine and an office process is alive.
//  - "~$NAME" (for longer names the first two characters of NAME are dropped) holds no host; it
//    counts when it lies on a local file system, which is this machine's own.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/InUse.h"

namespace zv {

class MainLoop;

class LinuxInUse final : public InUse {
  public:
    // `procRoot` is the proc file system's mount point (tests may point elsewhere).
    explicit LinuxInUse(MainLoop& loop, std::string procRoot = "/proc");
    ~LinuxInUse() override;
    LinuxInUse(const LinuxInUse&) = delete;
    LinuxInUse& operator=(const LinuxInUse&) = delete;

    void isFileHeld(const std::string& path, std::function<void(bool held)> answer) override;
    void areFilesHeld(const std::vector<std::string>& paths,
                      std::function<void(std::vector<bool> held)> answer) override;

    // The tests themselves, synchronous (the worker runs them).
    bool heldByAnotherProcess(const std::string& path) const;
    // One walk of the processes' open files for all the paths: whether each is open elsewhere.
    std::vector<bool> heldByOtherProcesses(const std::vector<std::string>& paths) const;
    bool heldByOfficeLockFile(const std::string& path) const;
    bool officeProcessAlive() const;

    // The host field of a ".~lock." file's content, or "" when the content has none.
    static std::string lockFileHost(const std::string& content);
    // The owner-file names an office suite may use for the file name.
    static std::vector<std::string> ownerFileNames(const std::string& name);

  private:
    struct Job {
        std::vector<std::string> paths;
        std::function<void(std::vector<bool>)> answer;
    };
    void work();

    MainLoop& loop_;
    const std::string procRoot_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace zv

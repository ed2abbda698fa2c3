#pragma once
// Keeps a second client off the local root this one works in (its documents, backups and
// registry): an advisory lock on a file inside it, held for as long as the process runs and
// dropped by the system when it ends, however it ends.
#include <string>

namespace zv {

class LocalRootLock {
  public:
    // Creates the local root when it is missing and tries to lock it; ok() tells the outcome.
    explicit LocalRootLock(const std::string& localRoot);
    ~LocalRootLock();
    LocalRootLock(const LocalRootLock&) = delete;
    LocalRootLock& operator=(const LocalRootLock&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Why the lock was not taken (another client holds it, or the folder cannot be made).
    const std::string& error() const { return error_; }

    static constexpr const char* kLockFileName = ".zorvane.lock";

  private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace zv

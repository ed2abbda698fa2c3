#include "platform/linux/LocalRootLock.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zv {

LocalRootLock::LocalRootLock(const std::string& localRoot) {
    std::error_code ec;
    std::filesystem::create_directories(localRoot, ec);
    if (ec) {
        error_ = "cannot create the local folder " + localRoot + ": " + ec.message();
        return;
    }
    const std::string path = localRoot + "/" + kLockFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        error_ = e == EWOULDBLOCK ? "another Zorvane client works on the local folder " + localRoot
                                  : "cannot lock " + path + ": " + std::strerror(e);
        return;
    }
    fd_ = fd;
}

LocalRootLock::~LocalRootLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace zv

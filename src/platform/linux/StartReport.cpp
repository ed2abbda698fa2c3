#include "platform/linux/StartReport.h"

#include "core/util/Log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace zv {

StartReport::StartReport() {
    const char* text = std::getenv(kReadyFdVariable);
    if (!text)
        return;
    const std::string value = text;
    ::unsetenv(kReadyFdVariable);
    int fd = -1;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), fd);
    if (ec != std::errc() || end != value.data() + value.size() || fd <= STDERR_FILENO ||
        ::fcntl(fd, F_GETFD) < 0) {
        log("update: {} does not name an open descriptor", kReadyFdVariable);
        return;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    fd_ = fd;
}

StartReport::~StartReport() {
    if (fd_ >= 0)
        ::close(fd_);
}

void StartReport::reportStarted() {
    if (fd_ < 0)
        return;
    const std::size_t size = std::strlen(kStartedWord);
    ssize_t n;
    do {
        // A socket, so that a companion gone meanwhile gives an error, not SIGPIPE.
        n = ::send(fd_, kStartedWord, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(size))
        log("update: the start could not be reported");
    else
        log("update: reported the start to the update companion");
    ::close(fd_);
    fd_ = -1;
}

}  // namespace zv

#include "platform/linux/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace zv {

LogFile::LogFile(std::string path, std::uint64_t maxBytes, int keptFiles)
    : path_(std::move(path)),
      maxBytes_(std::max<std::uint64_t>(maxBytes, 4096)),
      keptFiles_(std::max(keptFiles, 1)) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    open();
}

LogFile::~LogFile() {
    if (file_)
        std::fclose(file_);
}

bool LogFile::open() {
    // The log holds the user's document names and screens: it is the user's alone.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        openError_ = std::strerror(errno);
        return false;
    }
    struct stat st {};
    size_ = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    file_ = ::fdopen(fd, "a");
    if (!file_) {
        openError_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    openError_.clear();
    return true;
}

void LogFile::rotate() {
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    const auto name = [this](int n) { return n == 0 ? path_ : path_ + "." + std::to_string(n); };
    std::filesystem::remove(name(keptFiles_), ec);
    for (int n = keptFiles_ - 1; n >= 0; --n) {
        if (std::filesystem::exists(name(n), ec))
            std::filesystem::rename(name(n), name(n + 1), ec);
    }
    open();
}

bool LogFile::isProblem(const std::string& line) {
    std::string lower(line);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* word : {"exception", "error", "fail", "refused", "cannot", "can't"}) {
        if (lower.find(word) != std::string::npos)
            return true;
    }
    return false;
}

void LogFile::write(const std::string& line) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ ", &utc);
    const std::string entry = stamp + line + "\n";

    std::lock_guard lock(mutex_);
    if (isProblem(line)) {
        problems_.push_back(stamp + line);
        while (problems_.size() > kRecentProblems) problems_.pop_front();
    }
    if (!file_)
        return;
    if (size_ + entry.size() > maxBytes_ && size_ > 0)
        rotate();
    if (!file_)
        return;
    if (std::fwrite(entry.data(), 1, entry.size(), file_) == entry.size())
        size_ += entry.size();
    std::fflush(file_);
}

std::vector<std::string> LogFile::recentProblems() const {
    std::lock_guard lock(mutex_);
    return {problems_.begin(), problems_.end()};
}

}  // namespace zv

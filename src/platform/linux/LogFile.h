#pragma once
// The client's own log file, for a user reporting a problem: the lines the log already masked,
// each with its time, in a file only the user can read. The file is rotated when it grows past
// a size (NAME.1 the previous one, up to a number of old files), so it never fills the disk.
// The last lines that tell of a failure are kept in memory for the debug information.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace zv {

class LogFile {
  public:
    // Opens (and creates with its folder) the file at `path` for appending. Nothing is written
    // when it cannot be opened; the reason is in openError().
    LogFile(std::string path, std::uint64_t maxBytes, int keptFiles);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Appends one line with its UTC time. Safe from any thread.
    void write(const std::string& line);

    const std::string& path() const { return path_; }
    const std::string& openError() const { return openError_; }
    // The most recent lines that report an error, a failure or a refusal, oldest first.
    std::vector<std::string> recentProblems() const;

    // Whether a log line tells of something that went wrong.
    static bool isProblem(const std::string& line);

    static constexpr std::size_t kRecentProblems = 20;

  private:
    bool open();
    void rotate();

    std::string path_;
    std::uint64_t maxBytes_;
    int keptFiles_;
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::string openError_;
    mutable std::mutex mutex_;
    std::deque<std::string> problems_;
};

}  // namespace zv

#pragma once
// How a client started by the update companion tells it that it came up: the companion hands
// over one end of a socket pair as ZORVANE_READY_FD; the client writes "started" to it once its
// start window has loaded its first page. A client that ends before (or never gets there)
// leaves the socket silent, and the companion rolls the update back.
#include <string>

namespace zv {

inline constexpr const char* kReadyFdVariable = "ZORVANE_READY_FD";
inline constexpr const char* kStartedWord = "started\n";

class StartReport {
  public:
    // Takes the descriptor named by ZORVANE_READY_FD, if any, out of the environment, so that
    // no program the client starts inherits it.
    StartReport();
    ~StartReport();
    StartReport(const StartReport&) = delete;
    StartReport& operator=(const StartReport&) = delete;

    bool expected() const { return fd_ >= 0; }
    // Writes the report once and closes the descriptor; later calls do nothing.
    void reportStarted();

  private:
    int fd_ = -1;
};

}  // namespace zv

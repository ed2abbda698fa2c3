#pragma once
// The requests the service received, as they came over the wire (credentials included): the
// window through which tests check what a client sent. It is held in memory only, so that the
// credentials in it never reach the disk, and it keeps the newest entries when it grows large.
#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

namespace zvs {

class RequestLog {
  public:
    explicit RequestLog(size_t capacity = 50000) : capacity_(capacity) {}

    int64_t add(nlohmann::json entry);
    void replace(int64_t id, nlohmann::json entry);
    nlohmann::json list(int64_t afterId);
    void clear();

  private:
    std::mutex mutex_;
    std::deque<nlohmann::json> entries_;
    int64_t nextId_ = 1;
    size_t capacity_;
};

}  // namespace zvs

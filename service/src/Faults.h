#pragma once
// Misbehaviour on request: the admin API arms a fault for an endpoint, and the next `count`
// calls of that endpoint are refused, stalled, cut short or answered with HTTP 500.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
}

namespace zvs {

enum class FaultMode { Refuse, Stall, Cut, Http500 };

struct Fault {
    std::string endpoint;  // an endpoint name ("download", "main-timer-fast", ...) or a path
    FaultMode mode = FaultMode::Refuse;
    int count = 1;
    double seconds = 0;  // stall
    uint64_t bytes = 0;  // cut: how much of the body is sent
};

class Faults {
  public:
    // Parses an admin request body; nullopt with `error` set when it is not a valid fault.
    static std::optional<Fault> parse(const nlohmann::json& body, std::string& error);

    void arm(const Fault& fault);
    // Consumes one call of the first armed fault that matches the endpoint name or the path.
    std::optional<Fault> take(const std::string& endpoint, const std::string& path);
    void clear();
    nlohmann::json describe();

    // Waits `seconds`, or less when the service stops meanwhile.
    void stall(double seconds);
    void stopStalls();
    void allowStalls();

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Fault> armed_;
    bool stopping_ = false;
};

// Closes the connection that carries `req` without an answer: the peer sees the connection end
// before any response byte.
void dropConnection(const httplib::Request& req);

// Whether the client at the other end of `req`'s connection is still there (it has not closed
// its end).
bool peerConnected(const httplib::Request& req);

// Ends every accepted connection of the local port, so that a stopping server does not wait for
// idle keep-alive connections to time out.
void dropConnectionsTo(int localPort);

}  // namespace zvs

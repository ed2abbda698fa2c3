#include "Faults.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>

namespace zvs {
using nlohmann::json;

namespace {

// Uses the same words that parse accepts, so describe lists a mode as it was requested.
const char* modeName(FaultMode m) {
    switch (m) {
        case FaultMode::Refuse:
            return "refuse";
        case FaultMode::Stall:
            return "stall";
        case FaultMode::Cut:
            return "cut";
        case FaultMode::Http500:
            return "http500";
    }
    return "";
}

// The address and port of one end of a socket, as text and number.
bool endpointOf(int fd, bool peer, std::string& addr, int& port) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    auto* sa = reinterpret_cast<sockaddr*>(&ss);
    // This also filters descriptors: the call fails for files and pipes, and getpeername fails for
    // a listening socket, which has no peer.
    if ((peer ? getpeername(fd, sa, &len) : getsockname(fd, sa, &len)) != 0)
        return false;
    char buf[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
        inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
        port = ntohs(in->sin_port);
    } else if (ss.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
        inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
        port = ntohs(in6->sin6_port);
    } else {
        return false;
    }
    addr = buf;
    return true;
}

}  // namespace

std::optional<Fault> Faults::parse(const json& body, std::string& error) {
    if (!body.is_object()) {
        error = "a JSON object is expected";
        return std::nullopt;
    }
    Fault f;
    if (!body.contains("endpoint") || !body["endpoint"].is_string() ||
        body["endpoint"].get<std::string>().empty()) {
        error = "\"endpoint\" is required";
        return std::nullopt;
    }
    f.endpoint = body["endpoint"].get<std::string>();
    const std::string mode = body.value("mode", "");
    if (mode == "refuse")
        f.mode = FaultMode::Refuse;
    else if (mode == "stall")
        f.mode = FaultMode::Stall;
    else if (mode == "cut")
        f.mode = FaultMode::Cut;
    else if (mode == "http500")
        f.mode = FaultMode::Http500;
    else {
        error = "\"mode\" must be refuse, stall, cut or http500";
        return std::nullopt;
    }
    // A missing or non-numeric member takes the fallback, so "count": "3" arms a single call.
    auto number = [&body](const char* key, double fallback) {
        return body.contains(key) && body[key].is_number() ? body[key].get<double>() : fallback;
    };
    f.count = static_cast<int>(number("count", 1));
    f.seconds = number("seconds", 0);
    const double bytes = number("bytes", 0);
    // Negative values become 0 before the cast, because converting a negative double to an
    // unsigned type is undefined.
    f.bytes = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
    // The count is tested after truncation: 0.5 has become 0 and is refused, 2.9 counts as 2.
    if (f.count < 1 || f.seconds < 0 || f.seconds > 3600) {
        error = "\"count\" must be at least 1 and \"seconds\" between 0 and 3600";
        return std::nullopt;
    }
    return f;
}

void Faults::arm(const Fault& fault) {
    std::lock_guard lock(mutex_);
    armed_.push_back(fault);
}

std::optional<Fault> Faults::take(const std::string& endpoint, const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = armed_.begin(); it != armed_.end(); ++it) {
        if (it->endpoint != endpoint && it->endpoint != path)
            continue;
        // Copied before the erase, which invalidates the iterator. With a count of 2, the first
        // call leaves 1 in the list and the second removes the entry.
        Fault f = *it;
        if (--it->count <= 0)
            armed_.erase(it);
        return f;
    }
    return std::nullopt;
}

void Faults::clear() {
    std::lock_guard lock(mutex_);
    armed_.clear();
}

json Faults::describe() {
    std::lock_guard lock(mutex_);
    json out = json::array();
    for (const auto& f : armed_) {
        out.push_back({{"endpoint", f.endpoint},
                       {"mode", modeName(f.mode)},
                       {"count", f.count},
                       {"seconds", f.seconds},
                       {"bytes", f.bytes}});
    }
    return out;
}

void Faults::stall(double seconds) {
    std::unique_lock lock(mutex_);
    // The wait releases the mutex, so other threads can arm and take faults meanwhile. The
    // predicate ignores spurious wake-ups and ends the wait at once if the flag is already set.
    wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
}

void Faults::stopStalls() {
    {
        // Setting the flag under the mutex keeps a thread that has just tested it from missing the
        // notification.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

void Faults::allowStalls() {
    std::lock_guard lock(mutex_);
    stopping_ = false;
}

namespace {

// Shuts down the first (or every) connected socket of this process whose end points satisfy
// `matches`. The HTTP library does not hand its sockets to handlers, so they are found among the
// process's descriptors; shutting down instead of closing leaves each descriptor to the library,
// which closes it when its next read or write fails.
// Calls `visit(fd, peer, peerPort, localPort)` for every connected socket of this process until
// it answers true.
template <typename Visit>
void forEachSocket(Visit visit) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd == dirfd(dir))
            continue;
        std::string peer, local;
        int peerPort = -1, localPort = -1;
        if (!endpointOf(static_cast<int>(fd), true, peer, peerPort) ||
            !endpointOf(static_cast<int>(fd), false, local, localPort)) {
            continue;
        }
        if (visit(static_cast<int>(fd), peer, peerPort, localPort))
            break;
    }
    closedir(dir);
}

template <typename Matches>
void shutdownSockets(Matches matches, bool all) {
    forEachSocket([&](int fd, const std::string& peer, int peerPort, int localPort) {
        if (!matches(peer, peerPort, localPort))
            return false;
        ::shutdown(fd, SHUT_RDWR);
        return !all;
    });
}

}  // namespace

void dropConnection(const httplib::Request& req) {
    // The peer's and the local end point together identify a TCP connection.
    shutdownSockets(
        [&req](const std::string& peer, int peerPort, int localPort) {
            return peerPort == req.remote_port && peer == req.remote_addr &&
                   localPort == req.local_port;
        },
        false);
}

bool peerConnected(const httplib::Request& req) {
    bool connected = true;
    forEachSocket([&](int fd, const std::string& peer, int peerPort, int localPort) {
        if (peerPort != req.remote_port || peer != req.remote_addr || localPort != req.local_port)
            return false;
        // A peer that has closed its end reads as the end of the stream; one that is still
        // waiting has nothing to read (its request was read whole).
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            connected = false;
        return true;
    });
    return connected;
}

void dropConnectionsTo(int port) {
    // The listening socket on the same port is not touched, since it has no peer and endpointOf
    // fails for it.
    shutdownSockets([port](const std::string&, int, int localPort) { return localPort == port; },
                    true);
}

}  // namespace zvs

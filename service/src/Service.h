#pragma once
// The reference service as a library: tests start it in-process on an ephemeral loopback port;
// the zorvane-service executable is a thin wrapper around it.
#include <cstddef>
#include <memory>
#include <string>

namespace zvs {

struct ServiceOptions {
    std::string dataDir;  // SQLite database, document bytes, admin-token, secrets
    std::string host = "127.0.0.1";
    int port = 0;  // 0 = pick a free port
    bool seedDemo = true;
    std::string autoLogin;  // login name, or "" for none
    std::string pagesDir;   // "" = the built-in ZV_SERVICE_PAGES_DIR
    // The request log and the record of refused requests keep this many newest entries each,
    // so that a service left running for days holds steady.
    size_t logLimit = 10000;
};

class Service {
  public:
    explicit Service(ServiceOptions options);
    ~Service();  // stops
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Binds, serves on background threads and returns the port. Throws std::runtime_error when
    // the data folder cannot be used or the address cannot be bound.
    int start();
    void stop();
    std::string baseUrl() const;             // "http://127.0.0.1:PORT"
    std::string clientSettingsText() const;  // the [zorvane] key file for a client
    std::string adminToken() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zvs

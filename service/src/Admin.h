#pragma once
// The admin API under "/admin/": the window of tests and operators on what the service
// received, and the switches that queue remote operations, arm faults and restore the seed.
// Only loopback peers that present the instance's admin token (header "X-Admin-Token", the
// content of DIR/admin-token) get an answer. JSON in and out:
//   POST /admin/operations        {"station", "operations": {NAME: VALUE}}: one batch for the
//                                 station's next fast heartbeat
//   GET  /admin/files             [{"file_id", "kind", "cid", "server_path", "desc", "ext"}]
//   GET  /admin/files/ID          the document with "versions" and "checked_out"
//   GET  /admin/files/ID/content  the bytes of ?version=N (default: the latest)
//   POST /admin/files/ID/checkout {"login", "user", "platform", "station"}, or null to release
//   GET  /admin/LIST[?after=ID]   what arrived, oldest first; LIST is activity, file-log,
//                                 snapshots, logouts, heartbeats, page-calls, requests,
//                                 uploads, refused-uploads, logins or checkout-resets
//   GET  /admin/imports/KEY       {"kind", "announced", "items", "closed", ...}
//   POST /admin/faults            {"endpoint", "mode", "count", "seconds", "bytes"};
//                                 GET lists the armed ones, DELETE disarms them all
//   POST /admin/version           {"version", "archive"}: the client version "ver-macdd"
//                                 announces; "archive" (a file of this machine) becomes the
//                                 update archive "mac_download.php" serves, signed
//   POST /admin/reset             restores the seed
#include <functional>

#include "Http.h"

namespace httplib {
struct Request;
}

namespace zvs {

class Files;

class Admin {
  public:
    Admin(Context& ctx, Files& files, std::function<void()> reset)
        : ctx_(ctx), files_(files), reset_(std::move(reset)) {}

    Reply handle(const httplib::Request& req);

  private:
    Reply files() const;
    Reply fileDetail(const std::string& id) const;
    Reply fileContent(const std::string& id, const httplib::Request& req) const;
    Reply setCheckout(const std::string& id, const httplib::Request& req);

    Context& ctx_;
    Files& files_;
    std::function<void()> reset_;
};

}  // namespace zvs

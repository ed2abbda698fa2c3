#pragma once
// The admin API under "/admin/": the window of tests and operators on what the service
// received, and the switches that queue remote operations, arm faults and restore the seed.
// Only loopback peers that present the instance's admin token get an answer.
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

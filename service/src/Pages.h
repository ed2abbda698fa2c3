#pragma once
// The web side of the service: the login page and its sign-in call, the screens and other pages
// of the zone, shared static files, the data and call reports of the pages, and the two small
// legacy endpoints (the form heartbeat and the geo-IP lookup).
#include <string>

#include "Http.h"

namespace httplib {
struct Request;
}

namespace zvs {

class RestApi;

class Pages {
  public:
    Pages(Context& ctx, RestApi& rest) : ctx_(ctx), rest_(rest) {}

    Reply loginPage() const;
    Reply loginConfig() const;
    Reply signIn(const httplib::Request& req);
    Reply screen(const httplib::Request& req) const;
    Reply zonePage(const std::string& path) const;    // PATH of "/ZorvT/PATH.php"
    Reply staticFile(const std::string& path) const;  // FILE of "/static/FILE"
    Reply cloudPage(const std::string& path) const;   // PATH of "/cloud/PATH"
    Reply pageData(const httplib::Request& req);
    Reply pageCall(const httplib::Request& req);
    Reply notFound() const;

    Reply legacyHeartbeat(const httplib::Request& req);
    Reply geoIp(const httplib::Request& req) const;

  private:
    Reply pageFile(const std::string& relative) const;

    Context& ctx_;
    RestApi& rest_;
};

std::string base64(const std::string& bytes);

}  // namespace zvs

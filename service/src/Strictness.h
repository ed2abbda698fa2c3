#pragma once
// What the service refuses before it looks at a REST call's meaning: the request must have the
// form the desktop client sends. A POST to "/api/app/ENDPOINT" carries the headers "Accept" =
// "application/json", "Content-Type" = "application/json", "Data-Type" = "json" and a
// "Content-Length" equal to the body's byte count; its body is a JSON object whose members are
// all texts, and it holds every member of the endpoint's own. (Missing credentials or identity
// hashes are left to the authentication, which refuses them as an unknown caller.)
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace httplib {
struct Request;
}

namespace zvs {

// Why the call is refused, or nothing when it has the client's form. `body` is the parsed body
// (discarded when it is not a JSON object).
std::optional<std::string> restFormFault(const std::string& endpoint, const httplib::Request& req,
                                         const nlohmann::json& body);

// The same for the three calls of the batched import ("contacts" or "events"): the headers and
// the required members; every member is a text except the batch itself (a JSON array).
std::optional<std::string> importFormFault(const std::string& kind, const std::string& phase,
                                           const httplib::Request& req, const nlohmann::json& body);

}  // namespace zvs

#pragma once
// The REST API under "/api/app/" and the batched import endpoints under "/api/": the request
// envelope check, the session parameter record, menus, check-outs, the activity and snapshot
// logs and both heartbeats.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Http.h"
#include "Store.h"

namespace httplib {
struct Request;
}

namespace zvs {

class Files;

// Reads one member of whatever carries the envelope (a JSON body or a query string).
using MemberReader = std::function<std::string(const char* name)>;

// Checks who is calling.
class Authenticator {
  public:
    explicit Authenticator(Context& ctx) : ctx_(ctx) {}

    // "api_key" and "api_secret" equal the instance's.
    bool credentialsMatch(const MemberReader& member) const;
    // The credentials and the user whose three REST hashes match "user_hash",
    // "company_user_hash" and "check_hash".
    std::optional<User> identify(const MemberReader& member) const;
    // The user with this werk whose legacy hash (md5(cid + word + werk)) is `legacyHash`.
    std::optional<User> legacyUser(const std::string& legacyHash, const std::string& werk) const;

  private:
    Context& ctx_;
};

class RestApi {
  public:
    RestApi(Context& ctx, Authenticator& auth, Files& files);

    // One "/api/app/NAME" call with a JSON body.
    Reply call(const std::string& endpoint, const httplib::Request& req);
    // One "/api/KIND/PHASE" call of the batched import.
    Reply import(const std::string& kind, const std::string& phase, const httplib::Request& req);

    // The session parameter record for the user, with links for this service's address.
    nlohmann::json sessionRecord(const User& user) const;

  private:
    // Records a refusal for the request's form; answers whether there was one.
    bool refusedForm(const httplib::Request& req, const std::optional<std::string>& why);
    Reply logFile(const User& user, const nlohmann::json& body);
    Reply fileCheckedOut(const User& user, const nlohmann::json& body);
    Reply fileDesc(const User& user, const nlohmann::json& body);
    Reply fastHeartbeat(const User& user, const nlohmann::json& body);

    Context& ctx_;
    Authenticator& auth_;
    Files& files_;
};

// The members every record of a caller carries in the admin lists.
nlohmann::json callerOf(const User& user);

}  // namespace zvs

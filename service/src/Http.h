#pragma once
// What the parts of the service share: the context they work in and the reply a handler
// produces. Handlers build a Reply; the service turns it into the HTTP answer, applying any
// fault that the admin API has set up for the endpoint.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
}

namespace zvs {

class Store;
class Faults;
class RequestLog;
struct InstanceSecrets;
struct User;

struct Context {
    Store& store;
    const InstanceSecrets& secrets;
    Faults& faults;
    RequestLog& requests;
    std::string baseUrl;    // "http://127.0.0.1:PORT", no trailing "/"
    std::string pagesDir;   // the HTML/JS pages
    std::string autoLogin;  // login the login page starts by itself, or ""
    bool seedDemo = true;
    std::string updateSigningKey;  // the seed that signs update archives (UpdateSigning.h)
    // The REST calls refused for their form (Strictness.h), newest last: {"path", "reason"}.
    RequestLog* refused = nullptr;
};

// An open file whose bytes a reply streams; closed when the last reply holding it is gone.
class OpenFile {
  public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }
    static std::shared_ptr<OpenFile> open(const std::string& path);

  private:
    int fd_;
};

struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    // When set, `fileLength` bytes of the file follow `body` in the answer, read as they are sent.
    std::shared_ptr<OpenFile> file;
    uint64_t fileLength = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    // Run when the service knows the answer did not reach the client (a fault cut it short or
    // turned it into an HTTP error, or the client gave up waiting): what handing it out took
    // is put back.
    std::function<void()> undelivered;

    static Reply json(const nlohmann::json& value, int httpStatus = 200);
    static Reply text(std::string text, int httpStatus = 200,
                      std::string contentType = "text/plain; charset=utf-8");
};

// The REST answer format: {"status":200,"data":...} or {"status":NNN,"data":null}, always
// with HTTP status 200.
Reply restOk(const nlohmann::json& data);
Reply restRefused(int status);

// JSON text of something a client sent; invalid UTF-8 is replaced instead of failing.
std::string dumpJson(const nlohmann::json& value);

// A member of a request body as text: strings as they are, numbers in decimal, anything else "".
std::string memberText(const nlohmann::json& body, const char* key);

// A query parameter of the request, or "".
std::string queryParam(const httplib::Request& req, const char* key);

// The request's JSON object body, or a discarded value when it is not one.
nlohmann::json jsonBody(const httplib::Request& req);

bool isLoopbackPeer(const httplib::Request& req);

// Percent-encodes everything but unreserved characters, for a query component.
std::string urlEncode(const std::string& text);

bool equalsIgnoreCase(const std::string& a, const std::string& b);

}  // namespace zvs

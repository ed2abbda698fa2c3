/*
 * Provides the helpers with which handlers read requests and build replies. Query and JSON readers
 * turn absent values into empty strings, so callers need only one test, and JSON replies are
 * written through dumpJson.
 */
#include "Http.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <cctype>

namespace zvs {
using nlohmann::json;

OpenFile::~OpenFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Returns null on failure. On success the shared object owns the descriptor and closes it with its
// last reference.
std::shared_ptr<OpenFile> OpenFile::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_shared<OpenFile>(fd);
}

Reply Reply::json(const nlohmann::json& value, int httpStatus) {
    Reply r;
    r.status = httpStatus;
    r.contentType = "application/json";
    r.body = dumpJson(value);
    return r;
}

Reply Reply::text(std::string text, int httpStatus, std::string contentType) {
    Reply r;
    r.status = httpStatus;
    r.contentType = std::move(contentType);
    r.body = std::move(text);
    return r;
}

Reply restOk(const json& data) {
    return Reply::json({{"status", 200}, {"data", data}});
}

// The status travels inside the JSON, as in {"data":null,"status":404}.
Reply restRefused(int status) {
    return Reply::json({{"status", status}, {"data", nullptr}});
}

std::string dumpJson(const json& value) {
    // Invalid UTF-8 is replaced instead of making dump throw; -1 gives one line without
    // indentation.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Clients may send ids as text or number: "17" and 17 both give "17". Null, booleans, arrays and
// objects count as absent.
std::string memberText(const json& body, const char* key) {
    if (!body.is_object())
        return "";
    const auto it = body.find(key);
    if (it == body.end())
        return "";
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer())
        return std::to_string(it->get<int64_t>());
    if (it->is_number())
        return it->dump();
    return "";
}

std::string queryParam(const httplib::Request& req, const char* key) {
    return req.has_param(key) ? req.get_param_value(key) : std::string();
}

json jsonBody(const httplib::Request& req) {
    // With exceptions off, bad JSON gives a discarded value; arrays and scalars are mapped to the
    // same result.
    json j = json::parse(req.body, nullptr, false);
    if (!j.is_object())
        return json(json::value_t::discarded);
    return j;
}

bool isLoopbackPeer(const httplib::Request& req) {
    const std::string& a = req.remote_addr;
    // The last form is an IPv4 loopback address seen through an IPv6 socket.
    return a.rfind("127.", 0) == 0 || a == "::1" || a.rfind("::ffff:127.", 0) == 0;
}

std::string urlEncode(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned bytes keep the shift below within the table: 0xC3 becomes "%C3".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0f];
        }
    }
    return out;
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace zvs

#include "Strictness.h"

#include <httplib.h>

#include <map>
#include <vector>

namespace zvs {
using nlohmann::json;

namespace {

// The members each endpoint requires beyond the envelope.
const std::map<std::string, std::vector<std::string>>& ownMembers() {
    static const std::map<std::string, std::vector<std::string>> m = {
        {"logout-mac", {"station"}},
        {"log-syncfile", {"content", "files", "status"}},
        {"log-user-activity", {"action", "info"}},
        {"reset-all-checkedout", {"platform", "station"}},
        {"log-file", {"file_id", "action", "checkedout"}},
        {"download", {}},
        {"get-file-checkedout", {"file_id"}},
        {"get-file-desc", {"platform", "file_id"}},
        {"init-mac", {"files"}},
        {"menu", {"module"}},
        {"check-ip-websites", {}},
        {"ver-macdd", {}},
        {"loginsize-mac", {}},
        {"main-timer-long", {"mainTimerLongFirstTime"}},
        {"main-timer-fast", {"mac_address", "net_ips", "station"}},
    };
    return m;
}

std::optional<std::string> headerFault(const httplib::Request& req) {
    const std::pair<const char*, const char*> expected[] = {{"Accept", "application/json"},
                                                            {"Content-Type", "application/json"},
                                                            {"Data-Type", "json"}};
    for (const auto& [name, value] : expected) {
        if (!req.has_header(name))
            return std::string("the header ") + name + " is missing";
        if (req.get_header_value(name) != value)
            return std::string("the header ") + name + " is not " + value;
    }
    if (!req.has_header("Content-Length"))
        return std::string("the header Content-Length is missing");
    if (req.get_header_value("Content-Length") != std::to_string(req.body.size()))
        return std::string("Content-Length is not the body's byte count");
    return std::nullopt;
}

std::optional<std::string> missing(const json& body, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        if (!body.contains(name))
            return "the member \"" + name + "\" is missing";
    }
    return std::nullopt;
}

// The one member that names what a download fetches, with its companion.
std::optional<std::string> downloadFault(const json& body) {
    if (body.contains("file_id") || body.contains("template_id") || body.contains("temp"))
        return std::nullopt;
    if (body.contains("version_id") &&
        (body.contains("filename_zvfile") || body.contains("filename_sync"))) {
        return std::nullopt;
    }
    return std::string("the download names no document");
}

}  // namespace

std::optional<std::string> restFormFault(const std::string& endpoint, const httplib::Request& req,
                                         const json& body) {
    if (auto h = headerFault(req))
        return h;
    if (body.is_discarded() || !body.is_object())
        return std::string("the body is not a JSON object");
    for (const auto& [name, value] : body.items()) {
        // A snapshot without a registry file carries no content.
        if (endpoint == "log-syncfile" && name == "content" && value.is_null())
            continue;
        if (!value.is_string())
            return "the member \"" + name + "\" is not a text";
    }
    // Missing credentials or identity hashes are the caller's identity failing: the
    // authentication refuses them (401), not the form check.
    const auto own = ownMembers().find(endpoint);
    if (own == ownMembers().end())
        return std::nullopt;  // an unknown endpoint is answered 404 by its handler
    if (auto m = missing(body, own->second))
        return m;
    if (endpoint == "download")
        return downloadFault(body);
    if (endpoint == "main-timer-long") {
        const std::string first = body["mainTimerLongFirstTime"].get<std::string>();
        if (first != "1" && first != "0")
            return std::string("mainTimerLongFirstTime is neither \"1\" nor \"0\"");
    }
    return std::nullopt;
}

std::optional<std::string> importFormFault(const std::string& kind, const std::string& phase,
                                           const httplib::Request& req, const json& body) {
    if (auto h = headerFault(req))
        return h;
    if (body.is_discarded() || !body.is_object())
        return std::string("the body is not a JSON object");
    for (const auto& [name, value] : body.items()) {
        if (name == kind && phase == "collect-" + kind) {
            if (!value.is_array())
                return "the member \"" + name + "\" is not an array";
            continue;
        }
        if (!value.is_string())
            return "the member \"" + name + "\" is not a text";
    }
    if (auto m = missing(body, {"import_key"}))
        return m;
    if (phase == "collect-" + kind)
        return missing(body, {kind});
    return missing(body, {kind + "_cnt"});
}

}  // namespace zvs

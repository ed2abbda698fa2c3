#include "core/api/StartupLookups.h"

#include "core/api/API_Calls.h"
#include "core/util/Log.h"

#include <algorithm>

namespace zv {
namespace {

// A start-up call whose failure has a default gives up after the short deadline.
double startupDeadline(const AppContext& context) {
    return context.settings.startupCallTimeoutSeconds;
}

// The address lookups keep their own, shorter deadline when the setting is longer.
double lookupDeadline(const AppContext& context) {
    return std::min(API_Calls::kLookupTimeoutSeconds, startupDeadline(context));
}

}  // namespace

std::optional<std::string> loginSizeText(Tindlemoor_ZVAPI_Calls& api) {
    const auto payload = api.LoginSize();
    if (!payload || !payload->is_object())
        return std::nullopt;
    const auto it = payload->find("size");
    if (it == payload->end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::string queryExternalIp(HttpClient& http, const std::string& list, double timeoutSeconds) {
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto end = list.find(';', start);
        const std::string url =
            list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? list.size() + 1 : end + 1;
        if (url.empty())
            continue;
        try {
            const std::string ip = API_Calls::WebRequest_GetIPFromURL(http, url, timeoutSeconds);
            if (!ip.empty()) {
                log("External IP={} detected from URL={}", ip, url);
                return ip;
            }
        } catch (const std::exception& e) {
            logException("queryExternalIp", e.what());
        }
    }
    return "";
}

std::string externalAddressFallback(AppContext& context) {
    const double deadline = lookupDeadline(context);
    std::string ip =
        queryExternalIp(context.platform.http, context.settings.externalIpLookupUrl, deadline);
    if (!ip.empty())
        return ip;
    try {
        Tindlemoor_ZVAPI_Calls api(context, startupDeadline(context));
        const auto payload = api.CheckIPWebsites();
        if (payload && payload->is_object()) {
            const auto it = payload->find("list");
            if (it != payload->end() && it->is_string() &&
                !it->get_ref<const std::string&>().empty()) {
                ip = queryExternalIp(context.platform.http, it->get<std::string>(), deadline);
            }
        }
    } catch (const std::exception& e) {
        logException("windowcontrollerdidloadnib:QueryExternalIp", e.what());
        return "";
    }
    return ip;
}

void connectStartUpHooks(StartUpHooks& hooks, AppContext& context) {
    hooks.loginSize = [&context] {
        Tindlemoor_ZVAPI_Calls api(context, startupDeadline(context));
        return loginSizeText(api);
    };
    hooks.externalIps = [&context] { return externalAddressFallback(context); };
}

}  // namespace zv

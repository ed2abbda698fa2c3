#include "core/session/TrustedOrigins.h"

#include <algorithm>

namespace zv {
namespace {

bool isWebScheme(const std::string& scheme) {
    return scheme == "http" || scheme == "https";
}

}  // namespace

TrustedOrigins::TrustedOrigins(const Settings& settings) {
    for (const std::string* root :
         {&settings.serviceWebRoot, &settings.legacyWebRoot, &settings.zoneRoot,
          &settings.cloudWebRoot, &settings.appApiRoot}) {
        add(*root);
    }
    for (const auto& url : settings.trustedOrigins) add(url);
}

TrustedOrigins::TrustedOrigins(const Settings& settings, const SessionState& state)
    : TrustedOrigins(settings) {
    if (zoneInServiceDomain(state.zvZone, settings))
        add(state.zvZone);
}

void TrustedOrigins::add(std::string_view text) {
    const auto url = Url::parse(text);
    if (!url || !url->hasHost() || url->hasUserInfo() || !isWebScheme(url->scheme()))
        return;
    const Origin origin = url->origin();
    if (std::find(origins_.begin(), origins_.end(), origin) == origins_.end())
        origins_.push_back(origin);
}

bool TrustedOrigins::trusts(const Url& url) const {
    if (!url.hasHost() || url.hasUserInfo() || !isWebScheme(url.scheme()))
        return false;
    return std::find(origins_.begin(), origins_.end(), url.origin()) != origins_.end();
}

bool TrustedOrigins::trusts(std::string_view text) const {
    const auto url = Url::parse(text);
    return url && trusts(*url);
}

bool zoneInServiceDomain(std::string_view zone, const Settings& settings) {
    const auto url = Url::parse(zone);
    if (!url || !url->hasHost() || url->hasUserInfo() || !isWebScheme(url->scheme()))
        return false;
    // The setting is a host name with an optional port; read it as the authority of an address.
    const std::string& domainText = settings.serviceDomain;
    if (domainText.empty() || domainText.find_first_of("/?#@") != std::string::npos)
        return false;
    const auto domain = Url::parse("http://" + domainText);
    if (!domain || !domain->hasHost())
        return false;
    if (domain->portIsExplicit() && url->port() != domain->port())
        return false;
    const std::string& host = url->host();
    const std::string& base = domain->host();
    if (host == base)
        return true;
    if (domain->hostIsIpLiteral() || url->hostIsIpLiteral())
        return false;
    return host.size() > base.size() + 1 &&
           host.compare(host.size() - base.size(), base.size(), base) == 0 &&
           host[host.size() - base.size() - 1] == '.';
}

std::string originForLog(std::string_view text) {
    const auto url = Url::parse(text);
    if (url && url->hasHost())
        return url->origin().text();
    if (url)
        return url->scheme() + ":";
    return std::string(text.substr(0, 80));
}

}  // namespace zv

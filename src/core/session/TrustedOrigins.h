#pragma once
// The origins (scheme, host, port) whose pages may command the desktop: the command channel,
// the script messages and the file chooser answer only pages of these origins. They come from
// the deployment's service addresses (ServiceWebRoot, LegacyWebRoot, ZoneRoot, CloudWebRoot,
// AppApiRoot), the TrustedOrigins setting (further application hosts of the service) and the
// session's zone when that lies in the service domain. Only http and https pages, and never an
// address with a user-info part, can be trusted. Which pages stay inside the client (the
// navigation policy's URL lists) has no bearing on this.
#include "core/session/SessionState.h"
#include "core/session/Settings.h"
#include "core/util/Url.h"

#include <string>
#include <string_view>
#include <vector>

namespace zv {

class TrustedOrigins {
  public:
    // The origins of the settings alone.
    explicit TrustedOrigins(const Settings& settings);
    // The settings' origins and the session's zone (zvZone) when it is in the service domain.
    TrustedOrigins(const Settings& settings, const SessionState& state);

    // Whether a page at this address is one of the service's own.
    bool trusts(std::string_view url) const;
    bool trusts(const Url& url) const;

    const std::vector<Origin>& origins() const { return origins_; }

  private:
    void add(std::string_view url);
    std::vector<Origin> origins_;
};

// Whether a zone address lies in the service domain (ServiceDomain, a host name with an optional
// port): an http or https address without user-info whose host is that name or a name below it
// (an address literal only itself) and, when the setting names a port, on that port.
bool zoneInServiceDomain(std::string_view zone, const Settings& settings);

// The origin of an address for a log line: "scheme://host:port", or the text itself cut short
// when it does not parse.
std::string originForLog(std::string_view url);

}  // namespace zv

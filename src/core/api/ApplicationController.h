#pragma once
// Build switches around the REST API, kept as functions so that a deployment can change them in
// one place.
#include <string>

namespace zv {

class ApplicationController {
  public:
    // The import root and the initial tabs' links pass through here; this build keeps them as
    // they are.
    static std::string mapLaravelRoot(const std::string& url) { return url; }
    // Whether the start-up version check runs.
    static bool allowCheckingNewVersion() { return true; }
    // Whether the company's long heartbeat goes to the REST endpoint (company "8379" and every
    // company id above 15000) rather than the legacy form endpoint.
    static bool allowLaravelMainTimerLong(const std::string& cid);
};

}  // namespace zv

#pragma once
// The service calls of the start-up: the login window's size and the station's external address.
// The start-up code calls these; they never fail, they answer nothing or the empty text.
#include "core/api/API_Calls.h"
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/session/AppContext.h"
#include "core/session/StartUp.h"

#include <optional>
#include <string>

namespace zv {

// The "size" text of the service's login size (LoginSize), e.g. "1000|600"; nothing when the
// call failed or the answer carries no text. The start window reads it through its loginSize
// hook (StartUpHooks) and applies its own size rules.
std::optional<std::string> loginSizeText(Tindlemoor_ZVAPI_Calls& api);

// Asks each lookup address of `list` (";"-separated) in turn and answers the first non-empty body,
// logging "External IP=... detected from URL=...". No address answering gives the empty text.
// Each address gets at most `timeoutSeconds` (the lookup's own 6 seconds, or less).
std::string queryExternalIp(HttpClient& http, const std::string& list,
                            double timeoutSeconds = API_Calls::kLookupTimeoutSeconds);

// The station's external address when the host itself has no public one: the configured lookup
// (ExternalIpLookupUrl), then the lookup addresses the service lists (CheckIPWebsites). The
// empty text when none answers; the caller then leaves netIps as it is.
std::string externalAddressFallback(AppContext& context);

// Connects the start window's hooks to the service: loginSize to loginSizeText() and
// externalIps to externalAddressFallback(). Both have a default, so a stalled service holds the
// start window no longer than StartupCallTimeoutSeconds per call. `context` must outlive the
// hooks.
void connectStartUpHooks(StartUpHooks& hooks, AppContext& context);

}  // namespace zv

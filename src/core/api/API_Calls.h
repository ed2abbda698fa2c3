#pragma once
// Plain-text GETs outside the REST envelope: the external-address lookups.
#include "core/platform/Http.h"

#include <string>

namespace zv {

class API_Calls {
  public:
    static constexpr double kLookupTimeoutSeconds = 6;

    // The body of a GET of `url` (no cookies, no cache, 6-second deadline), as UTF-8 text. A
    // failed request, an HTTP status other than 200 (an error page is no address) and a body
    // that is not UTF-8 all give the empty text.
    static std::string WebRequest_GetIPFromURL(HttpClient& http, const std::string& url,
                                               double timeoutSeconds = kLookupTimeoutSeconds);
};

}  // namespace zv

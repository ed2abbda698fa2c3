#include "core/api/API_Calls.h"

#include "core/util/Log.h"
#include "core/util/Text.h"

namespace zv {
namespace {}  // namespace

std::string API_Calls::WebRequest_GetIPFromURL(HttpClient& http, const std::string& url,
                                               double timeoutSeconds) {
    HttpRequest r;
    r.url = url;
    r.timeoutSeconds = timeoutSeconds;
    r.reloadIgnoringCache = true;
    r.cookies = false;
    const HttpResponse response = http.send(r);
    if (response.status != 200) {
        if (response.status == 0)
            log("WebRequest_GetIPFromURL {}: {}", url, response.error);
        return "";
    }
    return isValidUtf8(response.body) ? response.body : "";
}

}  // namespace zv

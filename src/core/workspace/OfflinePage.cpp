#include "core/workspace/OfflinePage.h"

#include <algorithm>

namespace zv {

std::string htmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

OfflinePageText offlinePageText(LoadFailure failure, const std::string& host) {
    const std::string where = host.empty() ? std::string("the service") : host;
    switch (failure) {
        case LoadFailure::Refused:
            return {"Zorvane cannot reach the service", "Zorvane cannot reach the service",
                    "Nothing answers at " + where +
                        ". The service may be down or restarting. Your documents on this "
                        "computer are safe."};
        case LoadFailure::HostUnknown:
            return {"Zorvane cannot find the service", "Zorvane cannot find the service",
                    "The name " + where +
                        " cannot be found. Check that this computer is connected to the "
                        "network."};
        case LoadFailure::TimedOut:
            return {"The service does not answer", "The service does not answer",
                    where +
                        " took too long to answer. The connection may be slow or the "
                        "service busy."};
        case LoadFailure::NoNetwork:
            return {"You are offline", "You are offline",
                    "This computer has no network connection. Zorvane connects to " + where +
                        " again as soon as the network is back."};
        case LoadFailure::Other:
            break;
    }
    return {"Zorvane cannot show this page", "Zorvane cannot show this page",
            "The page from " + where + " could not be loaded."};
}

int offlineRetryDelay(int attempt, int firstSeconds, int maxSeconds) {
    const int first = std::max(1, firstSeconds);
    const int cap = std::max(first, maxSeconds);
    long delay = first;
    for (int i = 1; i < attempt && delay < cap; ++i) delay *= 2;
    return static_cast<int>(std::min<long>(delay, cap));
}

std::string offlinePageHtml(LoadFailure failure, const std::string& host, const std::string& detail,
                            int retrySeconds) {
    const OfflinePageText t = offlinePageText(failure, host);
    std::string html;
    html += "<!DOCTYPE html><html><head><meta charset=\"utf-8\">";
    html += "<meta name=\"color-scheme\" content=\"light dark\">";
    html += "<title>" + htmlEscape(t.title) + "</title><style>";
    html +=
        "html,body{height:100%;margin:0}"
        "body{font:message-box;font-family:system-ui,sans-serif;background:Canvas;"
        "color:CanvasText;display:flex;align-items:center;justify-content:center}"
        "main{max-width:34em;padding:2em;text-align:center}"
        "h1{font-size:1.5em;font-weight:600;margin:.6em 0}"
        "p{line-height:1.45;margin:.6em 0}"
        ".icon{font-size:3em;opacity:.55}"
        ".detail{font-size:.85em;opacity:.6}"
        "button{font:inherit;padding:.45em 1.6em;margin-top:1em;border-radius:6px;"
        "border:1px solid #3584e4;background:#3584e4;color:#fff;cursor:pointer}"
        "button:focus{outline:2px solid #1c71d8;outline-offset:2px}";
    html += "</style></head><body><main role=\"alert\">";
    html += "<div class=\"icon\" aria-hidden=\"true\">&#x26A0;</div>";
    html += "<h1>" + htmlEscape(t.headline) + "</h1>";
    html += "<p>" + htmlEscape(t.explanation) + "</p>";
    html += "<p id=\"next\">Zorvane tries again by itself";
    if (retrySeconds > 0)
        html += " in <span id=\"secs\">" + std::to_string(retrySeconds) + "</span> s";
    html += ".</p>";
    if (!detail.empty())
        html += "<p class=\"detail\">" + htmlEscape(detail) + "</p>";
    // Reloading this page loads the address that failed, which is the retry.
    html +=
        "<button id=\"retry\" autofocus onclick=\"location.reload()\">Retry now</button>"
        "</main><script>"
        "(function(){var s=document.getElementById('secs');if(!s)return;var n=+s.textContent;"
        "var t=setInterval(function(){n=Math.max(0,n-1);s.textContent=n;if(!n)clearInterval(t);"
        "},1000);})();</script></body></html>";
    return html;
}

}  // namespace zv

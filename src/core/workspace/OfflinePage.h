#pragma once
// The page a web view shows in place of a service page it could not load: the client's own
// words for what went wrong, the host it tried, and a Retry button. It is built here, never
// fetched, so it shows even when nothing answers; it carries no command, caption or menu.
#include <string>

namespace zv {

enum class LoadFailure {
    Refused,      // the host answered that nothing listens there
    HostUnknown,  // the host name could not be resolved
    TimedOut,     // the host did not answer in time
    NoNetwork,    // the computer has no network connection
    Other,        // anything else; the engine's message is shown as detail
};

struct OfflinePageText {
    std::string title;
    std::string headline;
    std::string explanation;
};

// The words for a failure to reach `host`.
OfflinePageText offlinePageText(LoadFailure failure, const std::string& host);

// The whole HTML page. `detail` is the engine's own message, shown small; `retrySeconds` is the
// wait before the next automatic try. Every text is escaped for HTML.
std::string offlinePageHtml(LoadFailure failure, const std::string& host, const std::string& detail,
                            int retrySeconds);

// The wait before try `attempt` (1 = the first retry): doubling from `firstSeconds` up to
// `maxSeconds`.
int offlineRetryDelay(int attempt, int firstSeconds, int maxSeconds);

// Escapes &, <, >, " and ' for HTML text and attribute values.
std::string htmlEscape(const std::string& text);

}  // namespace zv

// The orderly shutdown: the session ends with the service, every checked-out document is checked
// in before the documents folder is cleared, and then the application is asked to end.
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/app/MyDocument.h"
#include "core/documents/DocumentWorkspace.h"
#include "core/util/Log.h"

#include <chrono>
#include <exception>

namespace zv {
namespace {

// The reports of the last check-ins (and the station's reset) are asynchronous; the application
// waits this long at most for their answers before it ends, so that the service hears of them.
constexpr auto kReportsWait = std::chrono::seconds(10);

}  // namespace

void MyDocument::closeApplication() {
    DocumentWorkspace* ws = ctx_.workspace;
    if (ws && ws->shutdownStarted) {
        log("closeApplication: the shutdown runs already");
        return;
    }
    closeApplicationSteps();
    // The session has ended with the service and its documents are checked in. The quit
    // request's own answer would agree now (the log-out is done, no tab is left to ask about),
    // so the application ends at once.
    ctx_.platform.loop.quit();
}

void MyDocument::closeApplicationSteps() {
    SessionState& s = ctx_.state;
    DocumentWorkspace* ws = ctx_.workspace;
    if (ws) {
        if (ws->shutdownStarted)
            return;
        ws->shutdownStarted = true;
    }

    if (ws)
        ws->backups.AddSync_SNAPSHOT("exit");
    try {
        Tindlemoor_ZVAPI_Calls(ctx_).Logout();
    } catch (const std::exception& e) {
        logException("Logout", e.what());
    }
    if (const auto last = windows().lastDocWindowController.lock()) {
        if (last->hasOpenWindow())
            last->window()->orderOut();
    }

    if (ws) {
        try {
            ws->backups.versioningBackups();
        } catch (const std::exception& e) {
            logException("versioningBackups", e.what());
        }
        // Every registered document is checked in (waiting as long as transfers run), the
        // station's check-outs are reset on the service, and the documents folder is cleared:
        // what the service does not hold goes to the recovery folder for the next start.
        try {
            ws->sync.closeApplicationCheckin();
        } catch (const std::exception& e) {
            logException("closeApplication", e.what());
        }
        auto& loop = ctx_.platform.loop;
        loop.runUntil(loop.now() + kReportsWait, [ws] { return !ws->port.reportsInFlight(); });
    } else {
        s.syncTimerEnabled = false;
    }
    s.applicationClosing = true;
}

}  // namespace zv

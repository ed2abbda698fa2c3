#include "core/schedule/RemoteActions.h"

#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/platform/Processes.h"
#include "core/schedule/Heartbeats.h"
#include "core/schedule/RemoteDocument.h"
#include "core/schedule/RemoteOperations.h"
#include "core/util/Log.h"

#include <chrono>

namespace zv {
namespace {

// The companion program that a forced log-off hands over to, and the word that tells it why.
constexpr const char* kUtilsCompanion = "zorvane-utils";
constexpr const char* kForceLogoffWord = "forcelogoff";

// The forced operations wait for running transfers in steps of this length.
constexpr auto kTransferWaitStep = std::chrono::seconds(30);

// Starts the companion program of a forced log-off with the application's path and the word
// "forcelogoff", without waiting for it. A missing companion does not hold up the log-off.
void forcelogoff(Processes& processes) {
    const std::string program = processes.companionProgram(kUtilsCompanion);
    if (program.empty()) {
        log("forcelogoff: the companion program {} is not installed", kUtilsCompanion);
        return;
    }
    processes.startDetached(program, {processes.applicationPath(), kForceLogoffWord});
}

}  // namespace

// ---- The start document's timers

void RemoteActions::updateTimerMainTimerFast() {
    Heartbeats(ctx_).updateTimerMainTimerFast();
}

void RemoteActions::updateTimerMainTimerLong() {
    Heartbeats(ctx_).updateTimerMainTimerLong();
}

void RemoteActions::updateTimerMainTimerOperations() {
    Heartbeats(ctx_).updateTimerMainTimerOperations(
        [this](const RemoteOperation& op) { runRemoteOperation(op); });
}

void RemoteActions::runRemoteOperation(const RemoteOperation& op) {
    switch (op.kind) {
        case RemoteOperation::Kind::Download:
            doc_.remoteDownload(op.serverPath, op.save, op.open, op.print);
            break;
        case RemoteOperation::Kind::PrintFile:
            doc_.remotePrint(op.serverPath);
            break;
        case RemoteOperation::Kind::ForceLogoff:
            CRM_ForceLogoff();
            break;
    }
}

// ---- Forced operations

std::string RemoteActions::forcedActivityText(const AppContext& ctx) {
    const SessionState& s = ctx.state;
    return "Platform=MAC, User=" + ctx.platform.host.userName() + ", Station=" + s.station +
           ", MacAddress=" + s.macAddress + ", IP=" + s.netIps;
}

void RemoteActions::CRM_ForceUploadAll() {
    SessionState& s = ctx_.state;
    Tindlemoor_ZVAPI_Calls(ctx_).LogUserActivityAsync("Force upload all", forcedActivityText(ctx_));
    doc_.remoteForceSync();
    // The page that asked waits until every upload has ended; meanwhile the loop keeps serving
    // the transfers, the timers and the other pages.
    MainLoop& loop = ctx_.platform.loop;
    while (s.transferBusy) {
        const Clock::time_point deadline = loop.now() + kTransferWaitStep;
        loop.runUntil(deadline, [&s] { return !s.transferBusy; });
        if (s.transferBusy && loop.now() < deadline) {
            // The loop no longer runs (the application is ending), so the transfer cannot end
            // here either. Its documents stay checked out on the service: the registry still
            // names them, and the next start checks them in.
            log("forceuploadall: the application is ending; the transfer is not waited for");
            return;
        }
    }
    Tindlemoor_ZVAPI_Calls(ctx_).ResetAllCheckedoutAsync();
}

void RemoteActions::CRM_ForceCloseApp(const std::string& platform, const std::string& userLogin,
                                      const std::string& station, const std::string& macAddress,
                                      const std::string& netIps) {
    const SessionState& s = ctx_.state;
    const std::string account = ctx_.platform.host.userName();
    log("ForceCloseApp");
    log("platform={}", platform);
    log("UserLogin={}, local={}", userLogin, account);
    log("Station={}, local={}", station, s.station);
    log("MacAddress={}, local={}", macAddress, s.macAddress);
    log("NetIps={}, local={}", netIps, s.netIps);
    // The command goes to every station of the user; only the one that all five values name
    // closes. Texts are compared exactly.
    if (platform != "MAC" || userLogin != account || station != s.station ||
        macAddress != s.macAddress || netIps != s.netIps) {
        return;
    }
    CRM_ForceLogoff();
}

void RemoteActions::CRM_ForceLogoff() {
    Tindlemoor_ZVAPI_Calls(ctx_).LogUserActivityAsync("Force logoff", forcedActivityText(ctx_));

    // The session has no tab window from here on, so nothing on the way out asks whether its
    // tabs may close.
    doc_.remoteReleaseTabWindow();

    forcelogoff(ctx_.platform.processes);
    doc_.remoteCloseApplication();
}

// ---- Screen shortcuts and the contacts screen

void RemoteActions::goToScreen(const std::string& id) {
    doc_.remoteGoTo(id);
}

void RemoteActions::CRM_OpenScreenOneAndAction(const std::string& script) {
    doc_.remoteRunInContacts(script);
}

}  // namespace zv

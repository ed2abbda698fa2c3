// Remote control of the station: the heartbeat and operations timers of the start document,
// the remote operations they bring back, and the page commands through which the service
// forces an upload, a log-off or the close of one station, or sends the user to a screen.
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/app/MyDocument.h"
#include "core/platform/Processes.h"
#include "core/schedule/Heartbeats.h"
#include "core/util/Log.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/MyTabContents.h"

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

void MyDocument::updateTimerMainTimerFast() {
    Heartbeats(ctx_).updateTimerMainTimerFast();
}

void MyDocument::updateTimerMainTimerLong() {
    Heartbeats(ctx_).updateTimerMainTimerLong();
}

void MyDocument::updateTimerMainTimerOperations() {
    Heartbeats(ctx_).updateTimerMainTimerOperations(
        [this](const RemoteOperation& op) { runRemoteOperation(op); });
}

void MyDocument::runRemoteOperation(const RemoteOperation& op) {
    switch (op.kind) {
        case RemoteOperation::Kind::Download: {
            DocumentRequest request;
            request.serverPath = op.serverPath;
            request.checkOut = op.save;
            request.open = op.open;
            request.print = op.print;
            downloadBestand(std::move(request));
            break;
        }
        case RemoteOperation::Kind::PrintFile:
            printfiles3(op.serverPath);
            break;
        case RemoteOperation::Kind::ForceLogoff:
            CRM_ForceLogoff();
            break;
    }
}

// ---- Forced operations

std::string MyDocument::forcedActivityText() const {
    const SessionState& s = ctx_.state;
    return "Platform=MAC, User=" + ctx_.platform.host.userName() + ", Station=" + s.station +
           ", MacAddress=" + s.macAddress + ", IP=" + s.netIps;
}

void MyDocument::CRM_ForceUploadAll() {
    SessionState& s = ctx_.state;
    Tindlemoor_ZVAPI_Calls(ctx_).LogUserActivityAsync("Force upload all", forcedActivityText());
    ForceSyncAndResetCheckedout();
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

void MyDocument::CRM_ForceCloseApp(const std::string& platform, const std::string& userLogin,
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

void MyDocument::CRM_ForceLogoff() {
    Tindlemoor_ZVAPI_Calls(ctx_).LogUserActivityAsync("Force logoff", forcedActivityText());

    // The session has no tab window from here on, so nothing on the way out asks whether its
    // tabs may close. The window itself stays alive until the process ends: this command may
    // be running inside one of its tabs.
    if (windows().tabsBrowser) {
        const auto main = windows().mainDocument.lock();
        MyDocument& keeper = main ? *main : *this;
        keeper.m_loggedOffBrowser = std::move(windows().tabsBrowser);
        windows().tabsBrowser = nullptr;
    }

    forcelogoff(ctx_.platform.processes);
    closeApplication();
}

// ---- Screen shortcuts

void MyDocument::CRM_OpenZVInbox(const std::string&) {
    processMenuItem_GoTo("tm_goto_inbox", "");
}

void MyDocument::CRM_OpenZVHome(const std::string&) {
    processMenuItem_GoTo("tm_goto_home_dashboard", "");
}

void MyDocument::CRM_OpenZVAgenda(const std::string&) {
    processMenuItem_GoTo("tm_goto_agenda", "");
}

void MyDocument::CRM_OpenZVKanban(const std::string&) {
    processMenuItem_GoTo("tm_goto_tasks_dashboard", "");
}

void MyDocument::CRM_OpenZVFolders(const std::string&) {
    processMenuItem_GoTo("tm_goto_fld_list", "");
}

void MyDocument::CRM_OpenZVFiles(const std::string&) {
    processMenuItem_GoTo("tm_goto_file_list", "");
}

// ---- Actions in the contacts screen

void MyDocument::CRM_OpenScreenOneAndAction(const std::string& script) {
    const auto tab = _getContactsTab();
    if (!tab || !tab->document())
        return;
    log("focus [Contacts]: {}", tab->title());
    tab->bringToFront();
    // Running script that the page hands over is this command's whole purpose: the pages of
    // the service drive the contacts screen with it. The script is logged on its way in.
    tab->document()->InvokeJavaScript(script);
}

}  // namespace zv

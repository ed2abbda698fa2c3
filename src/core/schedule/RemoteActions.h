#pragma once
// Remote control of the station: the heartbeat and operations timers of the start document, the
// remote operations they bring back, and the page commands through which the service forces an
// upload, a log-off or the close of one station, or sends the user to a screen. Made for one call
// by the document, which keeps the operation names.
#include "core/session/AppContext.h"

#include <string>

namespace zv {

class RemoteDocument;
struct RemoteOperation;

class RemoteActions {
  public:
    RemoteActions(AppContext& ctx, RemoteDocument& doc) : ctx_(ctx), doc_(doc) {}

    // The heartbeat timers and the operations timer of the start document.
    void updateTimerMainTimerFast();
    void updateTimerMainTimerLong();
    void updateTimerMainTimerOperations();
    // Carries out one remote operation of a batch the service sent.
    void runRemoteOperation(const RemoteOperation& operation);
    // "forceuploadall": checks in every registered document now and waits for the transfers.
    void CRM_ForceUploadAll();
    // "forcecloseapp": the forced log-off, when all five values name this station.
    void CRM_ForceCloseApp(const std::string& platform, const std::string& userLogin,
                           const std::string& station, const std::string& macAddress,
                           const std::string& netIps);
    // "forcelogoff" and the remote operation: the companion program, then the orderly shutdown.
    void CRM_ForceLogoff();
    // The screen shortcuts of the pages: the menu entry each one goes to.
    void goToScreen(const std::string& id);
    // "openoldscreen": runs the page's script in the contacts tab.
    void CRM_OpenScreenOneAndAction(const std::string& script);
    // The text the forced operations report to the activity log.
    static std::string forcedActivityText(const AppContext& ctx);

  private:
    AppContext& ctx_;
    RemoteDocument& doc_;
};

}  // namespace zv

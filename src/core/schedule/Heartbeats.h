#pragma once
// The two heartbeats and the remote operations they bring back.
//
// The fast heartbeat (every 4 s, at most one call per 5 s, never while a document transfer
// runs) reports the station's MAC address, IP text and host name; its answer may carry a batch
// of remote operations, which is queued. The operations timer (every 20 s) carries out the
// oldest queued batch. The long heartbeat (every 120 s, at most one call per 120 s) tells the
// service the client is alive, over the REST API for the companies allowLaravelMainTimerLong
// names and over the legacy form endpoint for all others.
//
// Heartbeats is a light view of the application context, like the REST client: every value it
// keeps (the call gates, the times of the last calls, the queue) lives in SessionState, so make
// one where it is needed. The completions of the calls it starts run on worker threads, touch
// only the atomic gates and the mutex-guarded queue, and are dropped once the context is gone.
#include "core/schedule/RemoteOperations.h"
#include "core/session/AppContext.h"

#include <functional>
#include <optional>
#include <string>

namespace zv {

class Heartbeats {
  public:
    // The legacy endpoint's timeout: the desktop's default for a request that names none.
    static constexpr double kLegacyTimeoutSeconds = 60;

    explicit Heartbeats(AppContext& ctx) : ctx_(ctx) {}

    // ---- Fast heartbeat
    // The fast timer's handler: nothing while a transfer runs or a call is in flight.
    void updateTimerMainTimerFast();
    // Sends the fast heartbeat unless the last one started less than mainTimerFastMinInterval
    // seconds ago.
    void MainTimerFastAsync();
    // The fast heartbeat's completion (any thread): reopens the gate and queues the payload's
    // batch, if it has one.
    static void onMainTimerFastDone(SessionState& state, const std::optional<OrderedJson>& payload);

    // ---- Remote operations
    // Carries out one operation of a batch; the operations timer's caller does the work.
    using OperationRunner = std::function<void(const RemoteOperation&)>;
    // The operations timer's handler: takes the oldest batch, if any, and runs its operations in
    // order, each to completion before the next. An operation that fails is logged and the
    // others still run; after a forced log-off, or once the application is closing, the rest of
    // the batch is dropped: the client is going away and must not check out anything more.
    void updateTimerMainTimerOperations(const OperationRunner& run);

    // ---- Long heartbeat
    // The long timer's handler: nothing while a call is in flight.
    void updateTimerMainTimerLong();
    // Rate limit (mainTimerLongMinInterval) and the choice of the variant.
    void MainTimerLong();
    // Over the REST API ("main-timer-long").
    void MainTimerLongLaravel();
    // Over the legacy form endpoint.
    void MainTimerLongVPC();

    // The legacy endpoint: LegacyWebRoot + "/ZorvT" + "/users/" + "ajax/crm/...".
    std::string legacyHeartbeatUrl() const;
    // The legacy form body "c=..&cc=..&ccc=..": c = MD5(HeartbeatLabel1 + cid), cc = the
    // legacy user hash, ccc = MD5(HeartbeatLabel2 + "1" for the first call of the run, else
    // "0").
    std::string legacyHeartbeatBody() const;

  private:
    // Whether the minimum interval has passed since `last` (always, when there was no call
    // yet, and when the clock was set back behind it).
    bool intervalPassed(const std::optional<Clock::time_point>& last, int minSeconds) const;

    AppContext& ctx_;
};

}  // namespace zv

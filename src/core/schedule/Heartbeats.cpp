#include "core/schedule/Heartbeats.h"

#include "core/api/ApplicationController.h"
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/session/Utils.h"
#include "core/util/Log.h"

#include <chrono>
#include <exception>

namespace zv {

bool Heartbeats::intervalPassed(const std::optional<Clock::time_point>& last,
                                int minSeconds) const {
    if (!last)
        return true;
    const auto elapsed = ctx_.platform.loop.now() - *last;
    // A clock set back behind the last call must not silence the heartbeat until it catches
    // up again.
    if (elapsed < Clock::duration::zero())
        return true;
    // The bound is inclusive: with a minimum of 5, an elapsed time of 4 s answers false and
    // exactly 5 s answers true.
    return elapsed >= std::chrono::seconds(minSeconds);
}

// ---- Fast heartbeat

void Heartbeats::updateTimerMainTimerFast() {
    const SessionState& s = ctx_.state;
    // This load is only an early way out; the exchange in MainTimerFastAsync decides who sends.
    if (s.transferBusy || !s.mainTimerFastReady.load())
        return;
    MainTimerFastAsync();
}

void Heartbeats::MainTimerFastAsync() {
    SessionState& s = ctx_.state;
    if (!intervalPassed(s.lastMainTimerFast, s.mainTimerFastMinInterval))
        return;
    s.lastMainTimerFast = ctx_.platform.loop.now();

    Tindlemoor_ZVAPI_Calls api(ctx_);
    Json body = api.envelope();
    body["mac_address"] = s.macAddress;
    body["net_ips"] = s.netIps;
    body["station"] = s.station;
    // The gate closes only when the call is really on its way: a test-and-clear, so that the
    // completion of an earlier call can never be mistaken for this one's.
    if (!s.mainTimerFastReady.exchange(false))
        return;
    api.process_LARAVEL_Api_RequestAsyncOrdered(
        api.apiUrl("main-timer-fast"), body,
        [&s](std::optional<OrderedJson> payload) { onMainTimerFastDone(s, payload); });
}

void Heartbeats::onMainTimerFastDone(SessionState& state,
                                     const std::optional<OrderedJson>& payload) {
    state.mainTimerFastReady.store(true);
    if (auto batch = operationBatchOf(payload))
        state.operationsQueue.enqueue(std::move(*batch));
}

// ---- Remote operations

void Heartbeats::updateTimerMainTimerOperations(const OperationRunner& run) {
    SessionState& s = ctx_.state;
    const auto batch = s.operationsQueue.dequeue();
    if (!batch)
        return;
    // With the replace handler, text that is not valid UTF-8 is logged with substitutes; the
    // default handler would throw and the dequeued batch would be lost.
    log("remote operations: {}", batch->dump(-1, ' ', false, Json::error_handler_t::replace));
    bool loggedOff = false;
    // The plan is sorted by name, so a batch with "openfile" and "forcelogoff" runs the log-off
    // first and drops the file.
    for (const RemoteOperation& op : planOperations(*batch)) {
        // Read again for each operation, because the one before may have started the closing.
        if (loggedOff || s.applicationClosing) {
            log("remote operation {} dropped: the application is closing", op.name);
            continue;
        }
        try {
            if (run)
                run(op);
        } catch (const std::exception& e) {
            logException("updateTimerMainTimerOperations " + op.name, e.what());
        } catch (...) {
            logException("updateTimerMainTimerOperations " + op.name, "unknown exception");
        }
        // Reached after a caught exception too: a log-off that failed still drops the rest.
        if (op.kind == RemoteOperation::Kind::ForceLogoff)
            loggedOff = true;
    }
}

// ---- Long heartbeat

void Heartbeats::updateTimerMainTimerLong() {
    if (!ctx_.state.mainTimerLongReady.load())
        return;
    MainTimerLong();
}

void Heartbeats::MainTimerLong() {
    SessionState& s = ctx_.state;
    if (!intervalPassed(s.lastMainTimerLong, s.mainTimerLongMinInterval))
        return;
    s.lastMainTimerLong = ctx_.platform.loop.now();
    if (ApplicationController::allowLaravelMainTimerLong(s.cid)) {
        MainTimerLongLaravel();
    } else {
        MainTimerLongVPC();
    }
}

namespace {

// What both variants do when their call has ended, whatever the outcome.
void longHeartbeatDone(SessionState& s) {
    s.mainTimerLongReady.store(true);
    // Cleared on completion, so a first call that fails counts as the first one as well.
    s.mainTimerLongFirstTime.store(false);
}

}  // namespace

void Heartbeats::MainTimerLongLaravel() {
    SessionState& s = ctx_.state;
    Tindlemoor_ZVAPI_Calls api(ctx_);
    Json body = api.envelope();
    // Read before the call starts, since its completion clears the flag.
    body["mainTimerLongFirstTime"] = s.mainTimerLongFirstTime.load() ? "1" : "0";
    if (!s.mainTimerLongReady.exchange(false))
        return;
    api.process_LARAVEL_Api_RequestAsync(api.apiUrl("main-timer-long"), body,
                                         [&s](std::optional<Json>) { longHeartbeatDone(s); });
}

std::string Heartbeats::legacyHeartbeatUrl() const {
    return ctx_.settings.legacyWebRoot + "/ZorvT" + "/users/" +
           "ajax/crm/zvapi_main_timer_long.php";
}

std::string Heartbeats::legacyHeartbeatBody() const {
    const SessionState& s = ctx_.state;
    // All three values are hexadecimal digits: the form needs no escaping.
    const std::string c = Utils::MD5(ctx_.settings.heartbeatLabel1 + s.cid);
    const std::string& cc = s.legacyUserHash;
    const std::string ccc =
        Utils::MD5(ctx_.settings.heartbeatLabel2 + (s.mainTimerLongFirstTime.load() ? "1" : "0"));
    return "c=" + c + "&cc=" + cc + "&ccc=" + ccc;
}

void Heartbeats::MainTimerLongVPC() {
    SessionState& s = ctx_.state;
    HttpRequest r;
    r.method = "POST";
    r.url = legacyHeartbeatUrl();
    r.body = legacyHeartbeatBody();
    r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    r.timeoutSeconds = kLegacyTimeoutSeconds;
    r.reloadIgnoringCache = false;
    r.cookies = false;
    if (!s.mainTimerLongReady.exchange(false))
        return;
    // The answer is not read: the call only says that the client is alive.
    ctx_.platform.http.sendAsync(std::move(r), [&s, alive = ctx_.lifetime.token()](HttpResponse) {
        alive.run([&s] { longHeartbeatDone(s); });
    });
}

}  // namespace zv

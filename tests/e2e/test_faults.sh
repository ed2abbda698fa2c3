#!/usr/bin/env bash
# The real client meets the service's faults where users meet them, and carries on:
#   - at login, the calls made before and at the session start are refused, cut short or
#     answered with HTTP 500 (login window size, lookup addresses, version, menus): the session
#     starts all the same and the tab window opens;
#   - a fast heartbeat with remote operations is answered with HTTP 500 and then cut short: the
#     batch is not lost, it arrives with a later heartbeat, and its operations run in the order
#     the service sent them ("openfile" before "forcelogoff", which sorted by name would come
#     first and drop the other);
#   - the check-in at the forced log-off meets a refused file log and a cut activity log: the
#     edit still reaches the service and the client ends normally.
# Usage: test_faults.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/service.sh"
source "$(dirname "$0")/lib/remote.sh"
e2e_setup faults "${1:?usage: test_faults.sh BIN_DIR}"

e2e_fake_office
e2e_start_x
e2e_start_bus
e2e_start_notifications
e2e_start_service demo demo@zorvane.test

arm() {
    curl -sf -X POST -H "X-Admin-Token: $E2E_SERVICE_TOKEN" -H 'Content-Type: application/json' \
        -d "$1" "$E2E_SERVICE_URL/admin/faults" >/dev/null || e2e_fail "the service refused the fault $1"
}
answered_with_fault() {
    # Whether the armed faults are all used up.
    [ "$(e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" faults)" = "[]" ]
}

# ---- Login
arm '{"endpoint":"loginsize-mac","mode":"refuse"}'
arm '{"endpoint":"check-ip-websites","mode":"cut","bytes":5}'
arm '{"endpoint":"ver-macdd","mode":"http500"}'
arm '{"endpoint":"menu","mode":"refuse"}'
client_log=$E2E_TMP/client.out
cd "$E2E_TMP"
e2e_start client "$E2E_BIN/zorvane" --settings "$E2E_TMP/demo.ini"
started=$SECONDS
logged() { grep -qF -- "$1" "$client_log"; }
office_did() { grep -qE -- "$1" "$E2E_OFFICE_LOG"; }
e2e_wait 60 "the session to start despite the faults" logged "[zv] <<<init params"
e2e_wait 30 "the tab window" e2e_find_window zv-tabs
e2e_screenshot faults-after-login
# Whatever the faults did not meet yet (a menu asked for later) goes now.
curl -sf -X DELETE -H "X-Admin-Token: $E2E_SERVICE_TOKEN" "$E2E_SERVICE_URL/admin/faults" >/dev/null

# ---- A heartbeat with operations, spoilt twice
station_known() { [ -n "$(e2e_station)" ]; }
e2e_wait 30 "the first fast heartbeat" station_known
station=$(e2e_station)
arm '{"endpoint":"main-timer-fast","mode":"http500"}'
arm '{"endpoint":"main-timer-fast","mode":"cut","bytes":5}'
arm '{"endpoint":"log-file","mode":"refuse"}'
arm '{"endpoint":"log-user-activity","mode":"cut","bytes":5}'
# Written as text, so that the order is the one given here.
curl -sf -X POST -H "X-Admin-Token: $E2E_SERVICE_TOKEN" -H 'Content-Type: application/json' \
    -d "{\"station\":\"$station\",\"operations\":{\"openfile\":\"zvbestanden/12/345.docx\",\"forcelogoff\":\"\"}}" \
    "$E2E_SERVICE_URL/admin/operations" >/dev/null || e2e_fail "the service refused the batch"
queued=$SECONDS
e2e_wait 120 "openfile to open the document after the spoilt heartbeats" office_did '^open .*345\)?\.docx$'
e2e_log "the batch arrived $((SECONDS - queued))s after it was queued"
logged "[zv] process_LARAVEL_Api_RequestAsync Error" ||
    e2e_fail "the spoilt heartbeats were not logged"

# ---- The forced log-off checks the edit in, whatever the logs meet
e2e_wait_exit "$E2E_PID_client" 180
[ "$E2E_EXIT_STATUS" -eq 0 ] || e2e_fail "the client ended with status $E2E_EXIT_STATUS"
e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" files/345/content | grep -q 'edited by the e2e test' ||
    e2e_fail "the edit of 345 did not reach the service"
refused=$(e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" refused)
[ "$refused" = "[]" ] || e2e_fail "the service refused requests of the client: $refused"
e2e_office_stop

e2e_log "PASS faults ($((SECONDS - started))s)"

#!/usr/bin/env bash
# The client started while its service is down: the start window shows the client's own offline
# page (never the engine's error text) naming the service's host, and tries again by itself;
# once the service answers, the login page loads and the session starts with no user action.
# The user's log file holds what happened, with no secret, and Copy Debug Information (application menu)
# shows the facts for a report.
# Usage: test_offline.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/service.sh"
e2e_setup offline "${1:?usage: test_offline.sh BIN_DIR}"

e2e_start_x
e2e_start_bus

# The service runs once to write the client's settings for a fixed port, and is stopped again.
port=$("$E2E_PY" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
data=$E2E_TMP/demo-data
mkdir -p "$data"
service_args=(--listen "127.0.0.1:$port" --data "$data" --seed demo
    --client-settings "$E2E_TMP/demo.ini" --auto-login demo@zorvane.test)
e2e_start first "$E2E_BIN/zorvane-service" "${service_args[@]}"
e2e_wait 20 "the first service" grep -q '^listening on ' "$E2E_TMP/first.out"
kill -TERM "$E2E_PID_first"
e2e_wait_exit "$E2E_PID_first" 15

client_log=$E2E_TMP/client.out
logged() { grep -qF -- "$1" "$client_log"; }
e2e_start client "$E2E_BIN/zorvane" --settings "$E2E_TMP/demo.ini"
started=$SECONDS

e2e_wait 30 "the offline page" logged "offline page for 127.0.0.1:$port"
sleep 1  # let the page paint for the screenshot
e2e_screenshot offline-page
e2e_wait 30 "an automatic retry" logged "retrying 127.0.0.1:$port"
logged "[zv] <<<init params" && e2e_fail "the session started without a service"

# The service comes back on the same port: the login page loads and signs in by itself.
e2e_start service "$E2E_BIN/zorvane-service" "${service_args[@]}"
e2e_wait 20 "the service again" grep -q '^listening on ' "$E2E_TMP/service.out"
back=$SECONDS
e2e_wait 90 "the session to start after the service came back" logged "[zv] <<<init params"
e2e_wait 30 "the tab window" e2e_find_window zv-tabs
e2e_log "session started $((SECONDS - back))s after the service came back"
sleep 1
e2e_screenshot offline-recovered

# The log file in the user's state folder, private, with the secrets masked.
log_file=$HOME/.local/state/zorvane/zorvane.log
[ -f "$log_file" ] || e2e_fail "no log file at $log_file"
[ "$(stat -c %a "$log_file")" = 600 ] || e2e_fail "the log file is not private to the user"
grep -q "offline page for 127.0.0.1:$port" "$log_file" || e2e_fail "the log file lacks the offline page"
secret=$(sed -n 's/^ApiSecret=//p' "$E2E_TMP/demo.ini")
[ -n "$secret" ] && grep -qF -- "$secret" "$log_file" && e2e_fail "the log file holds the API secret"

# Copy Debug Information from the application menu, by keyboard: F10 opens it, Up wraps to
# Quit, the item above it.
tabs=$(e2e_find_window zv-tabs)
xdotool windowfocus --sync "$tabs" key --clearmodifiers F10 Up Up Return
e2e_wait 15 "the debug information" logged "debug information copied to the clipboard"
sleep 1
e2e_screenshot offline-debug-information
xdotool key --clearmodifiers Escape

e2e_log "PASS offline ($((SECONDS - started))s)"

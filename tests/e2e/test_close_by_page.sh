#!/usr/bin/env bash
# A page command that closes the page's own window while the page still waits in its alert:
# the start window goes away from inside the web view's own callback, and, being the only
# window, the client shuts down. It must end on its own with status 0, not crash and not hang.
# Usage: test_close_by_page.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
e2e_setup close_by_page "${1:?usage: test_close_by_page.sh BIN_DIR}"

e2e_start_web "$E2E_LIB/close_page.html"
e2e_start_x
e2e_start_bus
e2e_start client "$E2E_BIN/zorvane" --settings "$E2E_TMP/client.ini"

e2e_wait 30 "the page to send its close command" e2e_requested /report/closing
deadline=$((SECONDS + 30))
while kill -0 "$E2E_PID_client" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || e2e_fail "the client did not end within 30s of closing its only window"
    sleep 0.2
done
status=0
wait "$E2E_PID_client" || status=$?
[ $status -eq 0 ] || e2e_fail "the client ended with status $status after its only window closed"
e2e_log "PASS close by page"

#!/usr/bin/env bash
# Ends nobody attends, with the real client and the reference service. The service's login-size
# call stalls: the start window gives up after the short deadline and shows the login page long
# before the stall ends. A second launch hands over to the running client, which raises its
# window, and ends. Then, with a spreadsheet edited, saved and still open in its application,
# SIGTERM ends the client within the shutdown's bound, the edit checked in on the service and
# nothing asked. Usage: test_session_end.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/service.sh"
source "$(dirname "$0")/lib/documents.sh"
e2e_setup session_end "${1:?usage: test_session_end.sh BIN_DIR}"
trap e2e_docs_cleanup EXIT
pages_source=$(cd "$(dirname "$0")/../../service/pages" && pwd)

e2e_docs_editor '{"think": [1.0, 1.2], "hold": [600, 600]}'
e2e_docs_pages "$pages_source"
e2e_start_x
e2e_start_bus
e2e_start_service demo demo@zorvane.test
client_log=$E2E_TMP/client.out
logged() { grep -qF -- "$1" "$client_log"; }
requested() { e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" requests | grep -qF "\"$1"; }

# ---- A stalled service holds the start window only for the short deadline
curl -sf -X POST -H "X-Admin-Token: $E2E_SERVICE_TOKEN" -H 'Content-Type: application/json' \
    -d '{"endpoint": "loginsize-mac", "mode": "stall", "seconds": 40}' \
    "$E2E_SERVICE_URL/admin/faults" >/dev/null || e2e_fail "the fault could not be armed"
started=$SECONDS
e2e_start client "$E2E_BIN/zorvane" --settings "$E2E_TMP/demo.ini"
e2e_wait 30 "the login page" requested /ZorvLogin/login.php
waited=$((SECONDS - started))
e2e_log "the login page was asked for ${waited}s after the start, the service stalling 40s"
[ "$waited" -lt 20 ] || e2e_fail "the start window waited ${waited}s for the stalled service"

e2e_wait 40 "the tab window" e2e_find_window zv-tabs
e2e_wait 30 "the driver page" requested /static/e2e-commands.txt
tabs=$(e2e_find_window zv-tabs)
e2e_screenshot session-end-tabs

# ---- A second launch raises the first and ends
second_status=0
timeout 30 "$E2E_BIN/zorvane" --settings "$E2E_TMP/demo.ini" >"$E2E_TMP/second.out" 2>&1 || second_status=$?
[ "$second_status" -eq 0 ] || e2e_fail "the second launch ended with $second_status: $(cat "$E2E_TMP/second.out")"
e2e_wait 10 "the first client to hear of the second launch" logged "[zv] a second launch handed over its command line"
tab_windows() {
    local wid n=0
    for wid in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
        xprop -id "$wid" WM_WINDOW_ROLE 2>/dev/null | grep -q '= "zv-tabs"' && n=$((n + 1))
    done
    echo "$n"
}
[ "$(tab_windows)" -eq 1 ] || e2e_fail "a second tab window appeared"
# The window belongs to the application: docks group it under the application's id.
xprop -id "$tabs" _GTK_APPLICATION_ID | grep -qF '"app.zorvane.Desktop"' ||
    e2e_fail "the tab window does not carry the application id: $(xprop -id "$tabs" _GTK_APPLICATION_ID)"
xprop -id "$tabs" _NET_WM_ICON | grep -q 'Icon' || xprop -id "$tabs" _NET_WM_ICON | grep -q '=' ||
    e2e_fail "the tab window has no icon"
# Only one client works on the local folder: a second one of its own is refused by the lock.
lock_status=0
timeout 30 "$E2E_BIN/zorvane" --settings "$E2E_TMP/demo.ini" --new-instance >"$E2E_TMP/third.out" 2>&1 || lock_status=$?
[ "$lock_status" -eq 3 ] || e2e_fail "a second client on the same local folder ended with $lock_status"
grep -qF "another Zorvane client works on the local folder" "$E2E_TMP/third.out" ||
    e2e_fail "the refused client did not say why: $(cat "$E2E_TMP/third.out")"

# ---- The keys every browser window answers, before the page and the module menus
press() { xdotool mousemove --window "$tabs" 300 300 windowfocus --sync "$tabs" key --clearmodifiers "$@"; }
press ctrl+plus
e2e_wait 10 "Ctrl+plus to zoom in" logged "[zv] shortcut: zoom 110%"
press ctrl+minus ctrl+minus
e2e_wait 10 "Ctrl+minus to zoom out" logged "[zv] shortcut: zoom 90%"
press ctrl+0
e2e_wait 10 "Ctrl+0 to reset the zoom" logged "[zv] shortcut: zoom 100%"
press ctrl+Tab
e2e_wait 10 "Ctrl+Tab to go to the next tab" logged "[zv] shortcut: tab 1"
press ctrl+shift+Tab
e2e_wait 10 "Ctrl+Shift+Tab to go back" logged "[zv] shortcut: tab 0"
press ctrl+f
sleep 0.5
xdotool type --delay 50 "e"
e2e_wait 10 "the find bar to find the text" logged "[zv] find in page:"
grep -F "[zv] find in page:" "$client_log" | tail -n 1 | grep -q ' matches' ||
    e2e_fail "the find bar found nothing: $(grep -F '[zv] find in page:' "$client_log" | tail -n 1)"
e2e_screenshot session-end-find
press Escape
press F5
e2e_wait 10 "F5 to reload the page" logged "[zv] shortcut: reload"
e2e_wait 30 "the driver page after the reload" requested /static/e2e-commands.txt

# ---- SIGTERM checks the edited document in
e2e_docs_command "mac::openf::zvbestanden/12/346.xlsx"
e2e_wait 20 "the editor to save the spreadsheet" e2e_docs_ledger_has saved "/fm/Budget 2024 (346).xlsx"
sheet=$(e2e_docs saved "$E2E_DOCS_LEDGER" "/fm/Budget 2024 (346).xlsx")
# Right after the save: the regular check-in has not had its settle time yet.
kill -TERM "$E2E_PID_client"
termed=$SECONDS
e2e_wait_exit "$E2E_PID_client" 30
e2e_log "the client ended $((SECONDS - termed))s after SIGTERM with status $E2E_EXIT_STATUS"
[ "$E2E_EXIT_STATUS" -eq 0 ] || e2e_fail "the client ended with status $E2E_EXIT_STATUS after SIGTERM"
[ $((SECONDS - termed)) -le 22 ] || e2e_fail "the shutdown took longer than its bound"
logged "[zv] SIGTERM: the session ends, shutting down" || e2e_fail "the signal was not logged"
[ "$(e2e_docs latest-sha 346)" = "$sheet" ] || e2e_fail "SIGTERM did not check in the saved spreadsheet"
e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" logouts | grep -q . || e2e_fail "no log-off reached the service"

# ---- A shutdown that hangs (the log-off stalls) ends at its bound, or at once on a second signal
stall_logout() {
    curl -sf -X POST -H "X-Admin-Token: $E2E_SERVICE_TOKEN" -H 'Content-Type: application/json' \
        -d '{"endpoint": "logout-mac", "mode": "stall", "seconds": 90}' \
        "$E2E_SERVICE_URL/admin/faults" >/dev/null || e2e_fail "the log-off fault could not be armed"
}
# run_stalled NAME SETTINGS: a client logged in with SETTINGS whose log-off will stall.
run_stalled() {
    client_log=$E2E_TMP/$1.out
    e2e_start "$1" "$E2E_BIN/zorvane" --settings "$2"
    e2e_wait 40 "the tab window of $1" e2e_find_window zv-tabs
    stall_logout
}
run_stalled second_signal "$E2E_TMP/demo.ini"
kill -TERM "$E2E_PID_second_signal"
e2e_wait 10 "the shutdown to begin" logged "[zv] SIGTERM: the session ends, shutting down"
sleep 1
kill -TERM "$E2E_PID_second_signal"
termed=$SECONDS
e2e_wait_exit "$E2E_PID_second_signal" 10
[ "$E2E_EXIT_STATUS" -eq 4 ] || e2e_fail "a second SIGTERM ended the client with $E2E_EXIT_STATUS"
logged "[zv] a second signal during the shutdown: ending now" || e2e_fail "the second signal was not logged"

cp "$E2E_TMP/demo.ini" "$E2E_TMP/short.ini"
printf 'ShutdownTimeoutSeconds=3\n' >>"$E2E_TMP/short.ini"
run_stalled bounded "$E2E_TMP/short.ini"
kill -TERM "$E2E_PID_bounded"
termed=$SECONDS
e2e_wait_exit "$E2E_PID_bounded" 20
e2e_log "the stalled shutdown ended $((SECONDS - termed))s after SIGTERM with status $E2E_EXIT_STATUS"
[ "$E2E_EXIT_STATUS" -eq 4 ] || e2e_fail "the stalled shutdown ended with $E2E_EXIT_STATUS"
[ $((SECONDS - termed)) -le 10 ] || e2e_fail "the stalled shutdown outlasted its 3 s bound"
logged "[zv] the shutdown took longer than 3 s: ending now" || e2e_fail "the bound was not logged"

e2e_log "PASS session end"

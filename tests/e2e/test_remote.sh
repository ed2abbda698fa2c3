#!/usr/bin/env bash
# Remote control of the real client by the reference service:
#   - a desktop notification that a page asked for, clicked, reaches "view_notification" in the
#     main tab (the contacts screen) with the page's values;
#   - remote operations queued through the service's admin API reach the station through its
#     fast heartbeat and are carried out: "openfile" opens the document checked out in its
#     desktop application (a recording stand-in) within a minute, "printfile" has that
#     application print one, "opentmpfile" opens a temporary file of the service, and
#     "printtmpfile" prints one through the print dialog (GTK limited to its file printer);
#   - the page's own print function shows the print dialog for the page, which prints it;
#   - "forcelogoff" checks the edited document in, starts the companion program and ends the
#     client.
# Usage: test_remote.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/service.sh"
source "$(dirname "$0")/lib/remote.sh"
e2e_setup remote "${1:?usage: test_remote.sh BIN_DIR}"

e2e_fake_office
e2e_remote_pages
e2e_start_x
e2e_start_bus
e2e_start_notifications
e2e_start_service demo demo@zorvane.test
client_log=$E2E_TMP/client.out
# The file printer writes into the working folder when nothing else is chosen.
cd "$E2E_TMP"
e2e_start client "$E2E_BIN/zorvane" --settings "$E2E_TMP/demo.ini"
started=$SECONDS

logged() { grep -qF -- "$1" "$client_log"; }
office_did() { grep -qE -- "$1" "$E2E_OFFICE_LOG"; }
e2e_wait 30 "the session to start" logged "[zv] <<<init params"
e2e_wait 20 "the tab window" e2e_find_window zv-tabs
e2e_remote_ready

# ---- A clicked notification reaches the main tab
e2e_remote_step n1 notif '{"line1":"Task due","line2":"Call Mr. O'"'"'Brien","type":"task","itemID":"77","nawID":"3"}'
e2e_wait 10 "the notification to be shown" grep -q '"summary": "Task due"' "$E2E_NOTIFY_LOG"
notification=$("$E2E_PY" -c '
import json, sys
shown = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
print([n for n in shown if n["summary"] == "Task due"][-1]["id"])' "$E2E_NOTIFY_LOG")
dbus-send --session --type=method_call --dest=org.freedesktop.Notifications \
    /org/freedesktop/Notifications org.zorvane.test.FakeNotifications.Invoke \
    "uint32:$notification" string:default
e2e_wait 10 "view_notification in the contacts tab" \
    e2e_page_call_seen view_notification '["task", "77", "3"]' "page=crm/crm"
logged "[zv] invoked view_notification('task','77','3');" ||
    e2e_fail "the click was not logged with its script"

# ---- The page's print function shows the print dialog of the page
print_dialog() { xdotool search --onlyvisible --name '^Print$' 2>/dev/null | head -n 1 | grep -q .; }
# Prints through the visible print dialog: the printer list's only entry ("Print to File"),
# then the dialog's Print button (Alt+P). The file printer writes output.pdf into the working
# folder.
print_to_file() {
    e2e_wait 60 "the print dialog" print_dialog
    local dialog
    dialog=$(xdotool search --onlyvisible --name '^Print$' | head -n 1)
    sleep 1
    xdotool mousemove --window "$dialog" 60 86 click 1
    sleep 1
    e2e_screenshot "remote-print-$1"
    xdotool windowfocus --sync "$dialog" key --clearmodifiers alt+p
}
printed() { test -s "$E2E_TMP/output.pdf"; }
e2e_remote_step p1 print -
print_to_file page
e2e_wait 30 "the page to be printed" printed
e2e_wait 10 "the print to end" logged "[zv] success? 1"
logged "[zv] script message NAME print" || e2e_fail "the print message was not logged"
rm -f "$E2E_TMP/output.pdf"

# ---- Remote operations, one batch at a time
station_known() { [ -n "$(e2e_station)" ]; }
e2e_wait 30 "the first fast heartbeat" station_known
station=$(e2e_station)
e2e_log "the client reports the station $station"

# The service's record of file 345: who has it checked out.
holder_of() {
    e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" "files/$1" | "$E2E_PY" -c '
import json, sys
held = json.load(sys.stdin).get("checked_out")
print(held.get("station", "") if held else "")'
}
held_here() { [ "$(holder_of "$1")" = "$station" ]; }
released() { [ -z "$(holder_of "$1")" ]; }

queued=$SECONDS
e2e_queue_operation "$station" openfile zvbestanden/12/345.docx
e2e_wait 60 "openfile to open the document" office_did '^open .*345\)?\.docx$'
e2e_log "openfile carried out $((SECONDS - queued))s after it was queued"
e2e_wait 10 "the service to see 345 checked out here" held_here 345

e2e_queue_operation "$station" printfile zvbestanden/12/346.xlsx
e2e_wait 60 "printfile to print the document" office_did '^print .*346\)?\.xlsx$'
released 346 || e2e_fail "a printed document was checked out"

e2e_queue_operation "$station" opentmpfile report.pdf
e2e_wait 60 "opentmpfile to open the temporary file" office_did '^open .*report\.pdf$'

# A PDF prints through the print dialog.
e2e_queue_operation "$station" printtmpfile report.pdf
print_to_file tmpfile
e2e_wait 20 "the temporary file to be printed" logged "report.pdf sent to print"
e2e_wait 20 "the printed file" printed
[ "$(head -c 5 "$E2E_TMP/output.pdf")" = "%PDF-" ] || e2e_fail "the printed file is not a PDF"

# ---- The forced log-off checks the edited document in and ends the client
grep -q 'edited by the e2e test' "$XDG_DATA_HOME/Zorvane/fm/"*345*.docx 2>/dev/null ||
    e2e_log "note: the edited copy is no longer in the documents folder"
e2e_queue_operation "$station" forcelogoff ""
e2e_wait_exit "$E2E_PID_client" 120
[ "$E2E_EXIT_STATUS" -eq 0 ] || e2e_fail "the client ended with status $E2E_EXIT_STATUS"
logged "[zv] zorvane-utils: forcelogoff" || e2e_fail "the companion program did not run"
e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" activity | grep -q '"Force logoff"' ||
    e2e_fail "the service saw no forced log-off in the activity log"
released 345 || e2e_fail "345 is still checked out at the service after the log-off"
e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" files/345/content | grep -q 'edited by the e2e test' ||
    e2e_fail "the edit of 345 did not reach the service"
e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" logouts | grep -q '"werk"' ||
    e2e_fail "the service saw no log-out"
e2e_office_stop

e2e_log "PASS remote ($((SECONDS - started))s)"

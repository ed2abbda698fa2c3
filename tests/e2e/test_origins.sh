#!/usr/bin/env bash
# Only the service's own pages command the desktop. A page of the reference service embeds a
# frame, and opens a window, on a second local web server (which got in through the session's
# internal list: its address carries the service's in its query). That page raises
# mac::delfile:: on a file in the local root and mac::openf:: on a company document, and posts to
# the script message handlers: nothing is deleted, downloaded or opened, its alerts are shown as
# plain alerts and the refusal is logged with its origin; the frame cannot reach the message
# handlers. The frame's and the window's confirm() and prompt() are asked in plain dialogs, answered by keyboard,
# and the answers reach the page.
# The service's own page runs the same commands before and after. Usage: test_origins.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/service.sh"
source "$(dirname "$0")/lib/documents.sh"
e2e_setup origins "${1:?usage: test_origins.sh BIN_DIR}"
trap e2e_docs_cleanup EXIT
pages_source=$(cd "$(dirname "$0")/../../service/pages" && pwd)

e2e_docs_editor '{"think": [30, 30], "hold": [1, 1]}'
e2e_docs_pages "$pages_source"
cp "$E2E_LIB/origins_driver.html" "$E2E_SERVICE_PAGES/screens/crm_loader.html"

root=$XDG_DATA_HOME/Zorvane
mkdir -p "$root"
keep=$root/keep.txt
gone=$root/delete-me.txt
gone_later=$root/delete-me-later.txt
echo keep >"$keep"
echo gone >"$gone"
echo gone >"$gone_later"

# The other origin: the recording web server with the attacking page as its only page.
sed "s|@VICTIM@|$keep|" "$E2E_LIB/origins_attacker.html" >"$E2E_TMP/attacker.html"
E2E_REQUESTS=$E2E_TMP/attacker.jsonl
: >"$E2E_REQUESTS"
e2e_start attacker "$E2E_PY" "$E2E_LIB/record_server.py" --login-page "$E2E_TMP/attacker.html" \
    --log "$E2E_REQUESTS"
attacker=$(e2e_first_line attacker 10 | sed -n 's/^listening on //p')
[ -n "$attacker" ] || e2e_fail "the second web server did not start"

e2e_start_x
e2e_start_bus
e2e_start_service demo demo@zorvane.test
client_log=$E2E_TMP/client.out
e2e_start client "$E2E_BIN/zorvane" --settings "$E2E_TMP/demo.ini"

attacker_reported() { grep -q "\"path\": \"/report/$1\", \"query\": \"w=$2\"" "$E2E_REQUESTS"; }
page_polls() {
    e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" requests | grep -q '/static/e2e-commands.txt'
}
# Closes the plain alerts of the other page, confirms its questions and types "typed" into its
# prompts, until it reports STEP for WHERE.
answer_alerts_until() {
    local step=$1 where=$2 deadline=$((SECONDS + 40)) wid
    until attacker_reported "$step" "$where"; do
        [ $SECONDS -lt $deadline ] || e2e_fail "timed out waiting for the $where page to report $step"
        if wid=$(e2e_find_window zv-alert); then
            [ -z "${shot:-}" ] && { shot=1; e2e_screenshot origins-plain-alert; }
            xdotool mousemove --window "$wid" 20 20 windowfocus --sync "$wid" \
                key --clearmodifiers Return 2>/dev/null || true
        elif wid=$(e2e_find_window zv-page-confirm); then
            [ -z "${shot_confirm:-}" ] && { shot_confirm=1; e2e_screenshot origins-page-confirm; }
            xdotool windowfocus --sync "$wid" key --clearmodifiers Return 2>/dev/null || true
        elif wid=$(e2e_find_window zv-page-prompt); then
            xdotool windowfocus --sync "$wid" key --clearmodifiers ctrl+a type typed 2>/dev/null &&
                xdotool key --clearmodifiers Return 2>/dev/null || true
        fi
        sleep 0.3
    done
}
page_answered() {
    e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" page-calls |
        "$E2E_PY" -c 'import json,sys; sys.exit(0 if any(c.get("fn") == sys.argv[1] and c.get("args") == sys.argv[2:] for c in json.load(sys.stdin)) else 1)' "$@"
}

e2e_wait 40 "the tab window" e2e_find_window zv-tabs
e2e_wait 30 "the driver page" page_polls

# ---- The service's own page commands the desktop
e2e_docs_command "mac::delfile::$gone"
e2e_wait 20 "the service's delfile" e2e_docs_command_done "$E2E_DOCS_ID"
[ ! -e "$gone" ] || e2e_fail "the service's own page could not delete a file in the local root"
e2e_docs_command "mac::openf::zvbestanden/12/345.docx"
e2e_wait 30 "the service's document to open" e2e_docs_ledger_has opened "/fm/Offer (345).docx"
# Its confirm() and prompt() get the engine's plain answers, with no dialog (a dialog would hold
# the page, which reports only after both have returned).
e2e_docs_command "confirm:Go on?"
e2e_wait 20 "the service's confirm and prompt" e2e_docs_command_done "$E2E_DOCS_ID"
page_answered e2e-confirm "$E2E_DOCS_ID" false || e2e_fail "the service's confirm() did not get false"
page_answered e2e-prompt "$E2E_DOCS_ID" null || e2e_fail "the service's prompt() did not get null"
e2e_find_window zv-page-confirm >/dev/null && e2e_fail "the service's confirm() showed a dialog"

# ---- A frame of the other origin in the service's page
inside="$attacker/ZorvLogin/login.php?r=$E2E_SERVICE_URL"
e2e_docs_command "frame:$inside&w=frame"
answer_alerts_until done frame
attacker_reported confirm-true frame || e2e_fail "the frame's confirm() did not get the user's OK"
attacker_reported prompt-typed frame || e2e_fail "the frame's prompt() did not get the typed text"
attacker_reported handlers-absent frame || e2e_fail "the frame of another origin could reach the script message handlers"

# ---- A window of the other origin
e2e_docs_command "open:$inside&w=window"
answer_alerts_until done window
attacker_reported confirm-true window || e2e_fail "the other page's confirm() did not get the user's OK"
attacker_reported prompt-typed window || e2e_fail "the other page's prompt() did not get the typed text"

# Nothing of the other page's commands ran: the file is there, the document was neither
# downloaded nor opened, and the refusals name the other origin.
sleep 1  # anything wrongly started would have shown by now
[ -e "$keep" ] || e2e_fail "the other origin's page deleted a file in the local root"
e2e_docs_ledger_has opened "(346).xlsx" && e2e_fail "the other origin's page opened a company document"
ls "$root/fm" 2>/dev/null | grep -q '(346)' && e2e_fail "the other origin's page downloaded a company document"
# (The document's number as a path step, file id or file name: the log also holds times,
# cookies and page bodies, whose digits may spell it by chance.)
e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" requests | grep -Eq '(/|file_id[^0-9]{0,6})346([^0-9]|$)|346\.xlsx' &&
    e2e_fail "the other origin's page made the client ask the service for a document"
refusals=$(grep -c "page refused: $attacker is not one of the service's origins" "$client_log" || true)
[ "$refusals" -ge 2 ] || e2e_fail "expected the frame's and the window's refusals in the log, found $refusals"
e2e_screenshot origins

# ---- And the service's own page still commands the desktop
e2e_docs_command "mac::delfile::$gone_later"
e2e_wait 20 "the service's second delfile" e2e_docs_command_done "$E2E_DOCS_ID"
[ ! -e "$gone_later" ] || e2e_fail "after the other origin's page, the service's page could no longer delete"
e2e_log "PASS origins"

#!/usr/bin/env bash
# The real client killed with SIGKILL at random moments of open, edit and check-in cycles, and
# started again, at least 30 times. A page opens documents of the four office types one after
# the other in a scripted desktop application that keeps each open, as office suites do, saves
# an edit with a unique marker and closes it; now and then the page asks for a check-in pass at
# once ("sync_checkedout"). (Copies of other types, plain text for one, are never tested for use:
# a pass may check them in and remove them under an application that is still open.) The
# kills fall anywhere: during the start, the login, a download, an edit, an upload or its
# completion. A last run without a kill checks in what is left and ends in order. Then every
# edit the application saved is in a version of its document on the service, the newest version
# of each document is byte for byte the last content the editor saved, the documents
# folder is empty, the recovery folder keeps no copy, and no document is checked out any more.
# Usage: test_killtest.sh BIN_DIR [KILLS]
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/service.sh"
source "$(dirname "$0")/lib/documents.sh"
e2e_setup killtest "${1:?usage: test_killtest.sh BIN_DIR [KILLS]}"
trap e2e_docs_cleanup EXIT
kills_wanted=${2:-32}
pages_source=$(cd "$(dirname "$0")/../../service/pages" && pwd)

e2e_docs_editor '{"think": [1.2, 3.0], "hold": [0, 2.5]}'
e2e_docs_pages "$pages_source"
e2e_start_x
e2e_start_bus
e2e_start_service demo demo@zorvane.test
root=$XDG_DATA_HOME/Zorvane
fm=$root/fm
cd "$HOME"
started=$SECONDS
documents=(zvbestanden/12/345.docx zvbestanden/12/346.xlsx zvbestanden/12/347.pptx
    zvbestanden/12/348.odt)
ids=(345 346 347 348)

# Whether the editor of a document still has it open (a user opens it again only once they
# have closed it).
editing() {
    "$E2E_PY" - "$E2E_DOCS_LEDGER" "$1" <<'PY'
import json, os, sys
open_ = {}
for line in open(sys.argv[1]):
    if not line.strip():
        continue
    e = json.loads(line)
    name = e["path"].rsplit("/", 1)[-1]
    if "(" + sys.argv[2] + ")" not in name:
        continue
    if e["event"] == "opened":
        open_[e["pid"]] = True
    elif e["event"] in ("closed", "missing", "refused"):
        open_.pop(e["pid"], None)
sys.exit(0 if any(os.path.exists("/proc/%d" % p) for p in open_) else 1)
PY
}

client_pid=
run=0
start_client() {
    run=$((run + 1))
    : >"$E2E_DOCS_COMMANDS"
    "$E2E_BIN/zorvane" --settings "$E2E_TMP/demo.ini" >"$E2E_TMP/client-$run.out" 2>&1 &
    client_pid=$!
    E2E_PIDS+=("$client_pid")
}
# The client of a cycle has ended and been waited for: the cleanup must not signal its number,
# which another process may have by now.
forget_client() { unset 'E2E_PIDS[${#E2E_PIDS[@]}-1]'; }
alive() { kill -0 "$client_pid" 2>/dev/null; }

# Feeds the page commands while the client runs: an open of a document nobody is editing, and
# now and then an immediate check-in pass.
drive() {
    local n=0 i id
    while alive; do
        n=$((n + 1))
        if [ $((n % 3)) -eq 0 ]; then
            e2e_docs_command "mac::sync_checkedout::"
        else
            i=$((RANDOM % ${#documents[@]}))
            editing "${ids[i]}" && { sleep 0.3; continue; }
            e2e_docs_command "mac::openf::${documents[i]}"
        fi
        id=$E2E_DOCS_ID
        local deadline=$((SECONDS + 8))
        while alive && [ $SECONDS -lt $deadline ] && ! e2e_docs_command_done "$id"; do sleep 0.2; done
        sleep 0.$((3 + RANDOM % 7))
    done
}

kills=0
while [ $kills -lt "$kills_wanted" ]; do
    start_client
    # Anywhere from the start-up to well after the first edits have been saved.
    delay=$((500 + RANDOM % 13500))
    (sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"; kill -KILL "$client_pid" 2>/dev/null) &
    killer=$!
    drive
    { wait "$killer"; } 2>/dev/null || true
    { wait "$client_pid"; } 2>/dev/null || true
    forget_client
    kills=$((kills + 1))
    e2e_log "kill $kills after ${delay}ms ($(grep -c '"event": "saved"' "$E2E_DOCS_LEDGER" || true) edits saved so far)"
done
e2e_log "$kills kills in $((SECONDS - started))s"

# ---- The last run: nothing is killed. Once the editors are done, the run ends in order.
start_client
last_log=$E2E_TMP/client-$run.out
e2e_wait 60 "the tab window of the last run" e2e_find_window zv-tabs
tabs=$(e2e_find_window zv-tabs)
e2e_wait 60 "the editors to finish" eval '! e2e_docs_editors_running'
all_on_service() { e2e_docs markers-on-service "$E2E_DOCS_LEDGER" >/dev/null; }
e2e_wait 120 "the saved edits to reach the service" all_on_service
for left in 3 2 1; do
    xdotool mousemove --window "$tabs" 200 200 windowfocus --sync "$tabs" key --clearmodifiers ctrl+w
    e2e_wait 10 "a tab to close ($left left)" grep -qF "[zv] Total tabs: $left" "$last_log"
done
xdotool mousemove --window "$tabs" 200 200 windowfocus --sync "$tabs" key --clearmodifiers ctrl+w
e2e_wait_exit "$client_pid" 120
forget_client
[ "$E2E_EXIT_STATUS" -eq 0 ] || e2e_fail "the last run ended with status $E2E_EXIT_STATUS"

# ---- Nothing lost, nothing left behind
e2e_docs markers-on-service "$E2E_DOCS_LEDGER" || e2e_fail "saved edits are missing on the service"
e2e_docs history-exact "$E2E_DOCS_LEDGER" || e2e_fail "a document's newest version is not its last save"
left_over=$(find "$fm" -type f 2>/dev/null || true)
[ -z "$left_over" ] || e2e_fail "files left in the documents folder: $left_over"
kept=$(find "$root/recovery" -type f ! -name recovery.json 2>/dev/null || true)
[ -z "$kept" ] || e2e_fail "copies kept in the recovery folder: $kept"
if [ -f "$root/recovery/recovery.json" ]; then
    "$E2E_PY" -c 'import json,sys; sys.exit(0 if all(not e.get("file") for e in json.load(open(sys.argv[1]))) else 1)' \
        "$root/recovery/recovery.json" || e2e_fail "the recovery list names kept copies"
fi
for id in "${ids[@]}"; do
    [ "$(e2e_docs holder "$id")" = null ] || e2e_fail "document $id is still checked out"
done
saves=$(grep -c '"event": "saved"' "$E2E_DOCS_LEDGER" || true)
[ "$saves" -ge 10 ] || e2e_fail "only $saves edits were saved in the whole run: the cycles did too little"
e2e_log "PASS killtest: $kills kills, $saves saved edits all on the service ($((SECONDS - started))s)"

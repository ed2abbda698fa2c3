# Helpers of the remote-control end-to-end test: the service's pages with a driver in the home
# dashboard that raises page commands on cue, a recording office application, the station the
# client reports and remote operations queued for it through the service's admin API.
# Source it after common.sh and service.sh.

# e2e_remote_pages: a copy of the service's pages whose home dashboard runs remote_driver.js;
# sets E2E_SERVICE_PAGES (for e2e_start_service) and E2E_REMOTE_STEPS (the driver's step file).
e2e_remote_pages() {
    local source
    source=$(cd "$E2E_LIB/../../../service/pages" && pwd)
    E2E_SERVICE_PAGES=$E2E_TMP/pages
    cp -r "$source" "$E2E_SERVICE_PAGES"
    cp "$E2E_LIB/remote_driver.js" "$E2E_SERVICE_PAGES/static/e2e_remote_driver.js"
    local dashboard=$E2E_SERVICE_PAGES/screens/crm_loader.html
    grep -q '</body>' "$dashboard" || e2e_fail "the dashboard page has no </body>"
    sed -i 's#</body>#<script src="/static/e2e_remote_driver.js"></script>\n</body>#' "$dashboard"
    E2E_REMOTE_STEPS=$E2E_SERVICE_PAGES/static/e2e-remote-step.txt
    : >"$E2E_REMOTE_STEPS"
    export E2E_SERVICE_PAGES
}

# e2e_page_calls_json: the service's page-call reports, one JSON object {"fn","args","page"} a
# line.
e2e_page_calls_json() {
    e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" page-calls | "$E2E_PY" -c '
import json, sys
calls = json.load(sys.stdin)
if isinstance(calls, dict):
    calls = calls.get("page-calls", calls.get("items", calls.get("events", [])))
for c in calls:
    c = c.get("data", c) if isinstance(c, dict) else c
    print(json.dumps(c))'
}

# e2e_page_call_seen FN ARGS_JSON [PAGE_PART]: whether the page function FN was called with
# exactly these arguments (a JSON array), on a page whose address contains PAGE_PART.
e2e_page_call_seen() {
    e2e_page_calls_json | "$E2E_PY" -c '
import json, sys
fn, args, part = sys.argv[1], json.loads(sys.argv[2]), sys.argv[3]
for line in sys.stdin:
    c = json.loads(line)
    if c.get("fn") == fn and c.get("args") == args and part in (c.get("page") or ""):
        sys.exit(0)
sys.exit(1)' "$1" "$2" "${3:-}"
}

# e2e_remote_ready: waits until the dashboard's driver polls for steps (it ignores the steps
# written before its page had loaded).
e2e_remote_ready() {
    driver_polls() {
        local n
        n=$(e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" requests | "$E2E_PY" -c '
import json, sys
rs = json.load(sys.stdin)
rs = rs if isinstance(rs, list) else rs.get("requests", rs.get("items", []))
print(sum(1 for r in rs if r.get("path") == "/static/e2e-remote-step.txt"))')
        [ "$n" -ge 2 ]
    }
    e2e_wait 30 "the dashboard's driver" driver_polls
}

# e2e_remote_step ID COMMAND ARGUMENT: the dashboard raises "mac::COMMAND::ARGUMENT"; waits
# until the page reported the step.
e2e_remote_step() {
    printf '%s %s %s\n' "$1" "$2" "$3" >>"$E2E_REMOTE_STEPS"
    e2e_wait 20 "the page to run step $1 ($2)" \
        e2e_page_call_seen e2e_remote_step "[\"$1\", \"$2\"]"
}

# e2e_fake_office: a recording "office application", the default for Word, Excel and PDF
# documents, registered the freedesktop way, with a "Print" action. Opening appends
# "open PATH" to $E2E_OFFICE_LOG, appends a line to the document (the user's edit) and keeps
# the file open for a while, as an editor does; printing appends "print PATH".
e2e_fake_office() {
    E2E_OFFICE_LOG=$E2E_TMP/office.txt
    E2E_OFFICE_PIDS=$E2E_TMP/office-pids.txt
    : >"$E2E_OFFICE_LOG"
    : >"$E2E_OFFICE_PIDS"
    cat >"$E2E_TMP/fake-office" <<SH
#!/bin/sh
if [ "\$1" = "--print" ]; then
    printf 'print %s\n' "\$2" >>"$E2E_OFFICE_LOG"
    exit 0
fi
printf 'edited by the e2e test\n' >>"\$1"
printf 'open %s\n' "\$1" >>"$E2E_OFFICE_LOG"
# Holds the document open, as an editor does, for at most two minutes.
( exec 3<"\$1"; sleep 120 ) >/dev/null 2>&1 &
printf '%s\n' "\$!" >>"$E2E_OFFICE_PIDS"
SH
    chmod +x "$E2E_TMP/fake-office"
    mkdir -p "$XDG_DATA_HOME/applications"
    cat >"$XDG_DATA_HOME/applications/fake-office.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Fake office
Exec=$E2E_TMP/fake-office %f
MimeType=application/vnd.openxmlformats-officedocument.wordprocessingml.document;application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;application/pdf;
Actions=Print;

[Desktop Action Print]
Name=Print
Exec=$E2E_TMP/fake-office --print %f
DESKTOP
    cat >"$XDG_CONFIG_HOME/mimeapps.list" <<LIST
[Default Applications]
application/vnd.openxmlformats-officedocument.wordprocessingml.document=fake-office.desktop
application/vnd.openxmlformats-officedocument.spreadsheetml.sheet=fake-office.desktop
application/pdf=fake-office.desktop
LIST
}

# e2e_office_stop: ends the processes that hold documents open (the editor "closes").
e2e_office_stop() {
    local pid
    while read -r pid; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done <"$E2E_OFFICE_PIDS"
}

# e2e_station: the station name the client reports in its fast heartbeats (empty until the
# service has seen one).
e2e_station() {
    e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" heartbeats | "$E2E_PY" -c '
import json, sys
beats = json.load(sys.stdin)
if isinstance(beats, dict):
    beats = beats.get("heartbeats", beats.get("items", beats.get("events", [])))
fast = [b.get("data", b) for b in beats]
fast = [b for b in fast if b.get("kind") == "fast" and b.get("station")]
print(fast[-1]["station"] if fast else "")'
}

# e2e_queue_operation STATION NAME VALUE: one batch {NAME: VALUE} for the station's next fast
# heartbeat.
e2e_queue_operation() {
    local body
    body=$("$E2E_PY" -c 'import json, sys; print(json.dumps({"station": sys.argv[1], "operations": {sys.argv[2]: sys.argv[3]}}))' "$1" "$2" "$3")
    curl -sf -X POST -H "X-Admin-Token: $E2E_SERVICE_TOKEN" -H 'Content-Type: application/json' \
        -d "$body" "$E2E_SERVICE_URL/admin/operations" >/dev/null || e2e_fail "the service refused the operation $2"
}

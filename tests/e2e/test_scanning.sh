#!/usr/bin/env bash
# Scanning paper into a document through the real client, SANE's "test" backend (in a private
# SANE configuration, so no real scanner is touched) and the reference service. A page raises
# "scan" for a document; the Scanners window lists the test scanners with the first one
# selected; Enter scans a page, twice; Escape closes the window, and within seconds one two-page
# PDF is on the service as the document's new version. Usage: test_scanning.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/service.sh"
source "$(dirname "$0")/lib/documents.sh"
e2e_setup scanning "${1:?usage: test_scanning.sh BIN_DIR}"
trap e2e_docs_cleanup EXIT
pages_source=$(cd "$(dirname "$0")/../../service/pages" && pwd)
command -v qpdf >/dev/null || e2e_fail "qpdf is missing (scripts/install-deps installs it)"
[ -x "$E2E_BIN/zorvane-scan" ] || e2e_fail "no scanner helper at $E2E_BIN/zorvane-scan"

# Only the test backend, which needs no hardware.
export SANE_CONFIG_DIR=$E2E_TMP/sane.d
mkdir -p "$SANE_CONFIG_DIR"
echo test >"$SANE_CONFIG_DIR/dll.conf"
[ -f /etc/sane.d/test.conf ] && cp /etc/sane.d/test.conf "$SANE_CONFIG_DIR/"
"$E2E_BIN/zorvane-scan" list | grep -q '"test:0"' || e2e_fail "SANE's test backend is not installed (libsane1)"

e2e_docs_pages "$pages_source"
e2e_start_x
e2e_start_bus
e2e_start_service demo demo@zorvane.test
client_log=$E2E_TMP/client.out
e2e_start client "$E2E_BIN/zorvane" --settings "$E2E_TMP/demo.ini"
started=$SECONDS
logged() { grep -qF -- "$1" "$client_log"; }
page_polls() {
    e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" requests | grep -q '/static/e2e-commands.txt'
}
versions() {
    e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" files/349 |
        "$E2E_PY" -c 'import json,sys; print(len(json.load(sys.stdin)["versions"]))'
}
e2e_wait 40 "the tab window" e2e_find_window zv-tabs
e2e_wait 30 "the driver page" page_polls
before=$(versions)

# ---- The page asks for a scan into the signed contract (file 349)
e2e_docs_command "mac::scan::12|349"
e2e_wait 20 "the Scanners window" e2e_find_window zv-scanners
e2e_wait 20 "the test scanners in the list" logged "[zv] Scanners found: test:0, test:1"
scanner=$(e2e_find_window zv-scanners)
[ "$(xdotool getwindowname "$scanner")" = Scanners ] || e2e_fail "the window is not titled Scanners"
scans=$XDG_DATA_HOME/Zorvane/scans
sleep 0.5
xdotool windowfocus --sync "$scanner" key --clearmodifiers Return
e2e_wait 20 "the first page" test -f "$scans/Scan.png"
xdotool windowfocus --sync "$scanner" key --clearmodifiers Return
e2e_wait 20 "the second page" test -f "$scans/Scan 1.png"
sleep 0.5
e2e_screenshot scanning-window

# ---- Closing the window puts one PDF on the service
closed_at=$SECONDS
xdotool windowfocus --sync "$scanner" key --clearmodifiers Escape
e2e_wait 10 "the scan to be queued" logged "[zv] Scan queued"
e2e_wait 10 "the queue pass" logged "[zv] FORCE BID=349"
new_version() { [ "$(versions)" -gt "$before" ]; }
e2e_wait 30 "the scan to reach the service" new_version
e2e_log "the scan reached the service $((SECONDS - closed_at))s after the window closed"
e2e_find_window zv-scanners >/dev/null && e2e_fail "the Scanners window is still open"
curl -sf -H "X-Admin-Token: $E2E_SERVICE_TOKEN" "$E2E_SERVICE_URL/admin/files/349/content" \
    -o "$E2E_TMP/scan.pdf" || e2e_fail "the new version cannot be fetched"
pages=$(qpdf --show-npages "$E2E_TMP/scan.pdf") || e2e_fail "the new version is not a PDF"
[ "$pages" = 2 ] || e2e_fail "the new version has $pages pages, not 2"
[ -z "$(ls -A "$XDG_DATA_HOME/Zorvane/scans_queue")" ] || e2e_fail "the scan stayed in the queue"

# ---- A machine without a scanner: the window says so, and closing it queues nothing
: >"$SANE_CONFIG_DIR/dll.conf"
e2e_docs_command "mac::scan::12|349"
e2e_wait 20 "the Scanners window again" e2e_find_window zv-scanners
e2e_wait 20 "the search to find no scanner" logged "[zv] Scanners found: none"
scanner=$(e2e_find_window zv-scanners)
sleep 0.5
e2e_screenshot scanning-no-scanner
xdotool windowfocus --sync "$scanner" key --clearmodifiers ctrl+w
gone() { ! e2e_find_window zv-scanners >/dev/null; }
e2e_wait 10 "Ctrl+W to close the window" gone
[ "$(grep -cF "[zv] Scan queued" "$client_log")" = 1 ] || e2e_fail "an empty scan was queued"
[ -z "$(ls -A "$XDG_DATA_HOME/Zorvane/scans_queue")" ] || e2e_fail "an empty scan was queued"

e2e_log "PASS scanning ($((SECONDS - started))s)"

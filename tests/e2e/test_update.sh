#!/usr/bin/env bash
# Self-update of an installed client under an X server of its own, against the reference
# service. The build is installed as version 1.0.0 (scripts/install-user) and packed as version
# 2.0.0 (scripts/package-update), which the service announces. First the stored archive is
# tampered with: the client refuses it, shows its start window again and keeps running 1.0.0.
# Then the service serves the good archive: the client shows the update window, hands over to
# the companion and quits; the companion switches "current" to 2.0.0 and starts it, and 2.0.0
# reports its start. 1.0.0 stays beside it. Usage: test_update.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/service.sh"
e2e_setup update "${1:?usage: test_update.sh BIN_DIR}"
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(dirname "$E2E_BIN")

e2e_start_x
e2e_start_bus
e2e_start_service svc
ini=$E2E_TMP/svc.ini
grep -q '^UpdatePublicKey=.\+' "$ini" || e2e_fail "the service wrote no UpdatePublicKey"
sed -i 's/^NoUpdates=.*/NoUpdates=false/' "$ini"

inst=$E2E_TMP/inst
"$top/scripts/install-user" "$inst" "$build" >/dev/null
[ "$(readlink "$inst/current")" = "versions/1.0.0" ] || e2e_fail "install-user did not link current to 1.0.0"
[ "$("$inst/current/bin/zorvane" --version)" = "zorvane 1.0.0" ] || e2e_fail "the installed client is not 1.0.0"
"$top/scripts/package-update" 2.0.0 "$E2E_TMP/update.zip" "$build" >/dev/null

admin() { curl -sf -H "X-Admin-Token: $E2E_SERVICE_TOKEN" -H 'Content-Type: application/json' \
    -d "$2" "$E2E_SERVICE_URL/admin/$1" >/dev/null; }

# The processes whose program file is FILE (the new client is started by the companion, not here).
pids_of() {
    local p
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/exe" 2>/dev/null)" = "$1" ] && echo "${p#/proc/}"
    done
    return 0
}

# ---- A tampered archive is refused; the old version keeps working.
admin version "{\"version\": \"2.0.0\", \"archive\": \"$E2E_TMP/update.zip\"}"
blob=$(ls -t "$E2E_TMP/svc-data/blobs/" | head -n 1)
"$E2E_PY" - "$E2E_TMP/svc-data/blobs/$blob" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
data[len(data) // 2] ^= 0xFF  # one byte in the middle, same length
open(path, "wb").write(data)
PY
e2e_start old "$inst/current/bin/zorvane" --settings "$ini"
e2e_wait 60 "the refusal of the tampered archive" \
    grep -q 'update refused: the signature does not match the archive' "$E2E_TMP/old.out"
e2e_wait 20 "the start window back" grep -q 'update failed: showing the start window again' "$E2E_TMP/old.out"
e2e_wait 20 "the start window shown again" xdotool search --onlyvisible --pid "$E2E_PID_old"
sleep 1  # let the page paint for the screenshot
e2e_screenshot update-refused
[ "$(readlink "$inst/current")" = "versions/1.0.0" ] || e2e_fail "current changed after a refused archive"
[ ! -e "$inst/versions/2.0.0" ] || e2e_fail "a refused archive left a version folder"
kill -0 "$E2E_PID_old" || e2e_fail "the client ended after refusing the archive"
kill -TERM "$E2E_PID_old"
e2e_wait_exit "$E2E_PID_old" 20

# ---- The good archive: the client updates itself and 2.0.0 comes up from current.
admin version "{\"version\": \"2.0.0\", \"archive\": \"$E2E_TMP/update.zip\"}"
# The archive's answer waits a few seconds, so that the update window can be seen and shot.
admin faults '{"endpoint": "/ZorvLogin/mac_download.php", "mode": "stall", "seconds": 5, "count": 1}'
e2e_start client "$inst/current/bin/zorvane" --settings "$ini"
e2e_wait 60 "the update window" e2e_find_window zv-update
e2e_screenshot update-window
e2e_wait 90 "the hand-over to the companion" grep -q 'Daemon=.*zorvane-update' "$E2E_TMP/client.out"
e2e_wait_exit "$E2E_PID_client" 60
[ "$E2E_EXIT_STATUS" -eq 0 ] || e2e_fail "the old client ended with status $E2E_EXIT_STATUS"
e2e_wait 90 "version 2.0.0 to report its start" \
    grep -q 'zorvane-update: version 2.0.0 started' "$E2E_TMP/client.out"
for p in $(pids_of "$inst/versions/2.0.0/bin/zorvane"); do E2E_PIDS+=("$p"); done
[ -n "$(pids_of "$inst/versions/2.0.0/bin/zorvane")" ] || e2e_fail "version 2.0.0 is not running"
[ "$(readlink "$inst/current")" = "versions/2.0.0" ] || e2e_fail "current is not versions/2.0.0"
[ "$("$inst/current/bin/zorvane" --version)" = "zorvane 2.0.0" ] || e2e_fail "current is not 2.0.0"
[ -x "$inst/versions/1.0.0/bin/zorvane" ] || e2e_fail "the previous version was not kept"
grep -q 'appver=2.0.0, dbver=2.0.0' "$E2E_TMP/client.out" || e2e_fail "the new version did not check as 2.0.0"
sleep 1  # let the page paint for the screenshot
e2e_screenshot update-done

e2e_log "PASS update"

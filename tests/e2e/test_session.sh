#!/usr/bin/env bash
# The session start in the real client against the reference service: the start window shows
# the login page, which signs the demo user in by itself; the session starts, the initial tabs
# open in "pos" order with their captions, the start window closes and the tab window shows
# (a screenshot is kept); closing the tabs one by one, the last one ends the run with a log-out.
# Then a blocked company: only the exit window shows, and closing it ends the run.
# Usage: test_session.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/service.sh"
e2e_setup session "${1:?usage: test_session.sh BIN_DIR}"

e2e_start_x
e2e_start_bus

# ---- A company in good standing
e2e_start_service demo demo@zorvane.test
demo_url=$E2E_SERVICE_URL demo_token=$E2E_SERVICE_TOKEN
client_log=$E2E_TMP/client.out
e2e_start client "$E2E_BIN/zorvane" --settings "$E2E_TMP/demo.ini"
started=$SECONDS

logged() { grep -qF -- "$1" "$client_log"; }
e2e_wait 30 "the session to start" logged "[zv] <<<init params"
e2e_wait 20 "the tab window" e2e_find_window zv-tabs
e2e_log "tab window shown $((SECONDS - started))s after start"
tabs=$(e2e_find_window zv-tabs)

# The login page was the start window's first page, and asked for the session to start; the
# tabs then load their screens.
session_as_expected() {
    e2e_admin "$demo_url" "$demo_token" requests >"$E2E_TMP/requests.json" &&
        "$E2E_PY" - "$E2E_TMP/requests.json" "$client_log" <<'PY'
import json, re, sys
requests = json.load(open(sys.argv[1]))
if isinstance(requests, dict):
    requests = requests.get("requests", requests.get("items", []))
paths = [r["path"] + ("?" + r["query"] if r.get("query") else "") for r in requests]
login = [i for i, p in enumerate(paths) if p.startswith("/ZorvLogin/login.php?")]
init = [i for i, p in enumerate(paths) if p == "/api/app/init-mac"]
assert login, "no login page request"
assert init and init[0] > login[0], "no init-mac call after the login page"
# The four initial screens, each loaded once by its tab.
screens = [re.search(r"page=([a-z/]+)", p).group(1) for p in paths
           if p.startswith("/ZorvT/users/zv_mac.php?")]
for page in ("crm/loader", "crm/crm", "inbox/inbox", "agenda/agenda"):
    assert page in screens, f"screen {page} never requested: {screens}"

log = open(sys.argv[2], encoding="utf-8", errors="replace").read().splitlines()
adding = [l.split(": ", 1)[1] for l in log if l.startswith("[zv] adding tab: ")]
assert adding == ["D", "C", "I", "A"], adding
loaded = [re.match(r"\[zv\] load initial tab: (\w+)='([^']*)' \[(.*)\]$", l) for l in log
          if l.startswith("[zv] load initial tab: ")]
assert [(m.group(1), m.group(2)) for m in loaded] == [
    ("D", "Home dashboard"), ("C", "CRM"), ("I", "Inbox"), ("A", "Agenda")], loaded
assert all("h=***" in m.group(3) or "h=" not in m.group(3) for m in loaded), "a hash was logged"
print("session start as expected:", adding)
PY
}
e2e_wait 20 "the initial screens to load" session_as_expected
session_as_expected || e2e_fail "the session did not start as the service expects"

# The start window has gone: the tab window is the only window left on screen.
e2e_wait 10 "the start window to close" logged "[zv] windowWillClose"
client_windows() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$E2E_PID_client" 2>/dev/null | sort -u); do
        # Only the top-level windows: the ones with a title of their own.
        xprop -id "$w" WM_NAME 2>/dev/null | grep -q '= "' && echo "$w $(xprop -id "$w" WM_NAME WM_WINDOW_ROLE 2>/dev/null | tr '\n' ' ')"
    done
}
windows=$(client_windows)
[ "$(printf '%s\n' "$windows" | grep -c .)" -eq 1 ] ||
    e2e_fail "expected the tab window alone on screen, found: $windows"

sleep 2  # let the screens paint for the screenshot
e2e_screenshot session-tabs

# Ctrl+W closes the active tab; the last one ends the run, with a log-out at the service.
for left in 3 2 1; do
    xdotool mousemove --window "$tabs" 200 200 windowfocus --sync "$tabs" key --clearmodifiers ctrl+w
    e2e_wait 10 "a tab to close ($left left)" logged "[zv] Total tabs: $left"
done
kill -0 "$E2E_PID_client" 2>/dev/null || e2e_fail "the client ended with tabs still open"
xdotool mousemove --window "$tabs" 200 200 windowfocus --sync "$tabs" key --clearmodifiers ctrl+w
e2e_wait_exit "$E2E_PID_client" 60
[ "$E2E_EXIT_STATUS" -eq 0 ] ||
    e2e_fail "the client ended with status $E2E_EXIT_STATUS after its last tab closed"
logged "[zv] Total tabs: 0" || e2e_fail "the last tab's close was not counted"
e2e_admin "$demo_url" "$demo_token" logouts | grep -q '"werk"' ||
    e2e_fail "the service saw no log-out"

# ---- A user whose login page hands over the session parameters itself ("init"); the tab
# window's close button asks before it closes all tabs
e2e_start_service init init@zorvane.test
init_url=$E2E_SERVICE_URL init_token=$E2E_SERVICE_TOKEN
init_log=$E2E_TMP/init-client.out
e2e_start init-client "$E2E_BIN/zorvane" --settings "$E2E_TMP/init.ini"
e2e_wait 30 "the init session's tab window" e2e_find_window zv-tabs
e2e_wait 10 "the init session's tabs" test "$(grep -c '^\[zv\] load initial tab: ' "$init_log")" -eq 4
grep -qF "[zv] init params>>>" "$init_log" && e2e_fail "an init session asked the service for its parameters"
e2e_admin "$init_url" "$init_token" requests | grep -q '"/api/app/init-mac"' &&
    e2e_fail "an init session called init-mac"
tabs=$(e2e_find_window zv-tabs)

e2e_wm_close "$tabs"
e2e_wait 10 "the close-all question" e2e_find_window zv-alert
question=$(e2e_find_window zv-alert)
sleep 0.5
xdotool mousemove --window "$question" 20 20 windowfocus --sync "$question" key --clearmodifiers Escape
no_question() { ! e2e_find_window zv-alert; }
e2e_wait 10 "the question to go" no_question
sleep 0.5
e2e_find_window zv-tabs >/dev/null || e2e_fail "declining the question closed the tab window"
kill -0 "$E2E_PID_init_client" 2>/dev/null || e2e_fail "declining the question ended the client"

e2e_wm_close "$tabs"
e2e_wait 10 "the close-all question again" e2e_find_window zv-alert
question=$(e2e_find_window zv-alert)
sleep 0.5
xdotool mousemove --window "$question" 20 20 windowfocus --sync "$question" key --clearmodifiers Return
e2e_wait_exit "$E2E_PID_init_client" 60
[ "$E2E_EXIT_STATUS" -eq 0 ] || e2e_fail "the init client ended with status $E2E_EXIT_STATUS"
[ "$(grep -c '^\[zv\] tabWillCloseInBrowser: \[' "$init_log")" -eq 4 ] ||
    e2e_fail "closing the window did not close its four tabs"
e2e_admin "$init_url" "$init_token" logouts | grep -q '"werk"' ||
    e2e_fail "the init session did not log out"

# ---- A blocked company
e2e_start_service blocked blocked@zorvane.test
blocked_log=$E2E_TMP/blocked-client.out
e2e_start blocked-client "$E2E_BIN/zorvane" --settings "$E2E_TMP/blocked.ini"
e2e_wait 30 "the exit window" e2e_find_window zv-exit
exit_window=$(e2e_find_window zv-exit)
sleep 1
e2e_find_window zv-tabs >/dev/null && e2e_fail "a blocked session shows the tab window"
grep -qF "[zv] <<<init params" "$blocked_log" && e2e_fail "a blocked session went on with its parameters"
e2e_screenshot session-blocked

e2e_wm_close "$exit_window"
e2e_wait_exit "$E2E_PID_blocked_client" 30
[ "$E2E_EXIT_STATUS" -eq 0 ] || e2e_fail "the blocked client ended with status $E2E_EXIT_STATUS"

e2e_log "PASS session ($((SECONDS - started))s)"

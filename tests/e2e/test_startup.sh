#!/usr/bin/env bash
# Start-up of the real client under an X server of its own: the start window requests the login
# page with the device record, a page alert() is shown as a modal alert and answered by keyboard,
# a "notif" command reaches the desktop's notification server, and a quit request ends the
# client. Usage: test_startup.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
e2e_setup startup "${1:?usage: test_startup.sh BIN_DIR}"

unset LC_ALL LC_MESSAGES LANGUAGE

e2e_start_web "$E2E_LIB/login_page.html"

e2e_start_x
e2e_start_bus
e2e_start_notifications

# The client runs in a known locale and time zone, so that the device record's fields can be
# checked exactly. "XST-5:30" is a POSIX zone five and a half hours east of UTC (no zone database
# needed); the locale need not be installed, its name alone gives country and language.
e2e_start client env LANG=nl_NL.UTF-8 TZ=XST-5:30 "$E2E_BIN/zorvane" --settings "$E2E_TMP/client.ini"
started=$SECONDS
e2e_wait 30 "the login page request" e2e_requested /ZorvLogin/login.php
e2e_log "login page requested after $((SECONDS - started))s"

expect=$("$E2E_PY" -c 'import json, os, pwd, socket
print(json.dumps({"host": socket.gethostname(), "user": pwd.getpwuid(os.getuid()).pw_name,
    "local_root": os.environ["XDG_DATA_HOME"] + "/Zorvane",
    "country": "NL", "language": "nl-NL", "tz_hours": "5"}))')
"$E2E_PY" "$E2E_LIB/check_login_request.py" "$E2E_REQUESTS" "$expect" ||
    e2e_fail "the login request does not carry the device record"

# The page raises alert("hello"): a modal alert appears and keeps the page waiting.
e2e_wait 30 "the page to raise its alert" e2e_requested /report/before-alert
e2e_wait 15 "the alert window" e2e_find_window zv-alert
alert=$(e2e_find_window zv-alert)
sleep 0.5
e2e_requested /report/alert-answered && e2e_fail "the page went on before the alert was answered"
e2e_screenshot startup-alert
xdotool mousemove --window "$alert" 20 20 windowfocus --sync "$alert" key --clearmodifiers Return
e2e_wait 15 "the page to go on after the alert was answered" e2e_requested /report/alert-answered
e2e_find_window zv-alert >/dev/null && e2e_fail "the alert window is still open"

# The page then sends mac::notif::{...}: the notification server receives it.
e2e_wait 15 "the notification" grep -q . "$E2E_NOTIFY_LOG"
"$E2E_PY" - "$E2E_NOTIFY_LOG" <<'PY' || e2e_fail "the notification is not the page's"
import json, sys
n = json.loads(open(sys.argv[1]).readline())
print("notification:", n)
assert n["summary"] == "Hi", n["summary"]
assert "there" in n["body"] and "body" in n["body"], n["body"]
assert "default" in n["actions"][0::2], n["actions"]
PY
e2e_wait 15 "the page to go on after the notification" e2e_requested /report/notif-sent

sleep 1  # let the page paint its last state for the screenshot
e2e_screenshot startup-login

# A quit request while the login page shows ends the client at once.
kill -TERM "$E2E_PID_client"
deadline=$((SECONDS + 15))
while kill -0 "$E2E_PID_client" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || e2e_fail "the client did not end within 15s of SIGTERM"
    sleep 0.2
done
status=0
wait "$E2E_PID_client" || status=$?
[ $status -eq 0 ] || e2e_fail "the client ended with status $status after SIGTERM"
grep -q '^\[zv\] ' "$E2E_TMP/client.out" || e2e_fail "the client logged nothing in its own form"

e2e_log "PASS startup ($((SECONDS - started))s)"

#!/usr/bin/env bash
# Page commands that hand work to the desktop, through the real client: "url" opens a web
# address with the desktop's default browser (a recording stand-in registered the freedesktop
# way), refuses local files and other URL schemes, and "playsound" on a machine without a sound
# device neither fails nor keeps the page waiting. Usage: test_desktop.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
e2e_setup desktop "${1:?usage: test_desktop.sh BIN_DIR}"

# The stand-in default application for web pages, local text files and the made-up scheme, so
# that anything the client hands over is seen, also what it must not hand over.
opened=$E2E_TMP/opened.txt
: >"$opened"
cat >"$E2E_TMP/fake-browser" <<SH
#!/bin/sh
printf '%s\n' "\$@" >>"$opened"
SH
chmod +x "$E2E_TMP/fake-browser"
mkdir -p "$XDG_DATA_HOME/applications"
cat >"$XDG_DATA_HOME/applications/fake-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Fake browser
Exec=$E2E_TMP/fake-browser %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/fake-scheme;text/plain;
DESKTOP
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<LIST
[Default Applications]
x-scheme-handler/http=fake-browser.desktop
x-scheme-handler/https=fake-browser.desktop
x-scheme-handler/fake-scheme=fake-browser.desktop
text/plain=fake-browser.desktop
LIST

e2e_start_web "$E2E_LIB/desktop_page.html"
e2e_start_x
e2e_start_bus
e2e_start client "$E2E_BIN/zorvane" --settings "$E2E_TMP/client.ini"

e2e_wait 30 "the page's commands to finish" e2e_requested /report/commands-done
e2e_wait 10 "the default browser to be started" grep -q . "$opened"
sleep 1  # anything wrongly handed over would arrive by now
[ "$(cat "$opened")" = "https://www.example.test/start?x=1&y=2" ] ||
    e2e_fail "the desktop was handed: $(tr '\n' ' ' <"$opened"), expected only the web address"
grep -q 'file:///etc/hostname' "$E2E_TMP/client.out" || e2e_fail "the refused local file was not logged"
e2e_screenshot desktop
e2e_log "PASS desktop"

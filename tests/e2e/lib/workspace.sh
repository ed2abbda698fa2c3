# Helpers of the workspace end-to-end test: a stand-in default browser, the service's pages with
# a test driver in the home dashboard, steps the driver runs, and X keyboard input.
# Source it after common.sh and service.sh.

# e2e_fake_browser: a recording "default browser" for http and https addresses, registered the
# freedesktop way in the private XDG folders. Every address it is started with is appended to
# $E2E_OPENED.
e2e_fake_browser() {
    E2E_OPENED=$E2E_TMP/opened.txt
    : >"$E2E_OPENED"
    cat >"$E2E_TMP/fake-browser" <<SH
#!/bin/sh
printf '%s\n' "\$@" >>"$E2E_OPENED"
SH
    chmod +x "$E2E_TMP/fake-browser"
    mkdir -p "$XDG_DATA_HOME/applications"
    cat >"$XDG_DATA_HOME/applications/fake-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Fake browser
Exec=$E2E_TMP/fake-browser %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
DESKTOP
    cat >"$XDG_CONFIG_HOME/mimeapps.list" <<LIST
[Default Applications]
x-scheme-handler/http=fake-browser.desktop
x-scheme-handler/https=fake-browser.desktop
LIST
}

# e2e_driven_pages: a copy of the service's pages whose home dashboard runs workspace_driver.js;
# sets E2E_SERVICE_PAGES (for e2e_start_service) and E2E_STEPS (the driver's step file).
e2e_driven_pages() {
    local source
    source=$(cd "$E2E_LIB/../../../service/pages" && pwd)
    E2E_SERVICE_PAGES=$E2E_TMP/pages
    cp -r "$source" "$E2E_SERVICE_PAGES"
    cp "$E2E_LIB/workspace_driver.js" "$E2E_SERVICE_PAGES/static/e2e_driver.js"
    local dashboard=$E2E_SERVICE_PAGES/screens/crm_loader.html
    grep -q '</body>' "$dashboard" || e2e_fail "the dashboard page has no </body>"
    sed -i 's#</body>#<script src="/static/e2e_driver.js"></script>\n</body>#' "$dashboard"
    E2E_STEPS=$E2E_SERVICE_PAGES/static/e2e-step.txt
    : >"$E2E_STEPS"
    export E2E_SERVICE_PAGES
}

# e2e_page_calls URL TOKEN: the service's page-call reports as JSON lines {"fn","args","page"}.
e2e_page_calls() {
    e2e_admin "$1" "$2" page-calls | "$E2E_PY" -c '
import json, sys
calls = json.load(sys.stdin)
if isinstance(calls, dict):
    calls = calls.get("page-calls", calls.get("items", calls.get("events", [])))
for c in calls:
    c = c.get("data", c) if isinstance(c, dict) else c
    print(json.dumps(c))'
}

# e2e_page_called URL TOKEN FN ARG0: whether the page function FN was called with ARG0 first.
e2e_page_called() {
    e2e_page_calls "$1" "$2" | "$E2E_PY" -c '
import json, sys
fn, arg = sys.argv[1], sys.argv[2]
sys.exit(0 if any(json.loads(l).get("fn") == fn and (json.loads(l).get("args") or [None])[0] == arg
                  for l in sys.stdin if l.strip()) else 1)' "$3" "$4"
}

# e2e_step ID VERB ARGUMENT: the dashboard's driver runs one step; waits until it reported it.
e2e_step() {
    printf '%s %s %s\n' "$1" "$2" "$3" >>"$E2E_STEPS"
    e2e_wait 20 "the page to run step $1 ($2 $3)" \
        e2e_page_called "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" e2e_step "$1"
}

# e2e_keys WINDOW KEYS...: X keyboard input to the window, after giving it the focus.
e2e_keys() {
    local window=$1
    shift
    xdotool mousemove --window "$window" 300 300 windowfocus --sync "$window" key --clearmodifiers "$@"
}

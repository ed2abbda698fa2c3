# The reference service for the end-to-end tests: one instance per call, each with a data folder
# of its own, the demo seed and, when asked, a user who is signed in by the login page itself.
# Source it after common.sh.

# e2e_start_service NAME [AUTO_LOGIN]: starts zorvane-service on a free loopback port. Sets
# E2E_SERVICE_URL (http://127.0.0.1:PORT) and E2E_SERVICE_TOKEN (its admin token) and writes the
# client's settings to $E2E_TMP/NAME.ini.
e2e_start_service() {
    local name=$1 login=${2:-}
    [ -x "$E2E_BIN/zorvane-service" ] || e2e_fail "no service at $E2E_BIN/zorvane-service"
    local data=$E2E_TMP/$name-data
    mkdir -p "$data"
    local args=(--listen 127.0.0.1:0 --data "$data" --seed demo --client-settings "$E2E_TMP/$name.ini")
    [ -n "$login" ] && args+=(--auto-login "$login")
    # A test may serve its own copy of the pages (set E2E_SERVICE_PAGES to its folder).
    [ -n "${E2E_SERVICE_PAGES:-}" ] && args+=(--pages "$E2E_SERVICE_PAGES")
    e2e_start "$name" "$E2E_BIN/zorvane-service" "${args[@]}"
    E2E_SERVICE_URL=$(e2e_first_line "$name" 20 | sed -n 's/^listening on //p')
    [ -n "$E2E_SERVICE_URL" ] || e2e_fail "the service $name did not start"
    e2e_wait 5 "the admin token of $name" test -s "$data/admin-token"
    E2E_SERVICE_TOKEN=$(tr -d '\n' <"$data/admin-token")
    e2e_log "service $name at $E2E_SERVICE_URL"
}

# e2e_admin URL TOKEN PATH: the JSON of one of the service's admin lists (requests, logins,
# logouts, page-calls, ...).
e2e_admin() {
    curl -sf -H "X-Admin-Token: $2" "$1/admin/$3"
}

# e2e_wm_close WINDOW_ID: what a window's close button does: WM_DELETE_WINDOW to the window.
e2e_wm_close() {
    "$E2E_PY" "$E2E_LIB/wm_close.py" "$1"
}

# e2e_wait_exit PID SECONDS: waits until the process (started by this shell) has ended and sets
# E2E_EXIT_STATUS to its exit status.
e2e_wait_exit() {
    local pid=$1 deadline=$((SECONDS + $2))
    while kill -0 "$pid" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || e2e_fail "process $pid did not end within $2s"
        sleep 0.2
    done
    E2E_EXIT_STATUS=0
    wait "$pid" || E2E_EXIT_STATUS=$?
}

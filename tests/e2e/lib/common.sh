# Shared helpers for the end-to-end tests: a private home and XDG folders, an X server of its
# own, a private session bus, waits with time limits, and the cleanup of everything started.
# Source it from a test script; call e2e_setup NAME first.

E2E_PY=/usr/bin/python3   # Debian's Python, which has the D-Bus and GObject modules
E2E_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_PIDS=()

e2e_log() { echo "[e2e] $*" >&2; }

e2e_fail() {
    echo "[e2e] FAIL: $*" >&2
    exit 1
}

# Kills what the test started, newest first, and removes the temporary folder unless the test
# failed (then it is kept and named, for a person to look at).
e2e_cleanup() {
    local rc=$?
    local i
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        kill -TERM "${E2E_PIDS[i]}" 2>/dev/null || true
    done
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        local n=0
        while kill -0 "${E2E_PIDS[i]}" 2>/dev/null && [ $n -lt 30 ]; do sleep 0.1; n=$((n + 1)); done
        kill -KILL "${E2E_PIDS[i]}" 2>/dev/null || true
    done
    if [ $rc -eq 0 ]; then
        rm -rf "$E2E_TMP"
    else
        e2e_log "logs kept in $E2E_TMP"
        for f in "$E2E_TMP"/*.out; do
            [ -f "$f" ] || continue
            echo "----- $(basename "$f") (last lines)" >&2
            tail -n 40 "$f" >&2
        done
    fi
    exit $rc
}

# e2e_setup NAME BIN_DIR: checks the tools, makes the private folders and sets the traps.
e2e_setup() {
    E2E_NAME=$1
    E2E_BIN=$(cd "$2" && pwd)
    E2E_ARTIFACTS=$(dirname "$E2E_BIN")/e2e-artifacts
    mkdir -p "$E2E_ARTIFACTS"
    local tool
    for tool in Xvfb xdotool xprop import dbus-daemon timeout; do
        command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/install-deps installs it)"
    done
    [ -x "$E2E_PY" ] || e2e_fail "$E2E_PY is missing"
    [ -x "$E2E_BIN/zorvane" ] || e2e_fail "no client at $E2E_BIN/zorvane"

    E2E_TMP=$(mktemp -d "/tmp/zv-e2e-$E2E_NAME.XXXXXX")
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM

    export HOME=$E2E_TMP/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
    export XDG_RUNTIME_DIR=$E2E_TMP/runtime
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    # Nothing of the machine's desktop leaks in: settings in memory, no accessibility bus, no
    # proxy for loopback, GTK printing limited to files.
    export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
    export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
    unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY DBUS_SESSION_BUS_ADDRESS ZORVANE_SETTINGS
    mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
    printf '[Settings]\ngtk-print-backends=file\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
}

# e2e_start NAME CMD...: starts CMD in the background with its output in $E2E_TMP/NAME.out.
e2e_start() {
    local name=$1
    shift
    "$@" >"$E2E_TMP/$name.out" 2>&1 &
    local pid=$!
    E2E_PIDS+=("$pid")
    eval "E2E_PID_${name//-/_}=$pid"
}

# e2e_wait SECONDS WHAT CMD...: runs CMD every 0.2 s until it succeeds; fails the test after
# SECONDS, naming WHAT.
e2e_wait() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || e2e_fail "timed out after ${seconds}s waiting for $what"
        sleep 0.2
    done
}

# e2e_first_line NAME SECONDS: waits for the first line of NAME.out and prints it.
e2e_first_line() {
    local file=$E2E_TMP/$1.out
    e2e_wait "$2" "the first line of $1" test -s "$file"
    e2e_wait 2 "a complete first line of $1" grep -q . "$file"
    head -n 1 "$file"
}

# e2e_start_x: an X server of its own (Xvfb picks a free display) at 1440x900; sets DISPLAY.
e2e_start_x() {
    local file=$E2E_TMP/display.txt
    exec 3>"$file"
    Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp -noreset >"$E2E_TMP/xvfb.out" 2>&1 &
    E2E_PIDS+=("$!")
    exec 3>&-
    e2e_wait 20 "the X server" test -s "$file"
    export DISPLAY=":$(head -n 1 "$file")"
    e2e_wait 10 "the X server to answer" xprop -root -display "$DISPLAY"
    e2e_log "X server on $DISPLAY"
}

# e2e_start_bus: a private session bus; sets DBUS_SESSION_BUS_ADDRESS.
e2e_start_bus() {
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$E2E_TMP/bus.txt" >"$E2E_TMP/bus.out" 2>&1 &
    E2E_PIDS+=("$!")
    e2e_wait 10 "the session bus" grep -q . "$E2E_TMP/bus.txt"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$E2E_TMP/bus.txt")
    export DBUS_SESSION_BUS_ADDRESS
}

# e2e_start_notifications: the fake notification server; its calls go to notifications.jsonl.
e2e_start_notifications() {
    E2E_NOTIFY_LOG=$E2E_TMP/notifications.jsonl
    : >"$E2E_NOTIFY_LOG"
    e2e_start notifyd "$E2E_PY" "$E2E_LIB/fake_notifications.py" --log "$E2E_NOTIFY_LOG"
    e2e_wait 10 "the notification server" grep -q '^ready' "$E2E_TMP/notifyd.out"
}

# e2e_find_window ROLE: prints the id of a visible window whose WM_WINDOW_ROLE is ROLE.
e2e_find_window() {
    local wid
    for wid in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
        if xprop -id "$wid" WM_WINDOW_ROLE 2>/dev/null | grep -q "= \"$1\""; then
            echo "$wid"
            return 0
        fi
    done
    return 1
}

# e2e_screenshot NAME: the whole screen as e2e-artifacts/NAME.png.
e2e_screenshot() {
    import -display "$DISPLAY" -window root "$E2E_ARTIFACTS/$1.png" || e2e_fail "screenshot $1 failed"
    e2e_log "screenshot: $E2E_ARTIFACTS/$1.png"
}

# e2e_start_web PAGE: the recording web server with PAGE as its login page; sets E2E_BASE (its
# address), E2E_REQUESTS (its request log) and writes client settings that point every service
# address at it to $E2E_TMP/client.ini.
e2e_start_web() {
    E2E_REQUESTS=$E2E_TMP/requests.jsonl
    : >"$E2E_REQUESTS"
    e2e_start web "$E2E_PY" "$E2E_LIB/record_server.py" --login-page "$1" --log "$E2E_REQUESTS"
    E2E_BASE=$(e2e_first_line web 10 | sed -n 's/^listening on //p')
    [ -n "$E2E_BASE" ] || e2e_fail "the test web server did not start"
    e2e_log "test web server at $E2E_BASE"
    local port=${E2E_BASE##*:}
    cat >"$E2E_TMP/client.ini" <<INI
[zorvane]
AppApiRoot=$E2E_BASE/api/app/
LaravelApiRootTemplate=http://LARAVELZONE.localhost:$port/api/
LegacyWebRoot=$E2E_BASE
ZoneRoot=$E2E_BASE
WebLoginPage=$E2E_BASE/ZorvLogin/login.php
ServiceWebRoot=$E2E_BASE
CloudWebRoot=$E2E_BASE/cloud/
ServiceDomain=127.0.0.1:$port
ExternalIpLookupUrl=$E2E_BASE/geoip/getip.php
NoUpdates=true
INI
}

# e2e_requested PATH: whether the web server has seen a request for PATH.
e2e_requested() { grep -q "\"path\": \"$1\"" "$E2E_REQUESTS"; }

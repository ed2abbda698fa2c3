#!/usr/bin/env bash
# The client's command line and settings errors, which need no display: --help, an unknown
# argument, a missing and a malformed settings file each give a clear message and the exit
# status of a usage error, without a crash. Usage: test_command_line.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
e2e_setup command_line "${1:?usage: test_command_line.sh BIN_DIR}"
unset DISPLAY WAYLAND_DISPLAY

client="$E2E_BIN/zorvane"
out=$E2E_TMP/out.txt

# expect STATUS PATTERN ARGS...: the client exits with STATUS and prints PATTERN.
expect() {
    local want=$1 pattern=$2
    shift 2
    local status=0
    timeout 20 "$client" "$@" >"$out" 2>&1 || status=$?
    [ "$status" -eq "$want" ] || e2e_fail "zorvane $*: status $status, expected $want; output: $(cat "$out")"
    grep -q -- "$pattern" "$out" || e2e_fail "zorvane $*: output lacks \"$pattern\": $(cat "$out")"
}

expect 0 "Usage: zorvane" --help
expect 0 "--new-instance" --help
expect 0 "settings.ini" --help
expect 0 "^zorvane [0-9]" --version
service_version=$("$E2E_BIN/zorvane-service" --version) || e2e_fail "zorvane-service --version failed"
[[ "$service_version" =~ ^zorvane-service\ [0-9] ]] || e2e_fail "zorvane-service --version: $service_version"
expect 2 "unknown argument: --bogus" --bogus
expect 2 "needs a file name" --settings
expect 2 "cannot read settings file $E2E_TMP/missing.ini" --settings "$E2E_TMP/missing.ini"

printf '[zorvane]\nLegacyWebRoot=http://127.0.0.1:1\nthis line is not a setting\n' >"$E2E_TMP/bad.ini"
expect 2 "bad.ini: line 3" --settings "$E2E_TMP/bad.ini"
ZORVANE_SETTINGS=$E2E_TMP/bad.ini expect 2 "bad.ini: line 3"

# A settings file the client can read gets as far as the display, which is missing here.
printf '[zorvane]\nLegacyWebRoot=http://127.0.0.1:1\n' >"$E2E_TMP/good.ini"
expect 1 "cannot open the display" --settings "$E2E_TMP/good.ini"

e2e_log "PASS command line"

# Helpers of the document tests: the scripted editor registered the freedesktop way as the
# default application of the document types, a copy of the service's pages whose home dashboard
# raises the commands the test writes, and questions to the service about documents.
# Source it after common.sh and service.sh.

E2E_DOCS_TYPES="application/vnd.openxmlformats-officedocument.wordprocessingml.document
application/vnd.openxmlformats-officedocument.spreadsheetml.sheet
application/vnd.openxmlformats-officedocument.presentationml.presentation
application/vnd.oasis.opendocument.text"
# E2E_DOCS_EXTRA_TYPES: more types a test gives to the scripted editor (such as application/pdf).
E2E_DOCS_EXTRA_TYPES=${E2E_DOCS_EXTRA_TYPES:-}

# e2e_docs_editor CONFIG_JSON: registers the scripted editor (private XDG_DATA_HOME entry and
# XDG_CONFIG_HOME/mimeapps.list) with the behaviour CONFIG_JSON; its ledger is $E2E_DOCS_LEDGER.
# The editor takes the office types and offers a "Print" action; plain text goes to the same
# script as a viewer without one.
e2e_docs_editor() {
    E2E_DOCS_LEDGER=$E2E_TMP/editor.jsonl
    : >"$E2E_DOCS_LEDGER"
    printf '%s\n' "$1" >"$E2E_TMP/editor.json"
    mkdir -p "$XDG_DATA_HOME/applications"
    cat >"$XDG_DATA_HOME/applications/fake-editor.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Fake editor
Exec=$E2E_PY $E2E_LIB/fake_editor.py $E2E_DOCS_LEDGER $E2E_TMP/editor.json %f
MimeType=$(printf '%s;' $E2E_DOCS_TYPES $E2E_DOCS_EXTRA_TYPES)
Actions=print;

[Desktop Action print]
Name=Print
Exec=$E2E_PY $E2E_LIB/fake_editor.py --print $E2E_DOCS_LEDGER $E2E_TMP/editor.json %f
DESKTOP
    cat >"$XDG_DATA_HOME/applications/fake-viewer.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Fake viewer
Exec=$E2E_PY $E2E_LIB/fake_editor.py $E2E_DOCS_LEDGER $E2E_TMP/editor.json %f
MimeType=text/plain;
DESKTOP
    {
        echo "[Default Applications]"
        local t
        for t in $E2E_DOCS_TYPES $E2E_DOCS_EXTRA_TYPES; do echo "$t=fake-editor.desktop"; done
        echo "text/plain=fake-viewer.desktop"
    } >"$XDG_CONFIG_HOME/mimeapps.list"
}

# e2e_docs_start_client SOURCE_PAGES: the driver pages, an X server, a bus, the service with
# the demo user signed in and the client; returns once the tab window shows and the driver page
# polls for commands. Sets client_log and the tab window's id in E2E_DOCS_TABS.
e2e_docs_start_client() {
    e2e_docs_pages "$1"
    e2e_start_x
    e2e_start_bus
    e2e_start_service demo demo@zorvane.test
    client_log=$E2E_TMP/client.out
    e2e_start client "$E2E_BIN/zorvane" --settings "$E2E_TMP/demo.ini"
    e2e_wait 40 "the tab window" e2e_find_window zv-tabs
    e2e_wait 30 "the driver page" e2e_docs_page_polls
    E2E_DOCS_TABS=$(e2e_find_window zv-tabs)
}

# e2e_docs_page_polls: the driver page has asked for its commands at least once.
e2e_docs_page_polls() {
    e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" requests | grep -q '/static/e2e-commands.txt'
}

# e2e_docs_pages SOURCE_PAGES: a copy of the service's pages in which the home dashboard is the
# test's driver page. Sets E2E_SERVICE_PAGES (for e2e_start_service) and E2E_DOCS_COMMANDS.
e2e_docs_pages() {
    E2E_SERVICE_PAGES=$E2E_TMP/pages
    rm -rf "$E2E_SERVICE_PAGES"
    cp -r "$1" "$E2E_SERVICE_PAGES"
    cp "$E2E_LIB/docs_driver.html" "$E2E_SERVICE_PAGES/screens/crm_loader.html"
    E2E_DOCS_COMMANDS=$E2E_SERVICE_PAGES/static/e2e-commands.txt
    : >"$E2E_DOCS_COMMANDS"
    E2E_DOCS_NEXT_ID=1
    export E2E_SERVICE_PAGES
}

# e2e_docs_command TEXT: the driver page raises TEXT ("mac::openf::..."); sets E2E_DOCS_ID.
e2e_docs_command() {
    E2E_DOCS_ID=$E2E_DOCS_NEXT_ID
    E2E_DOCS_NEXT_ID=$((E2E_DOCS_NEXT_ID + 1))
    printf '%s\t%s\n' "$E2E_DOCS_ID" "$1" >>"$E2E_DOCS_COMMANDS"
}

# e2e_docs_command_done ID: whether the driver page has raised command ID.
e2e_docs_command_done() {
    e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" page-calls |
        "$E2E_PY" -c 'import json,sys; sys.exit(0 if any(c.get("fn") == "e2e-command-done" and c.get("args") == [sys.argv[1]] for c in json.load(sys.stdin)) else 1)' "$1"
}

# e2e_docs CMD ARGS...: docs_check.py against the test's service.
e2e_docs() { "$E2E_PY" "$E2E_LIB/docs_check.py" "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" "$@"; }

# e2e_docs_ledger_has EVENT SUFFIX: whether the editor's ledger has EVENT for a file whose path
# ends in SUFFIX.
e2e_docs_ledger_has() {
    "$E2E_PY" -c 'import json, sys
entries = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
sys.exit(0 if any(e["event"] == sys.argv[2] and e["path"].endswith(sys.argv[3]) for e in entries) else 1)' \
        "$E2E_DOCS_LEDGER" "$1" "$2"
}

# e2e_docs_stop_editors: ends the scripted editors that are still running (they outlive the
# client, as desktop applications do).
e2e_docs_stop_editors() {
    [ -f "${E2E_DOCS_LEDGER:-}" ] || return 0
    local pid
    for pid in $("$E2E_PY" -c 'import json,sys; print(" ".join(sorted({str(json.loads(l)["pid"]) for l in open(sys.argv[1]) if l.strip()})))' "$E2E_DOCS_LEDGER"); do
        # Only an editor of this test: an ended editor's number may belong to another process now.
        { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -qF "$E2E_DOCS_LEDGER" || continue
        kill -TERM "$pid" 2>/dev/null || true
    done
}

# e2e_docs_editors_running: whether an editor has opened a file and not yet closed it.
e2e_docs_editors_running() {
    "$E2E_PY" - "$E2E_DOCS_LEDGER" <<'PY'
import json, os, sys
open_ = {}
for line in open(sys.argv[1]):
    if not line.strip():
        continue
    e = json.loads(line)
    if e["event"] == "opened":
        open_[e["pid"]] = True
    elif e["event"] in ("closed", "missing", "refused"):
        open_.pop(e["pid"], None)
alive = [p for p in open_ if os.path.exists("/proc/%d" % p)]
sys.exit(0 if alive else 1)
PY
}

# e2e_docs_unlock: read-only copies left behind by a failed test may carry the immutable
# attribute (when the test runs with the rights to set it); it is cleared so that the temporary
# folder can go.
e2e_docs_unlock() {
    command -v chattr >/dev/null || return 0
    find "$E2E_TMP" -type f -name 'READONLY - *' -exec chattr -ia {} + 2>/dev/null || true
}

# e2e_docs_cleanup: the EXIT trap of a document test: the editors and locks go, then the usual
# cleanup with the test's exit status.
e2e_docs_cleanup() {
    local rc=$?
    e2e_docs_stop_editors
    e2e_docs_unlock
    (exit $rc)
    e2e_cleanup
}

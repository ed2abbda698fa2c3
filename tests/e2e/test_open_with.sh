#!/usr/bin/env bash
# A document of a type no application is registered for: the client offers the desktop's
# application chooser for it instead of failing in silence; a chooser closed without a choice
# opens nothing and says so in the log. Usage: test_open_with.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/service.sh"
source "$(dirname "$0")/lib/documents.sh"
e2e_setup open-with "${1:?usage: test_open_with.sh BIN_DIR}"
trap e2e_docs_cleanup EXIT
pages_source=$(cd "$(dirname "$0")/../../service/pages" && pwd)

# Presentations have no application: the editor takes the other office types only.
E2E_DOCS_TYPES=$(printf '%s\n' "$E2E_DOCS_TYPES" | grep -v presentationml)
e2e_docs_editor '{"think": [0.5, 0.5], "hold": [1, 1]}'
e2e_docs_start_client "$pages_source"
logged() { grep -qF -- "$1" "$client_log"; }

e2e_docs_command "mac::openf::zvbestanden/12/347.pptx"
e2e_wait 30 "the question for an application" logged "has no default application; asking the user"
chooser() { xdotool search --onlyvisible --name 'Select Application|Open With' | head -n 1 | grep .; }
e2e_wait 15 "the application chooser" chooser
sleep 1
e2e_screenshot open-with-chooser
win=$(chooser)
xdotool windowfocus --sync "$win" key --clearmodifiers Escape
e2e_wait 15 "the chooser to close without a choice" logged "no application chosen for Sales pitch (347).pptx; not opened"
chooser >/dev/null && e2e_fail "the chooser is still open"
e2e_ledger_empty() { ! grep -q . "$E2E_DOCS_LEDGER"; }
e2e_ledger_empty || e2e_fail "an application was started without a choice"
e2e_log "PASS open-with"

#!/usr/bin/env bash
# A download that stalls is visible: the card over the page names the document and what it is
# waiting for, and its Cancel (Alt+C) ends the download with nothing written in place; the next
# open of the same document fetches it as usual. Usage: test_transfer_progress.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/service.sh"
source "$(dirname "$0")/lib/documents.sh"
e2e_setup transfer-progress "${1:?usage: test_transfer_progress.sh BIN_DIR}"
trap e2e_docs_cleanup EXIT
pages_source=$(cd "$(dirname "$0")/../../service/pages" && pwd)

e2e_docs_editor '{"think": [0.3, 0.3], "hold": [1, 1]}'
e2e_docs_start_client "$pages_source"
logged() { grep -qF -- "$1" "$client_log"; }
tabs=$E2E_DOCS_TABS
fm=$XDG_DATA_HOME/Zorvane/fm

# The next download stalls for 20 seconds before the service answers.
curl -sf -X POST -H "X-Admin-Token: $E2E_SERVICE_TOKEN" -H 'Content-Type: application/json' \
    -d '{"endpoint": "download", "mode": "stall", "seconds": 20}' \
    "$E2E_SERVICE_URL/admin/faults" >/dev/null || e2e_fail "the service refused the fault"
e2e_docs_command "mac::openf::zvbestanden/12/345.docx"
e2e_wait 20 "the download to begin" logged "download file: 345"
sleep 1
e2e_screenshot transfer-stalled

xdotool windowfocus --sync "$tabs" key --clearmodifiers alt+c
e2e_wait 10 "the cancel" logged "download of Offer (345).docx cancelled by the user"
[ -e "$fm/Offer (345).docx" ] && e2e_fail "a cancelled download left the document in place"
ls -a "$fm" | grep -q zvpart && e2e_fail "a cancelled download left a partial file"
e2e_docs_ledger_has saved "/fm/Offer (345).docx" && e2e_fail "the editor opened a cancelled download"
sleep 0.5
e2e_screenshot transfer-cancelled

# The same document opens normally afterwards.
e2e_docs_command "mac::openf::zvbestanden/12/345.docx"
e2e_wait 40 "the editor to get the document" e2e_docs_ledger_has saved "/fm/Offer (345).docx"
e2e_log "PASS transfer-progress"

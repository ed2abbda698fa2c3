#!/usr/bin/env bash
# An edit saved the moment the document has arrived, within the second of the download, reaches
# the service, and opening the document a second time does not lose it. The scripted editor is
# the default application of PDFs and office documents here and saves at once; a PDF counts as in
# use whatever its viewer does, so its second open fetches it again unless the copy holds unsent
# changes. In the end every saved edit is a version on the service byte for byte, and the newest
# version of each document is the last content its editor saved. Usage: test_same_second_edit.sh
# BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/service.sh"
E2E_DOCS_EXTRA_TYPES=application/pdf
source "$(dirname "$0")/lib/documents.sh"
e2e_setup same_second_edit "${1:?usage: test_same_second_edit.sh BIN_DIR}"
trap e2e_docs_cleanup EXIT
pages_source=$(cd "$(dirname "$0")/../../service/pages" && pwd)

e2e_docs_editor '{"at_once": true, "hold": [15, 15]}'
e2e_docs_pages "$pages_source"
e2e_start_x
e2e_start_bus
e2e_start_service demo demo@zorvane.test
client_log=$E2E_TMP/client.out
e2e_start client "$E2E_BIN/zorvane" --settings "$E2E_TMP/demo.ini"
started=$SECONDS
fm=$XDG_DATA_HOME/Zorvane/fm

page_polls() {
    e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" requests | grep -q '/static/e2e-commands.txt'
}
saves_of() {
    "$E2E_PY" -c 'import json, sys
print(sum(1 for l in open(sys.argv[1]) if l.strip() and json.loads(l)["event"] == "saved" and json.loads(l)["path"].endswith(sys.argv[2])))' \
        "$E2E_DOCS_LEDGER" "$1"
}
at_least() { [ "$(saves_of "$1")" -ge "$2" ]; }
on_service() { [ "$(e2e_docs latest-sha "$1")" = "$2" ]; }
e2e_wait 40 "the tab window" e2e_find_window zv-tabs
e2e_wait 30 "the driver page" page_polls

pdf="/fm/Signed contract (349).pdf"
docx="/fm/Offer (345).docx"
for doc in 349.pdf 345.docx; do
    case $doc in 349.pdf) suffix=$pdf ;; *) suffix=$docx ;; esac
    e2e_docs_command "mac::openf::zvbestanden/12/$doc"
    e2e_wait 20 "the editor to save $doc" at_least "$suffix" 1
    # Opened again at once, before the pass has had a chance to send the edit.
    e2e_docs_command "mac::openf::zvbestanden/12/$doc"
done

# The PDF's second open gives the copy with the edit to a second editor, which saves again.
e2e_wait 30 "the second save of the PDF" at_least "$pdf" 2
pdf_sha=$(e2e_docs saved "$E2E_DOCS_LEDGER" "$pdf")
docx_sha=$(e2e_docs saved "$E2E_DOCS_LEDGER" "$docx")
e2e_wait 30 "the PDF's last edit on the service" on_service 349 "$pdf_sha"
e2e_wait 30 "the document's edit on the service" on_service 345 "$docx_sha"
e2e_docs markers-on-service "$E2E_DOCS_LEDGER" || e2e_fail "a saved edit is missing on the service"
grep -qF "[zv] Bestand to DOWNLOAD, already exist! $XDG_DATA_HOME/Zorvane$pdf" "$client_log" ||
    e2e_fail "the second open of the PDF did not find the copy"
e2e_screenshot same-second-edit
grep -E '\[zv\] .*(changed within the second|has changes the service does not have|saved while it was downloaded|changed without a change)' \
    "$client_log" | while read -r line; do e2e_log "client: $line"; done

e2e_log "PASS same-second edits ($((SECONDS - started))s)"

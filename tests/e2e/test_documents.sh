#!/usr/bin/env bash
# A document's round trip through the real client and the reference service. A page opens a
# .docx; a scripted desktop application, registered as the default application for its type,
# edits and saves it and stays open a moment longer. The new version reaches the service with
# exactly the saved bytes; once the application has closed it and the settle time has passed,
# the copy is reported checked in and removed. A read-only copy cannot be changed and is never
# reported as checked out; a PDF goes through the print dialog to the file printer unchanged, an
# image is printed as a page, an office document by its application's "Print" action, and a
# type nothing can print gives a message.
# Last, a spreadsheet saved and still open when the run ends is checked in by the close before
# the documents folder is cleared. Usage: test_documents.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/service.sh"
source "$(dirname "$0")/lib/documents.sh"
e2e_setup documents "${1:?usage: test_documents.sh BIN_DIR}"
trap e2e_docs_cleanup EXIT
pages_source=$(cd "$(dirname "$0")/../../service/pages" && pwd)

# The document stays open in its application for a while after the save, so that the upload
# finds it open and only the settle time lets it go; the spreadsheet stays open until the test
# ends it.
e2e_docs_editor '{"think": [1.2, 1.5], "hold": [8, 8], "hold_by_ext": {"xlsx": [600, 600]}}'
e2e_docs_pages "$pages_source"
e2e_start_x
e2e_start_bus
e2e_start_service demo demo@zorvane.test
client_log=$E2E_TMP/client.out
cd "$HOME"  # the file printer writes output.pdf into the current folder
e2e_start client "$E2E_BIN/zorvane" --settings "$E2E_TMP/demo.ini"
started=$SECONDS
fm=$XDG_DATA_HOME/Zorvane/fm

logged() { grep -qF -- "$1" "$client_log"; }
page_polls() {
    e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" requests | grep -q '/static/e2e-commands.txt'
}
e2e_wait 40 "the tab window" e2e_find_window zv-tabs
e2e_wait 30 "the driver page" page_polls
tabs=$(e2e_find_window zv-tabs)

# ---- Open, edit, upload
e2e_docs_command "mac::openf::zvbestanden/12/345.docx"
e2e_wait 20 "the editor to save the document" e2e_docs_ledger_has saved "/fm/Offer (345).docx"
saved_at=$SECONDS
saved=$(e2e_docs saved "$E2E_DOCS_LEDGER" "/fm/Offer (345).docx")
e2e_docs holder 345 | grep -q '"platform": "m"' || e2e_fail "the service does not have the document checked out"
on_service() { [ "$(e2e_docs latest-sha "$1")" = "$2" ]; }
e2e_wait 20 "the edit to reach the service" on_service 345 "$saved"
e2e_log "the edit reached the service $((SECONDS - saved_at))s after the save"
e2e_screenshot documents-open

# ---- A read-only copy
e2e_docs_command "mac::opens3readonly::zvbestanden/12/348.odt"
e2e_wait 20 "the read-only copy to be opened" e2e_docs_ledger_has refused "/fm/READONLY - Meeting notes (348).odt"
[ "$(stat -c %a "$fm/READONLY - Meeting notes (348).odt")" = 444 ] || e2e_fail "the read-only copy is not 0444"
e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" file-log | grep -q '"file_id": *"348"' &&
    e2e_fail "a read-only copy was reported as checked out"

# ---- Printing a PDF through the print dialog
e2e_docs_command "mac::printfile::zvbestanden/12/349.pdf"
print_dialog() { xdotool search --onlyvisible --name '^Print$' 2>/dev/null | head -n 1 | grep .; }
e2e_wait 20 "the print dialog" print_dialog
dialog=$(print_dialog)
sleep 1
e2e_screenshot documents-print-dialog
# The file printer is the only printer: chosen in the list, it prints to output.pdf in the
# client's current folder.
xdotool mousemove --window "$dialog" 80 88 click 1
sleep 1
xdotool windowfocus --sync "$dialog" key --clearmodifiers Return
e2e_wait 20 "the print job" test -s "$HOME/output.pdf"
cmp -s "$HOME/output.pdf" <(curl -sf -H "X-Admin-Token: $E2E_SERVICE_TOKEN" "$E2E_SERVICE_URL/admin/files/349/content") ||
    e2e_fail "the printed PDF differs from the document"

# An image is drawn onto a page of its own.
rm -f "$HOME/output.pdf"
e2e_docs_command "mac::printfile::zvbestanden/12/350.png"
e2e_wait 20 "the print dialog for the image" print_dialog
dialog=$(print_dialog)
sleep 1
xdotool mousemove --window "$dialog" 80 88 click 1
sleep 1
xdotool windowfocus --sync "$dialog" key --clearmodifiers Return
e2e_wait 20 "the image's print job" test -s "$HOME/output.pdf"
[ "$(head -c 4 "$HOME/output.pdf")" = "%PDF" ] || e2e_fail "the image did not print as a page"

# Other types go to their application's "Print" action, or the user hears why they cannot.
e2e_docs_command "mac::printfile::zvbestanden/12/347.pptx"
e2e_wait 20 "the application's print action" e2e_docs_ledger_has printed "/fm/Sales pitch (347).pptx"
e2e_docs_command "mac::printfile::zvbestanden/12/351.txt"
e2e_wait 20 "the message that the text cannot be printed" e2e_find_window zv-alert
alert=$(e2e_find_window zv-alert)
sleep 0.5
e2e_screenshot documents-not-printable
xdotool mousemove --window "$alert" 20 20 windowfocus --sync "$alert" key --clearmodifiers Return
grep -qF "[zv] printfilelocal: $fm/Read me (351).txt cannot be printed" "$client_log" ||
    e2e_fail "the unprintable text was not reported"

# ---- Checked in once closed and settled
checked_in() { e2e_docs checked-in 345 && [ ! -e "$fm/Offer (345).docx" ]; }
e2e_wait 90 "the settled copy to be checked in and removed" checked_in
e2e_log "checked in and removed $((SECONDS - saved_at))s after the save"
[ $((SECONDS - saved_at)) -ge 45 ] || e2e_fail "checked in before the settle time had passed"
[ "$(e2e_docs holder 345)" = null ] || e2e_fail "the service still has the document checked out"
[ "$(e2e_docs latest-sha 345)" = "$saved" ] || e2e_fail "the service's newest version is not the saved one"

# ---- A spreadsheet saved and still open when the run ends
e2e_docs_command "mac::openf::zvbestanden/12/346.xlsx"
e2e_wait 20 "the editor to save the spreadsheet" e2e_docs_ledger_has saved "/fm/Budget 2024 (346).xlsx"
sheet=$(e2e_docs saved "$E2E_DOCS_LEDGER" "/fm/Budget 2024 (346).xlsx")
for left in 3 2 1; do
    xdotool mousemove --window "$tabs" 200 200 windowfocus --sync "$tabs" key --clearmodifiers ctrl+w
    e2e_wait 10 "a tab to close ($left left)" logged "[zv] Total tabs: $left"
done
xdotool mousemove --window "$tabs" 200 200 windowfocus --sync "$tabs" key --clearmodifiers ctrl+w
e2e_wait_exit "$E2E_PID_client" 120
[ "$E2E_EXIT_STATUS" -eq 0 ] || e2e_fail "the client ended with status $E2E_EXIT_STATUS"
[ "$(e2e_docs latest-sha 346)" = "$sheet" ] || e2e_fail "the close did not check in the open spreadsheet"
left_over=$(find "$fm" -type f 2>/dev/null | grep -v '/\.~lock\.' || true)
[ -z "$left_over" ] || e2e_fail "the close left files in the documents folder: $left_over"
e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" checkout-resets | grep -q '"cleared"' ||
    e2e_fail "the close did not reset the station's check-outs"
e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" logouts | grep -q '"werk"' ||
    e2e_fail "the close did not log out"
[ "$(e2e_docs holder 346)" = null ] || e2e_fail "the spreadsheet is still checked out on the service"

e2e_log "PASS documents ($((SECONDS - started))s)"

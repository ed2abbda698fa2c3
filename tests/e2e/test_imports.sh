#!/usr/bin/env bash
# The contacts import through the real client, against a private Evolution Data Server seeded
# with three vCards: the CRM screen's "Import address book" button sends every contact of the
# desktop's address book to the reference service, which holds them, sorted by display name,
# under the page's import key once the import is closed; the user is told by a notification.
# The agenda's "Import calendar" button shows the Calendars window; the seeded calendar is
# checked and imported through the keyboard, the count confirmed, and the service holds its
# events with their occurrences (an excluded date left out).
# Usage: test_imports.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/service.sh"
e2e_setup imports "${1:?usage: test_imports.sh BIN_DIR}"
[ -x /usr/libexec/evolution-data-server/evolution-addressbook-factory ] ||
    [ -x /usr/libexec/evolution-addressbook-factory ] ||
    e2e_fail "evolution-data-server is missing (scripts/install-deps installs it)"

# The CRM screen presses its own import button once it has loaded.
source_pages=$(cd "$E2E_LIB/../../../service/pages" && pwd)
export E2E_SERVICE_PAGES=$E2E_TMP/pages
cp -r "$source_pages" "$E2E_SERVICE_PAGES"
crm=$E2E_SERVICE_PAGES/screens/crm_crm.html
grep -q '</body>' "$crm" || e2e_fail "the CRM page has no </body>"
sed -i 's#</body>#<script>setTimeout(function () { document.getElementById("import-ab").click(); }, 500);</script>\n</body>#' "$crm"
agenda=$E2E_SERVICE_PAGES/screens/agenda_agenda.html
grep -q "getElementById('import-cal')" "$agenda" || e2e_fail "the agenda page has no calendar import"
sed -i 's#</body>#<script>setTimeout(function () { document.getElementById("import-cal").click(); }, 500);</script>\n</body>#' "$agenda"

e2e_start_x
# The bus inherits the private folders set up above, and so do the address-book services it
# starts on demand.
e2e_start_bus
e2e_start_notifications
e2e_start seed "$E2E_PY" "$E2E_LIB/eds_seed.py" contacts "$E2E_LIB/contacts.vcf"
e2e_wait 60 "the address book to be seeded" grep -q '^seeded 3' "$E2E_TMP/seed.out"
e2e_start seedcal "$E2E_PY" "$E2E_LIB/eds_seed.py" calendar Team "$E2E_LIB/team.ics"
e2e_wait 60 "the calendar to be seeded" grep -q '^seeded 2' "$E2E_TMP/seedcal.out"

e2e_start_service demo demo@zorvane.test
client_log=$E2E_TMP/client.out
e2e_start client "$E2E_BIN/zorvane" --settings "$E2E_TMP/demo.ini"

logged() { grep -qF -- "$1" "$client_log"; }
e2e_wait 60 "the contacts import to end" logged "[zv] Import contacts ab_"
grep -F "[zv] Import contacts ab_" "$client_log" | grep -q ': 1 of 1 batches accepted, 0 failed, 0 refused' ||
    e2e_fail "the import did not end well: $(grep -F '[zv] Import contacts' "$client_log")"
key=$(grep -F "[zv] Import contacts ab_" "$client_log" | head -n 1 | sed 's/^\[zv\] Import contacts \([^ ]*\) ended.*/\1/')

e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" "imports/$key" >"$E2E_TMP/import.json" ||
    e2e_fail "the service holds no import $key"
"$E2E_PY" - "$E2E_TMP/import.json" <<'PY' || e2e_fail "the service's import is not as expected"
import json, sys
state = json.load(open(sys.argv[1]))
assert state["kind"] == "contacts", state
assert state["announced"] == 3 and state["closed"] and state["closed_count"] == 3, state
items = state["items"]
# Sorted by display name, case-insensitively: the company under its name, then "bob Baker"
# before "Carla Zimmer" (a plain byte order would put "Carla" first).
assert [i["source_contact_id"] for i in items] == ["e2e-acme", "e2e-baker", "e2e-zimmer"], items
alice = items[2]
assert alice["firstname"] == "Carla" and alice["lastname"] == "Zimmer" and alice["prefix"] == "Dr.", alice
assert alice["naw_id"] == "77" and alice["group"] == "Friends" and alice["dob"] == "1980-05-17", alice
assert alice["phones"] == [{"number": "+31 6 1234 5678", "type": "Mobile"}], alice["phones"]
assert alice["addresses"][0]["city"] == "Utrecht" and alice["addresses"][0]["type"] == "Work", alice
assert alice["lastModifiedDateTime"], "REV gives the modification date"
# The property is defined in the books, so a person without a value has no naw_id member.
assert "naw_id" not in items[1] and items[1]["company_id"] == "", items[1]
assert items[0]["company"] == "Acme" and items[0]["department"] == "Sales", items[0]
print("import as expected:", [i["source_contact_id"] for i in items])
PY
e2e_wait 10 "the notification of the import" grep -q '3 contacts sent' "$E2E_NOTIFY_LOG"

# ---- The calendar import: the agenda screen pressed its button at load; the Calendars window
# lists the desktop's calendars. The seeded one is checked (Enter on its row) and imported.
e2e_wait 30 "the calendar list" logged "[zv] import_calendar: calendars: "
e2e_wait 20 "the Calendars window" e2e_find_window zv-calendars
calendars=$(e2e_find_window zv-calendars)
names=$(grep -F "[zv] import_calendar: calendars: " "$client_log" | head -n 1 | sed 's/^.*calendars: //')
index=$("$E2E_PY" -c 'import sys; print(sys.argv[1].split("|").index("Team"))' "$names") ||
    e2e_fail "the seeded calendar is not listed: $names"
e2e_screenshot calendars-window
keys=()
for ((i = 0; i < index; i++)); do keys+=(Down); done
xdotool mousemove --window "$calendars" 10 10 windowfocus --sync "$calendars" key --clearmodifiers "${keys[@]}" Return alt+i
# The count is confirmed with the question's first button.
e2e_wait 60 "the confirmation" e2e_find_window zv-alert
question=$(e2e_find_window zv-alert)
e2e_screenshot calendars-confirm
xdotool mousemove --window "$question" 20 20 windowfocus --sync "$question" key --clearmodifiers Return
e2e_wait 30 "the calendar import to end" logged "[zv] Import events cal_"
grep -F "[zv] Import events cal_" "$client_log" | grep -q ': 1 of 1 batches accepted, 0 failed, 0 refused' ||
    e2e_fail "the calendar import did not end well: $(grep -F '[zv] Import events' "$client_log")"
calkey=$(grep -F "[zv] Import events cal_" "$client_log" | head -n 1 | sed 's/^\[zv\] Import events \([^ ]*\) ended.*/\1/')
e2e_admin "$E2E_SERVICE_URL" "$E2E_SERVICE_TOKEN" "imports/$calkey" >"$E2E_TMP/events.json" ||
    e2e_fail "the service holds no import $calkey"
"$E2E_PY" - "$E2E_TMP/events.json" <<'PY' || e2e_fail "the service's event import is not as expected"
import json, sys
state = json.load(open(sys.argv[1]))
assert state["kind"] == "events" and state["closed"] and state["closed_count"] == 4, state
items = state["items"]
weekly = [i for i in items if i["source_event_id"] == "e2e-weekly"]
review = [i for i in items if i["source_event_id"] == "e2e-review"]
# Four Mondays less the excluded one.
assert len(weekly) == 3 and len({i["occurenceDate"] for i in weekly}) == 3, weekly
assert all(i["calendar"] == "Team" and i["title"] == "Team meeting" for i in weekly), weekly
assert weekly[0]["recurrence"]["frequency"] == "1" and weekly[0]["recurrence"]["daysOfTheWeek"] == [2], weekly[0]
assert len(review) == 1 and review[0]["location"] == "Room 1" and review[0]["alarms"] == "-900.000000", review
assert "recurrence" not in review[0] and "occurenceDate" not in review[0], review[0]
print("events as expected:", sorted(i["occurenceDate"] for i in weekly))
PY
calendars_closed() { ! e2e_find_window zv-calendars; }
e2e_wait 20 "the Calendars window to close" calendars_closed
e2e_screenshot imports
e2e_log "PASS imports"

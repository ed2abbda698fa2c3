#!/usr/bin/env bash
# Where pages' links and windows go, in the real client against the reference service. The home
# dashboard of a copy of the service's pages carries a test driver that plays the page on cue:
#   - it opens another screen: a new tab; opening it again selects that tab, no second one;
#   - it opens the chat page: one fixed-size popup window; a second request brings it forward;
#   - it navigates to an outside address: the desktop's default browser (a recording stand-in)
#     gets it, and the page stays;
#   - the menu bar shows the GoTo menu and the module menu of the active tab, and follows it;
#     GoTo keys (Control + key) select a tab, and when the tab has gone, the entry reaches the
#     contacts page's navigation function (the service's page-call list shows it).
# Screenshots of the tab window with an open menu and of the popup are kept.
# Usage: test_workspace.sh BIN_DIR
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/service.sh"
source "$(dirname "$0")/lib/workspace.sh"
e2e_setup workspace "${1:?usage: test_workspace.sh BIN_DIR}"

e2e_fake_browser
e2e_driven_pages
e2e_start_x
e2e_start_bus
e2e_start_service demo demo@zorvane.test
base=$E2E_SERVICE_URL token=$E2E_SERVICE_TOKEN
client_log=$E2E_TMP/client.out
e2e_start client "$E2E_BIN/zorvane" --settings "$E2E_TMP/demo.ini"

logged() { grep -qF -- "$1" "$client_log"; }
count_logged() { grep -cF -- "$1" "$client_log" || true; }
# How many times the client asked the service for a path (with its query, as text).
requested() {
    e2e_admin "$base" "$token" requests | "$E2E_PY" -c '
import json, sys
rs = json.load(sys.stdin)
rs = rs if isinstance(rs, list) else rs.get("requests", rs.get("items", []))
needle = sys.argv[1]
print(sum(1 for r in rs if needle in r["path"] + "?" + (r.get("query") or "")))' "$1"
}
# The last complete layout the menu bar logged.
menu_bar() { grep -F '[zv] menu bar: ' "$client_log" | tail -n 1 | sed 's/^\[zv\] menu bar: //'; }
# Predicates for e2e_wait, which runs its command again and again.
requested_at_least() { [ "$(requested "$2")" -ge "$1" ]; }
logged_at_least() { [ "$(count_logged "$2")" -ge "$1" ]; }
menu_bar_is() { [ "$(menu_bar)" = "$1" ]; }
has_other_windows() { [ -n "$(other_windows)" ]; }
# The client's visible windows other than the tab window.
other_windows() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$E2E_PID_client" 2>/dev/null); do
        [ "$w" = "$tabs" ] || echo "$w"
    done | sort -u
}

e2e_wait 40 "the session to start" logged "[zv] <<<init params"
e2e_wait 30 "the tab window" e2e_find_window zv-tabs
tabs=$(e2e_find_window zv-tabs)
e2e_wait 30 "the dashboard's driver" requested_at_least 1 /static/e2e_driver.js
e2e_wait 20 "the initial screens to load" logged_at_least 4 "[zv] checkIf TabExistsAlready: key="
sleep 1

# ---- A screen opens in a new tab, and again in the same tab
e2e_step 1 open SCREEN:task/tasks
e2e_wait 20 "the tasks tab" logged "[zv] add new tab to current browser window!: "
e2e_wait 20 "the tasks page in its tab" requested_at_least 1 'page=task/tasks'
e2e_wait 20 "the tasks tab's caption" logged "[zv] set for curr. tab title= "
e2e_keys "$tabs" ctrl+alt+h  # back to the home dashboard through its GoTo key
e2e_wait 10 "the dashboard tab to be selected again" logged_at_least 1 '[zv] activated tab: Dashboard'
e2e_step 2 open SCREEN:task/tasks
e2e_wait 10 "the tasks tab to be selected again" logged_at_least 1 '[zv] activated tab: tasks'
sleep 1
[ "$(count_logged '[zv] add new tab to current browser window!: ')" -eq 1 ] ||
    e2e_fail "the second request for the tasks screen opened another tab"
[ "$(requested 'page=task/tasks')" -eq 1 ] || e2e_fail "the tasks screen was loaded twice"

# ---- The chat page opens one fixed-size popup
e2e_keys "$tabs" ctrl+alt+h
e2e_wait 10 "the dashboard tab" logged_at_least 2 '[zv] activated tab: Dashboard'
e2e_step 3 open PATH:pages/chat/chat.php
e2e_wait 20 "the chat popup" has_other_windows
popup=$(other_windows)
[ "$(echo "$popup" | wc -l)" -eq 1 ] || e2e_fail "expected one popup window, found: $popup"
e2e_wait 20 "the chat page in the popup" requested_at_least 1 /ZorvT/pages/chat/chat.php
sleep 1
geometry=$(xdotool getwindowgeometry "$popup")
echo "$geometry" | grep -q 'Geometry: 680x540' || e2e_fail "the chat popup is not 680x540: $geometry"
e2e_screenshot workspace-popup
e2e_step 4 open PATH:pages/chat/chat.php
e2e_wait 10 "the open popup to be brought forward" logged "[zv] Select existing popup for "
sleep 1
[ "$(other_windows | wc -l)" -eq 1 ] || e2e_fail "a second chat popup opened"
[ "$(requested '/ZorvT/pages/chat/chat.php')" -eq 1 ] || e2e_fail "the chat page was loaded twice"

# ---- An outside address goes to the default browser, and the page stays
outside="https://www.example.test/outside?x=1&y=2"
e2e_step 5 go "$outside"
e2e_wait 15 "the default browser" grep -q . "$E2E_OPENED"
sleep 1
[ "$(cat "$E2E_OPENED")" = "$outside" ] || e2e_fail "the default browser got: $(cat "$E2E_OPENED")"
e2e_step 6 open SCREEN:task/tasks  # the dashboard page is still there to run a step
e2e_keys "$tabs" ctrl+alt+h

# ---- The menu bar follows the active tab
e2e_keys "$tabs" ctrl+alt+c  # GoTo CRM: the contacts screen with the service's default menu
e2e_wait 10 "the contacts tab" logged "[zv] activated tab: crm"
e2e_wait 10 "the contacts screen's menus" menu_bar_is "Zorvane | Window | GoTo | Contacts | Documents | Help"
e2e_keys "$tabs" ctrl+alt+i  # the inbox has no menu of its own in this session: GoTo only
e2e_wait 10 "the inbox tab" logged "[zv] activated tab: inbox"
e2e_wait 10 "the inbox's menus" menu_bar_is "Zorvane | Window | GoTo"
e2e_keys "$tabs" ctrl+alt+c
e2e_wait 10 "the contacts screen's menus again" menu_bar_is "Zorvane | Window | GoTo | Contacts | Documents | Help"
# The GoTo menu open over the contacts screen, for a person to look at.
e2e_keys "$tabs" F10 Right Right
sleep 1
e2e_screenshot workspace-menus
e2e_keys "$tabs" Escape Escape Escape

# ---- A GoTo entry whose tab has gone asks the contacts page
e2e_keys "$tabs" ctrl+alt+a
e2e_wait 10 "the agenda tab" logged "[zv] activated tab: agenda"
e2e_keys "$tabs" ctrl+w
e2e_wait 10 "the agenda tab to close" logged "[zv] tabWillCloseInBrowser: [agenda]"
e2e_keys "$tabs" ctrl+alt+a
e2e_wait 15 "the contacts page to be asked for the agenda" \
    e2e_page_called "$base" "$token" manage_pop_items tm_goto_agenda
e2e_page_calls "$base" "$token" | grep '"manage_pop_items"' | grep -q 'page=crm/crm' ||
    e2e_fail "the menu entry reached another page than the contacts screen"

if grep -qE '^\[zv\] .* exception: ' "$client_log"; then
    e2e_fail "the client logged an exception: $(grep -E '^\[zv\] .* exception: ' "$client_log" | head -n 3)"
fi
e2e_log "PASS workspace"

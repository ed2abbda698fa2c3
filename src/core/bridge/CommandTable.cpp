#include "core/bridge/CommandTable.h"

#include "core/app/MyDocument.h"
#include "core/util/Log.h"
#include "core/util/Utils.h"

#include <array>

namespace zv {
namespace {

// One line per command, in the order in which the names are tested. A command whose action does
// not exist yet has no line: its name is then logged as an unknown command, never answered by
// a stub. Its place is kept by the comment that names it.
const std::array kRows{
    // "menuGoTo"
    CommandRow{"about", [](MyDocument& d, const BridgeCommand&) { d.about(); }},
    // "scan"
    CommandRow{"init", [](MyDocument& d, const BridgeCommand& c) { d.init(c.p1); }},
    CommandRow{"successlogin",
               [](MyDocument& d, const BridgeCommand& c) { d.successLogin(c.p1); }},
    CommandRow{"login", [](MyDocument& d, const BridgeCommand& c) { d.login(c.p1); }},
    // "openf"
    // "opens3"
    // "opens3readonly"
    // "printfile"
    // "prints3"
    CommandRow{"forceclose",
               [](MyDocument& d, const BridgeCommand& c) { d.forceclose(c.p1); }},
    // "forceupload"
    // "setwndtitle"
    // "openoldscreen"
    // "navigate"
    CommandRow{"hide", [](MyDocument& d, const BridgeCommand&) { d.hide(); }},
    CommandRow{"hideorderout",
               [](MyDocument& d, const BridgeCommand&) { d.hideorderout(d.webView()); }},
    CommandRow{"show", [](MyDocument& d, const BridgeCommand&) { d.show(); }},
    CommandRow{"delfile", [](MyDocument& d, const BridgeCommand& c) { d.delfile(c.p1); }},
    CommandRow{"playsound", [](MyDocument& d, const BridgeCommand&) { d.playsound(); }},
    // "maximize"
    // "hideclose"
    // "import_ab"
    // "import_calendar"
    // "sync_checkedout"
    // "setwndsize"
    CommandRow{"url", [](MyDocument& d, const BridgeCommand& c) { d.openUrl(c.p1); }},
    // "export_file"
    // "reloadmenu"
    CommandRow{"setzvversionzone",
               [](MyDocument& d, const BridgeCommand& c) { d.setZvVersionZone(c.p1, c.p2); }},
    CommandRow{"setlastzvuser",
               [](MyDocument& d, const BridgeCommand& c) { d.setLastZVUser(c.p1); }},
    CommandRow{"forceexit", [](MyDocument& d, const BridgeCommand&) { d.forceexit(); }},
    // "direct_download"
    CommandRow{"notif", [](MyDocument& d, const BridgeCommand& c) { d.notif(c.p1); }},
    // "open_inbox"
    // "open_home"
    // "open_agenda"
    // "open_kanban"
    // "open_folders"
    // "open_files"
    // "forcelogoff"
    // "forceuploadall"
    // "forcecloseapp"
};

}  // namespace

// The span points into kRows, which lives as long as the program, so callers may keep it and the
// row pointers from find().
std::span<const CommandRow> CommandTable::rows() { return kRows; }

// A linear, case-sensitive scan: "Login" does not find "login". If a name stood in two rows, the
// earlier one would win.
const CommandRow* CommandTable::find(std::string_view name) {
    for (const auto& row : kRows) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// The component count is tested before the tag, so text with fewer than two separators reaches the
// user whatever it starts with. A command without arguments therefore still needs its second
// separator: "mac::about::" has three components, the last one empty, and runs about(), while
// "mac::about" has two and is shown as an alert.
void CommandTable::receiveAlert(MyDocument& doc, const std::string& message) {
    const auto command = parseBridgeCommand(message);
    if (!command) {
        Utils::alert(doc.context(), message, "Zorvane");
        return;
    }
    // Three or more components with a foreign tag, such as "x::init::a", end here with neither an
    // alert nor a log entry.
    if (command->tag != kCommandTag) return;
    // The command lives on this function's stack and is passed by reference, so an action that
    // finishes its work later must copy the arguments it needs.
    if (const CommandRow* row = find(command->name)) {
        row->action(doc, *command);
    } else {
        // Names that have only a placeholder comment in kRows, such as "scan", end up here as
        // well.
        logText(message);
    }
}

}  // namespace zv

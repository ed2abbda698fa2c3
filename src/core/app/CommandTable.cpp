#include "core/app/CommandTable.h"

#include "core/app/MyDocument.h"
#include "core/session/Utils.h"
#include "core/util/Log.h"

#include <array>

namespace zv {
namespace {

// One line per command, in the order in which the names are tested. A command whose action does
// not exist yet has no line: its name is then logged as an unknown command, never answered by
// a stub. Its place is kept by the comment that names it.
const std::array kRows{
    CommandRow{"menuGoTo",
               [](MyDocument& d, const BridgeCommand& c) { d.processMenuItem_GoTo(c.p1, ""); }},
    CommandRow{"about", [](MyDocument& d, const BridgeCommand&) { d.about(); }},
    CommandRow{"scan", [](MyDocument& d, const BridgeCommand& c) { d.scan(c.p1); }},
    CommandRow{"init", [](MyDocument& d, const BridgeCommand& c) { d.init(c.p1); }},
    CommandRow{"successlogin", [](MyDocument& d, const BridgeCommand& c) { d.successLogin(c.p1); }},
    CommandRow{"login", [](MyDocument& d, const BridgeCommand& c) { d.login(c.p1); }},
    CommandRow{"openf",
               [](MyDocument& d, const BridgeCommand& c) {
                   d.downloadBestand(DocumentRequest::checkOutAndOpen(c.p1));
               }},
    CommandRow{"opens3",
               [](MyDocument& d, const BridgeCommand& c) {
                   d.downloadBestand(DocumentRequest::checkOutAndOpen(c.p1));
               }},
    CommandRow{"opens3readonly",
               [](MyDocument& d, const BridgeCommand& c) {
                   d.downloadBestand(DocumentRequest::openReadOnly(c.p1));
               }},
    CommandRow{"printfile", [](MyDocument& d, const BridgeCommand& c) { d.printfile(c.p1); }},
    CommandRow{"prints3", [](MyDocument& d, const BridgeCommand& c) { d.printfiles3(c.p1); }},
    CommandRow{"forceclose", [](MyDocument& d, const BridgeCommand& c) { d.forceclose(c.p1); }},
    CommandRow{"forceupload", [](MyDocument& d, const BridgeCommand& c) { d.forceupload(c.p1); }},
    CommandRow{"setwndtitle", [](MyDocument& d, const BridgeCommand& c) { d.setwndtitle(c.p1); }},
    CommandRow{"openoldscreen",
               [](MyDocument& d, const BridgeCommand& c) { d.CRM_OpenScreenOneAndAction(c.p1); }},
    CommandRow{"navigate",
               [](MyDocument& d, const BridgeCommand& c) { d.CRM_NavigateToContact(c.p1); }},
    CommandRow{"hide", [](MyDocument& d, const BridgeCommand&) { d.hide(); }},
    CommandRow{"hideorderout",
               [](MyDocument& d, const BridgeCommand&) { d.hideorderout(d.webView()); }},
    CommandRow{"show", [](MyDocument& d, const BridgeCommand&) { d.show(); }},
    CommandRow{"delfile", [](MyDocument& d, const BridgeCommand& c) { d.delfile(c.p1); }},
    CommandRow{"playsound", [](MyDocument& d, const BridgeCommand&) { d.playsound(); }},
    CommandRow{"maximize",
               [](MyDocument& d, const BridgeCommand& c) { d.maximizeScreen(c.p1, true); }},
    CommandRow{"hideclose", [](MyDocument& d, const BridgeCommand&) { d.hide_closeButton(); }},
    CommandRow{"import_ab", [](MyDocument& d, const BridgeCommand& c) { d.import_ab(c.p1); }},
    CommandRow{"import_calendar",
               [](MyDocument& d, const BridgeCommand& c) { d.import_calendar(c.p1); }},
    CommandRow{"sync_checkedout",
               [](MyDocument& d, const BridgeCommand&) { d.ForceSyncAndResetCheckedout(); }},
    CommandRow{"setwndsize", [](MyDocument& d, const BridgeCommand& c) { d.setwndsize(c.p1); }},
    CommandRow{"url", [](MyDocument& d, const BridgeCommand& c) { d.openUrl(c.p1); }},
    CommandRow{"export_file", [](MyDocument& d, const BridgeCommand& c) { d.ExportFile(c.p1); }},
    CommandRow{"reloadmenu", [](MyDocument& d, const BridgeCommand&) { d.reloadMenu(); }},
    CommandRow{"setzvversionzone",
               [](MyDocument& d, const BridgeCommand& c) { d.setZvVersionZone(c.p1, c.p2); }},
    CommandRow{"setlastzvuser",
               [](MyDocument& d, const BridgeCommand& c) { d.setLastZVUser(c.p1); }},
    CommandRow{"forceexit", [](MyDocument& d, const BridgeCommand&) { d.forceexit(); }},
    CommandRow{"direct_download",
               [](MyDocument& d, const BridgeCommand& c) { d.downloadVersion(c.p1); }},
    CommandRow{"notif", [](MyDocument& d, const BridgeCommand& c) { d.notif(c.p1); }},
    CommandRow{"open_inbox",
               [](MyDocument& d, const BridgeCommand& c) { d.CRM_OpenZVInbox(c.p1); }},
    CommandRow{"open_home", [](MyDocument& d, const BridgeCommand& c) { d.CRM_OpenZVHome(c.p1); }},
    CommandRow{"open_agenda",
               [](MyDocument& d, const BridgeCommand& c) { d.CRM_OpenZVAgenda(c.p1); }},
    CommandRow{"open_kanban",
               [](MyDocument& d, const BridgeCommand& c) { d.CRM_OpenZVKanban(c.p1); }},
    CommandRow{"open_folders",
               [](MyDocument& d, const BridgeCommand& c) { d.CRM_OpenZVFolders(c.p1); }},
    CommandRow{"open_files",
               [](MyDocument& d, const BridgeCommand& c) { d.CRM_OpenZVFiles(c.p1); }},
    CommandRow{"forcelogoff", [](MyDocument& d, const BridgeCommand&) { d.CRM_ForceLogoff(); }},
    CommandRow{"forceuploadall",
               [](MyDocument& d, const BridgeCommand&) { d.CRM_ForceUploadAll(); }},
    CommandRow{"forcecloseapp",
               [](MyDocument& d, const BridgeCommand& c) {
                   log("p1={}, p2={}, p3={}, p4={}, p5={}", c.p1, c.p2, c.p3, c.p4, c.p5);
                   d.CRM_ForceCloseApp(c.p1, c.p2, c.p3, c.p4, c.p5);
               }},
};

}  // namespace

std::span<const CommandRow> CommandTable::rows() {
    return kRows;
}

const CommandRow* CommandTable::find(std::string_view name) {
    for (const auto& row : kRows) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

void CommandTable::receiveAlert(MyDocument& doc, const std::string& message) {
    const auto command = parseBridgeCommand(message);
    if (!command) {
        Utils::alert(doc.context(), message, "Zorvane");
        return;
    }
    if (command->tag != kCommandTag)
        return;
    if (const CommandRow* row = find(command->name)) {
        row->action(doc, *command);
    } else {
        logText(message);
    }
}

}  // namespace zv

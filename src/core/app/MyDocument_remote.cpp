// The remote-control operations of a document; their bodies are in schedule/RemoteActions. What
// those ask of the document and its windows is here.
#include "core/app/MyDocument.h"
#include "core/schedule/RemoteActions.h"
#include "core/util/Log.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/MyTabContents.h"

namespace zv {

RemoteActions MyDocument::remote() {
    return RemoteActions(ctx_, *this);
}

// ---- The start document's timers

void MyDocument::updateTimerMainTimerFast() {
    remote().updateTimerMainTimerFast();
}

void MyDocument::updateTimerMainTimerLong() {
    remote().updateTimerMainTimerLong();
}

void MyDocument::updateTimerMainTimerOperations() {
    remote().updateTimerMainTimerOperations();
}

void MyDocument::runRemoteOperation(const RemoteOperation& op) {
    remote().runRemoteOperation(op);
}

// ---- Forced operations

std::string MyDocument::forcedActivityText() const {
    return RemoteActions::forcedActivityText(ctx_);
}

void MyDocument::CRM_ForceUploadAll() {
    remote().CRM_ForceUploadAll();
}

void MyDocument::CRM_ForceCloseApp(const std::string& platform, const std::string& userLogin,
                                   const std::string& station, const std::string& macAddress,
                                   const std::string& netIps) {
    remote().CRM_ForceCloseApp(platform, userLogin, station, macAddress, netIps);
}

void MyDocument::CRM_ForceLogoff() {
    remote().CRM_ForceLogoff();
}

// ---- Screen shortcuts

void MyDocument::CRM_OpenZVInbox(const std::string&) {
    remote().goToScreen("tm_goto_inbox");
}

void MyDocument::CRM_OpenZVHome(const std::string&) {
    remote().goToScreen("tm_goto_home_dashboard");
}

void MyDocument::CRM_OpenZVAgenda(const std::string&) {
    remote().goToScreen("tm_goto_agenda");
}

void MyDocument::CRM_OpenZVKanban(const std::string&) {
    remote().goToScreen("tm_goto_tasks_dashboard");
}

void MyDocument::CRM_OpenZVFolders(const std::string&) {
    remote().goToScreen("tm_goto_fld_list");
}

void MyDocument::CRM_OpenZVFiles(const std::string&) {
    remote().goToScreen("tm_goto_file_list");
}

// ---- Actions in the contacts screen

void MyDocument::CRM_OpenScreenOneAndAction(const std::string& script) {
    remote().CRM_OpenScreenOneAndAction(script);
}

// ---- What the remote actions ask of the document

void MyDocument::remoteDownload(const std::string& serverPath, bool save, bool open, bool print) {
    DocumentRequest request;
    request.serverPath = serverPath;
    request.checkOut = save;
    request.open = open;
    request.print = print;
    downloadBestand(std::move(request));
}

void MyDocument::remotePrint(const std::string& serverPath) {
    printfiles3(serverPath);
}

void MyDocument::remoteForceSync() {
    ForceSyncAndResetCheckedout();
}

void MyDocument::remoteGoTo(const std::string& id) {
    processMenuItem_GoTo(id, "");
}

void MyDocument::remoteReleaseTabWindow() {
    // The window itself stays alive until the process ends: this command may be running inside
    // one of its tabs.
    if (windows().tabsBrowser) {
        const auto main = windows().mainDocument.lock();
        MyDocument& keeper = main ? *main : *this;
        keeper.m_loggedOffBrowser = std::move(windows().tabsBrowser);
        windows().tabsBrowser = nullptr;
    }
}

void MyDocument::remoteRunInContacts(const std::string& script) {
    const auto tab = _getContactsTab();
    if (!tab || !tab->document())
        return;
    log("focus [Contacts]: {}", tab->title());
    tab->bringToFront();
    // Running script that the page hands over is this command's whole purpose: the pages of
    // the service drive the contacts screen with it. The script is logged on its way in.
    tab->document()->InvokeJavaScript(script);
}

void MyDocument::remoteCloseApplication() {
    closeApplication();
}

}  // namespace zv

// Opening documents of the service: the download into the documents folder, the ownership
// question of a check-out, the registry line, read-only copies, printing and the export into a
// folder the user chooses; the page commands and timers that reach the check-in engine.
#include "core/api/ManageFile.h"
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/app/MyDocument.h"
#include "core/documents/DocumentFiles.h"
#include "core/documents/DocumentLink.h"
#include "core/documents/DocumentWorkspace.h"
#include "core/documents/FileTimes.h"
#include "core/documents/ReadOnlyCopy.h"
#include "core/util/Files.h"
#include "core/util/Log.h"
#include "core/util/Text.h"
#include "core/session/Utils.h"
#include "core/workspace/MyTabContents.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kReadOnlyPrefix = "READONLY - ";

DocumentWorkspace* workspaceOf(AppContext& ctx, const char* operation) {
    if (!ctx.workspace)
        log("{}: the document workspace is not set up", operation);
    return ctx.workspace;
}

std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
    if (what.empty())
        return text;
    for (auto pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + with.size())) {
        text.replace(pos, what.size(), with);
    }
    return text;
}

// A member of the ownership record as text (the service may send the user id as a number).
std::string memberText(const Json& record, const char* name) {
    const auto it = record.find(name);
    if (it == record.end() || it->is_null())
        return "";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// The registry line that names this local copy, if any.
std::optional<RegistryEntry> registeredCopy(DocumentWorkspace& ws, const SessionState& s,
                                            const std::string& localPath) {
    for (const auto& line : ws.sync.registry().read(s.syncRegistryPath).lines) {
        const auto entry = SyncRegistry::parse(line);
        if (entry && entry->localPath == localPath)
            return entry;
    }
    return std::nullopt;
}

// Moves a file, replacing a file of that name at the target; across file systems (an export to
// another disk) by a copy that is removed from the source only once it is complete.
bool moveReplacing(const std::string& from, const std::string& to, std::string* error) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec)
        return true;
    if (ec != std::errc::cross_device_link) {
        *error = ec.message();
        return false;
    }
    const std::string partial = to + ".zv-partial";
    fs::copy_file(from, partial, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(partial, to, ec);
    if (ec) {
        *error = ec.message();
        std::error_code ignored;
        fs::remove(partial, ignored);
        return false;
    }
    fs::remove(from, ec);
    return true;
}

}  // namespace

// ---- Starting a download

std::string MyDocument::GetWebRequest_Link(const std::string& serverPath, bool /*save*/,
                                           bool /*openAfterDownload*/, bool /*print*/,
                                           const std::string& operation, bool forTimestamp) {
    DocumentWorkspace* ws = ctx_.workspace;
    const auto link = analyseDocumentLink(
        ctx_, serverPath, operation, forTimestamp, [ws](const std::string& fileId) {
            return ws ? ws->port.fileDescription(fileId) : std::optional<std::string>();
        });
    if (!link)
        return "";
    applyToCurrentTransfer(ctx_.state, *link);
    return link->url;
}

void MyDocument::downloadBestand(const std::string& serverPath, bool save, bool openAfterDownload,
                                 bool print, bool exportFile, bool asReadOnly,
                                 const std::string& exportTo, const std::string& exportAs) {
    SessionState& s = ctx_.state;
    if (s.transferBusy) {
        log("isFile_Downloading_OR_Uploading=YES!");
        return;
    }
    DocumentWorkspace* ws = workspaceOf(ctx_, "downloadBestand");
    if (!ws)
        return;
    if (ws->shutdownStarted) {
        log("downloadBestand: the application is closing; {} is not opened", serverPath);
        return;
    }
    const std::string url =
        GetWebRequest_Link(serverPath, save, openAfterDownload, print, "d", false);
    if (url.empty())
        return;

    const LinkKind kind = LocalFolders::classify(LocalFolders::normaliseServerPath(serverPath));
    s.trackDownload = kind == LinkKind::Restore || kind == LinkKind::Template ||
                      (save && !s.currentFileId.empty() && s.currentFileId != "bk");
    s.openAfterDownload = openAfterDownload;
    s.printAfterDownload = print;
    s.exportAfterDownload = exportFile;
    s.openReadOnly = asReadOnly;
    s.exportFolder = exportTo;
    s.exportName = exportAs;

    // A download that is not a check-out (print, export) must not replace a checked-out copy:
    // the user's unsent changes would be overwritten, and an export would move the copy that the
    // registry tracks out of the documents folder. It gets a name of its own beside it.
    if (!s.trackDownload && pathExists(s.currentLocalPath) &&
        registeredCopy(*ws, s, s.currentLocalPath)) {
        const std::string own = unusedPath(s.currentLocalPath);
        log("{} is checked out; the download goes to {}", s.currentLocalPath, own);
        s.currentLocalPath = own;
    }
    log("localPath for download: {}", s.currentLocalPath);

    if (!(s.trackDownload && !s.currentFileId.empty() && pathExists(s.currentLocalPath))) {
        doDownload(serverPath, url);
        return;
    }

    // The document is here already. While its application holds it, it stays open where it is.
    log("Bestand to DOWNLOAD, already exist! {}", s.currentLocalPath);
    struct Request {
        std::string serverPath, url, localPath, currentServerPath, fileId, fileExt;
        bool isTemplate, track, open, print, exportFile, readOnly;
        std::string exportFolder, exportName;
    };
    const Request r{.serverPath = serverPath,
                    .url = url,
                    .localPath = s.currentLocalPath,
                    .currentServerPath = s.currentServerPath,
                    .fileId = s.currentFileId,
                    .fileExt = s.currentFileExt,
                    .isTemplate = s.currentIsTemplate,
                    .track = s.trackDownload,
                    .open = s.openAfterDownload,
                    .print = s.printAfterDownload,
                    .exportFile = s.exportAfterDownload,
                    .readOnly = s.openReadOnly,
                    .exportFolder = s.exportFolder,
                    .exportName = s.exportName};
    std::weak_ptr<MyDocument> weak = weak_from_this();
    ws->sync.isProcessHoldingFile(r.localPath, false, [weak, r](bool inUse) {
        const auto self = weak.lock();
        if (!self)
            return;
        AppContext& ctx = self->context();
        SessionState& st = ctx.state;
        log("isFileInUse SyncFile_Process <{}>? {}", r.localPath, inUse ? "YES" : "NO");
        if (inUse && toLowerAscii(LocalFolders::pathExtension(r.localPath)) != "pdf")
            return;
        if (st.transferBusy) {
            log("isFile_Downloading_OR_Uploading=YES!");
            return;
        }
        if (ctx.workspace && ctx.workspace->shutdownStarted)
            return;
        // Other requests may have come and gone meanwhile: this one's analysis is put back.
        st.currentLocalPath = r.localPath;
        st.currentServerPath = r.currentServerPath;
        st.currentFileId = r.fileId;
        st.currentFileExt = r.fileExt;
        st.currentIsTemplate = r.isTemplate;
        st.trackDownload = r.track;
        st.openAfterDownload = r.open;
        st.printAfterDownload = r.print;
        st.exportAfterDownload = r.exportFile;
        st.openReadOnly = r.readOnly;
        st.exportFolder = r.exportFolder;
        st.exportName = r.exportName;

        // A copy with changes that have not reached the service yet is newer than anything the
        // service could send: it is opened as it is, and the check-in pass sends it.
        if (DocumentWorkspace* w = ctx.workspace) {
            const auto entry = registeredCopy(*w, st, r.localPath);
            if (entry && w->sync.FileIsModified(entry->stamp, r.localPath)) {
                log("{} has changes the service does not have yet; the local copy is opened",
                    r.localPath);
                if (r.open && !r.readOnly)
                    openFile(ctx.platform.desktop, r.localPath);
                return;
            }
        }
        self->doDownload(r.serverPath, r.url);
    });
}

void MyDocument::printfile(const std::string& serverPath) {
    downloadBestand(serverPath, false, false, true, false, false, "", "");
}

void MyDocument::printfiles3(const std::string& serverPath) {
    downloadBestand(serverPath, false, false, true, false, false, "", "");
}

void MyDocument::ExportFile(const std::string& text) {
    const auto folder = ctx_.platform.dialogs.chooseFolder("Zorvane");
    if (!folder || folder->empty())
        return;
    const auto pieces = split(text, "|");
    if (pieces.size() != 3)
        return;
    const std::string ext = toLowerAscii(LocalFolders::pathExtension(pieces[1]));
    // The page names the exported file; it stays one file inside the chosen folder.
    const auto name = LocalFolders::exportFileName(pieces[2], ext);
    if (!name) {
        log("ExportFile: no usable file name in {}", text);
        return;
    }
    downloadBestand(fmt::format("{}/{}", pieces[0], pieces[1]), false, false, false, true, false,
                    *folder, *name);
}

int MyDocument::GetFileCheckedout(const std::string& fileId, const std::string& /*station*/,
                                  const std::string& /*werk*/, std::string* message) {
    const SessionState& s = ctx_.state;
    const auto payload = Tindlemoor_ZVAPI_Calls(ctx_).GetFileCheckedout(fileId);
    if (!payload || !payload->is_object())
        return 0;
    const auto it = payload->find("details");
    if (it == payload->end() || !it->is_object())
        return 0;
    const Json& d = *it;
    if (toLowerAscii(s.station) == toLowerAscii(memberText(d, "station")) &&
        memberText(d, "platform") == "m" &&
        toLowerAscii(memberText(d, "user")) == toLowerAscii(s.werk)) {
        return 1;
    }
    if (message) {
        *message = replaceAll(
            replaceAll(captionText(s.takeOwnershipQuestion), "%1", memberText(d, "login")), "\\n",
            "");
    }
    return 2;
}

void MyDocument::doDownload(const std::string& serverPath, const std::string& url) {
    SessionState& s = ctx_.state;
    DocumentWorkspace* ws = workspaceOf(ctx_, "doDownload");
    if (!ws)
        return;
    s.syncTimerEnabled = false;

    if (s.trackDownload && !s.currentFileId.empty()) {
        std::string message;
        if (GetFileCheckedout(s.currentFileId, s.station, s.werk, &message) == 2) {
            const int answer = Utils::confirm(ctx_, message, "Zorvane");
            const bool yes = answer == kFirstButton;
            ws->port.logUserActivity(
                fmt::format("File aready open! Continue={}", yes ? "YES" : "NO"),
                fmt::format("{} (id={})", message, s.currentFileId));
            if (!yes) {
                s.syncTimerEnabled = true;
                return;
            }
        }
    }

    if (pb) {
        pb->setMinValue(0);
        pb->setMaxValue(100);
        pb->setDoubleValue(0);
        pb->setHidden(false);
    }
    if (pathExists(s.currentLocalPath))
        ws->backups.checkAndBackupModifiedFile(s.currentLocalPath);

    // The completion must run also when the tab that asked has closed meanwhile: it restores the
    // transfer flags and registers the copy. The document stays alive until then.
    const auto self = shared_from_this();
    std::weak_ptr<MyDocument> weak = self;
    s.transferBusy = true;
    ManageFile::initWithURL(
        ctx_, url, serverPath, s.currentFileId, "d",
        [self](ManageFile& t) { self->onFileDownloadDone(t); },
        [self](ManageFile& t) { self->onFileDownloadError(t); },
        [weak](double percent) {
            const auto d = weak.lock();
            if (d && d->pb)
                d->pb->setDoubleValue(percent);
        },
        s.currentLocalPath);
}

// ---- The download's end

void MyDocument::onFileDownloadDone(ManageFile& transfer) {
    SessionState& s = ctx_.state;
    s.transferBusy = false;
    if (pb)
        pb->setHidden(true);
    DocumentWorkspace* ws = workspaceOf(ctx_, "onFileDownloadDone");
    if (transfer.receivedSize() == 0 || !ws) {
        s.syncTimerEnabled = true;
        return;
    }

    const auto slash = s.currentLocalPath.rfind('/');
    if (slash != std::string::npos)
        createFolderIfNotExists(s.currentLocalPath.substr(0, slash));
    // A checked-out copy is registered before it is moved into place (the move keeps its
    // modification time): a crash in between leaves a line without a copy, which the next pass
    // drops, never a copy that nothing tracks.
    if (s.trackDownload) {
        if (const auto modified = fileModificationTime(transfer.receivedFilePath())) {
            ws->sync.SyncFile_SaveBestand(s.currentServerPath, s.currentLocalPath, *modified);
        }
    }
    std::string error;
    if (!transfer.moveReceivedFileTo(s.currentLocalPath, &error)) {
        log("download not written to {}: {}", s.currentLocalPath, error);
        s.syncTimerEnabled = true;
        return;
    }
    // The copy holds exactly what the service holds: the clear at the close may delete it.
    ws->sync.noteServiceCopy(s.currentLocalPath);

    if (s.openReadOnly) {
        // An older read-only copy of the same document gives way to the new one; its locks go
        // with it.
        const std::string name = LocalFolders::lastPathComponent(s.currentLocalPath);
        const std::string target =
            s.currentLocalPath.substr(0, s.currentLocalPath.size() - name.size()) +
            kReadOnlyPrefix + name;
        if (pathExists(target))
            delfile(target);
        s.currentLocalPath = renameByAddingPrefix(s.currentLocalPath, kReadOnlyPrefix);
        lockReadOnly(s.currentLocalPath);
        ws->sync.noteServiceCopy(s.currentLocalPath);
    }

    ProcessLocalBestand(true);
}

void MyDocument::ProcessLocalBestand(bool /*flag*/) {
    SessionState& s = ctx_.state;
    s.syncTimerEnabled = true;
    s.transferBusy = false;

    if (s.openAfterDownload)
        openFile(ctx_.platform.desktop, s.currentLocalPath);
    if (s.printAfterDownload)
        printfilelocal(s.currentLocalPath);

    if (!s.currentFileId.empty() && s.openAfterDownload && !s.openReadOnly &&
        !LocalFolders::isViewOnlyType(s.currentFileExt)) {
        if (DocumentWorkspace* ws = ctx_.workspace)
            ws->port.logFile(s.currentFileId, "1m" + s.station, "1");
    }

    if (!s.exportAfterDownload)
        return;
    log("localpath={}", s.currentLocalPath);
    log("exportto={}", s.exportFolder);
    const std::string target =
        fmt::format("{}/{}", s.exportFolder, LocalFolders::lastPathComponent(s.currentLocalPath));
    // The name comes from a page: only one file name inside the chosen folder is used.
    const std::string finalName = LocalFolders::lastPathComponent(s.exportName);
    std::string error;
    if (target != s.currentLocalPath) {
        std::error_code ec;
        const auto existing = fs::symlink_status(target, ec);
        if (fs::exists(existing)) {
            if (fs::is_directory(existing)) {
                log("{} is a folder; the export stays at {}", target, s.currentLocalPath);
                return;
            }
            fs::remove(target, ec);
            if (ec) {
                log("{}", ec.message());
                return;
            }
        }
        if (pathExists(s.currentLocalPath) && !moveReplacing(s.currentLocalPath, target, &error)) {
            log("{}", error);
            return;
        }
    }
    if (finalName.empty() || finalName == "." || finalName == "..")
        return;
    const std::string finalPath = fmt::format("{}/{}", s.exportFolder, finalName);
    if (finalPath != target && !moveReplacing(target, finalPath, &error))
        log("{}", error);
}

void MyDocument::onFileDownloadError(ManageFile& transfer) {
    SessionState& s = ctx_.state;
    s.syncTimerEnabled = true;
    s.transferBusy = false;
    if (pb)
        pb->setHidden(true);
    log("{}", transfer.errResponse());
}

void MyDocument::printfilelocal(const std::string& path) {
    const PrintResult result = ctx_.platform.printer.printFile(path);
    switch (result.outcome) {
        case PrintOutcome::Started:
            log("printfilelocal: {} sent to print", path);
            break;
        case PrintOutcome::Cancelled:
            log("printfilelocal: printing {} cancelled", path);
            break;
        case PrintOutcome::NotPrintable:
            log("printfilelocal: {} cannot be printed: {}", path, result.detail);
            Utils::alert(ctx_,
                         fmt::format("\"{}\" cannot be printed from Zorvane. {}",
                                     LocalFolders::lastPathComponent(path), result.detail),
                         "Zorvane");
            break;
        case PrintOutcome::Failed:
            log("printfilelocal: printing {} failed: {}", path, result.detail);
            Utils::alert(ctx_,
                         fmt::format("\"{}\" could not be printed. {}",
                                     LocalFolders::lastPathComponent(path), result.detail),
                         "Zorvane");
            break;
    }
}

// ---- The check-in engine's commands and timers

void MyDocument::forceupload(const std::string& fileId) {
    if (DocumentWorkspace* ws = workspaceOf(ctx_, "forceupload"))
        ws->sync.forceupload(fileId);
}

void MyDocument::ForceSyncAndResetCheckedout() {
    if (DocumentWorkspace* ws = workspaceOf(ctx_, "ForceSyncAndResetCheckedout")) {
        ws->sync.ForceSyncAndResetCheckedout();
    }
}

void MyDocument::resumeLeftoverCheckins() {
    if (DocumentWorkspace* ws = workspaceOf(ctx_, "resumeLeftoverCheckins")) {
        ws->sync.resumeLeftoverCheckins();
    }
}

void MyDocument::AddSync_SNAPSHOT(const std::string& status) {
    if (DocumentWorkspace* ws = workspaceOf(ctx_, "AddSync_SNAPSHOT"))
        ws->backups.AddSync_SNAPSHOT(status);
}

void MyDocument::updateTimerSyncFiles() {
    if (DocumentWorkspace* ws = ctx_.workspace)
        ws->sync.updateTimerSyncFiles();
}

void MyDocument::updateTimerBackup() {
    if (DocumentWorkspace* ws = ctx_.workspace)
        ws->backups.updateTimerBackup();
}

void MyDocument::updateTimerSnapshot() {
    if (DocumentWorkspace* ws = ctx_.workspace)
        ws->backups.updateTimerSnapshot();
}

}  // namespace zv

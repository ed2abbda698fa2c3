#include "core/documents/DocumentTransfer.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/api/ManageFile.h"
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/documents/DocumentFiles.h"
#include "core/documents/DocumentLink.h"
#include "core/documents/DocumentWorkspace.h"
#include "core/documents/FileTimes.h"
#include "core/documents/ReadOnlyCopy.h"
#include "core/session/AppContext.h"
#include "core/session/Utils.h"
#include "core/util/Files.h"
#include "core/util/Log.h"
#include "core/util/Text.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kReadOnlyPrefix = "READONLY - ";

DocumentWorkspace* workspaceOf(AppContext& ctx, const char* operation) {
    if (!ctx.workspace)
        log("{}: the document workspace is not set up", operation);
    return ctx.workspace;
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

// The request's analysis, put back into the session's current-transfer fields, which the
// check-in engine and the scans read.
void putBack(SessionState& st, const DocumentRequest& r) {
    st.currentLocalPath = r.localPath;
    st.currentServerPath = r.documentServerPath;
    st.currentFileId = r.fileId;
    st.currentFileExt = r.fileExt;
    st.currentIsTemplate = r.isTemplate;
}

}  // namespace

DocumentTransfer::DocumentTransfer(AppContext& ctx, std::weak_ptr<TransferProgressView> view)
    : ctx_(ctx), view_(std::move(view)) {}

std::string DocumentTransfer::analyse(DocumentRequest& r, const std::string& operation,
                                      bool forTimestamp) {
    DocumentWorkspace* ws = ctx_.workspace;
    const auto link = analyseDocumentLink(
        ctx_, r.serverPath, operation, forTimestamp, [ws](const std::string& fileId) {
            return ws ? ws->port.fileDescription(fileId) : std::optional<std::string>();
        });
    if (!link)
        return "";
    SessionState& s = ctx_.state;
    applyToCurrentTransfer(s, *link);
    // A field the analysis leaves alone keeps the session's value, as the check-in engine sees.
    r.url = link->url;
    r.localPath = s.currentLocalPath;
    r.documentServerPath = s.currentServerPath;
    r.fileId = s.currentFileId;
    r.fileExt = s.currentFileExt;
    r.isTemplate = s.currentIsTemplate;
    return link->url;
}

void DocumentTransfer::start(DocumentRequest r) {
    SessionState& s = ctx_.state;
    if (s.transferBusy) {
        log("isFile_Downloading_OR_Uploading=YES!");
        return;
    }
    DocumentWorkspace* ws = workspaceOf(ctx_, "downloadBestand");
    if (!ws)
        return;
    if (ws->shutdownStarted) {
        log("downloadBestand: the application is closing; {} is not opened", r.serverPath);
        return;
    }
    if (analyse(r, "d", false).empty())
        return;

    const LinkKind kind = LocalFolders::classify(LocalFolders::normaliseServerPath(r.serverPath));
    r.track = kind == LinkKind::Restore || kind == LinkKind::Template ||
              (r.checkOut && !r.fileId.empty() && r.fileId != "bk");

    // A download that is not a check-out (print, export) must not replace a checked-out copy:
    // the user's unsent changes would be overwritten, and an export would move the copy that the
    // registry tracks out of the documents folder. It gets a name of its own beside it.
    if (!r.track && pathExists(r.localPath) && registeredCopy(*ws, s, r.localPath)) {
        const std::string own = unusedPath(r.localPath);
        log("{} is checked out; the download goes to {}", r.localPath, own);
        r.localPath = own;
        s.currentLocalPath = own;
    }
    log("localPath for download: {}", r.localPath);

    if (!(r.track && !r.fileId.empty() && pathExists(r.localPath))) {
        download(std::move(r));
        return;
    }

    // The document is here already. While its application holds it, it stays open where it is.
    log("Bestand to DOWNLOAD, already exist! {}", r.localPath);
    std::weak_ptr<DocumentTransfer> weak = weak_from_this();
    const std::string localPath = r.localPath;
    ws->sync.isProcessHoldingFile(localPath, false, [weak, r](bool inUse) {
        const auto self = weak.lock();
        if (!self)
            return;
        AppContext& ctx = self->ctx_;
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
        putBack(st, r);

        // Not held (or a PDF, which always counts as held): a copy with unsent changes is still
        // never downloaded over.
        if (DocumentWorkspace* w = ctx.workspace; w && w->sync.hasUnsentChanges(r.localPath)) {
            self->keepChangedCopy(*w, r);
            return;
        }
        self->download(r);
    });
}

// A registered copy with changes that have not reached the service is newer than anything a
// download could bring: nothing is written over it. It is checked in now (or, while another
// transfer runs, by a later pass, since it stays registered) and the user's application is given
// the copy that holds the edit.
void DocumentTransfer::keepChangedCopy(DocumentWorkspace& ws, const DocumentRequest& r) {
    if (r.open && !r.readOnly)
        ws.sync.noteOpened(r.localPath);
    const bool sending = ws.sync.checkInNow(r.localPath);
    log("{} has changes the service does not have yet; it is not downloaded over, it is {}",
        r.localPath, sending ? "checked in now" : "checked in by a later pass");
    if (r.open && !r.readOnly)
        openFile(ctx_.platform.desktop, r.localPath);
}

int DocumentTransfer::checkedOutState(const std::string& fileId, std::string* message) {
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
        *message = text::replaceAll(
            text::replaceAll(captionText(s.takeOwnershipQuestion), "%1", memberText(d, "login")),
            "\\n", "");
    }
    return 2;
}

// The ownership question, then the transfer.
void DocumentTransfer::download(DocumentRequest r) {
    SessionState& s = ctx_.state;
    DocumentWorkspace* ws = workspaceOf(ctx_, "doDownload");
    if (!ws)
        return;
    s.syncTimerEnabled = false;

    if (r.track && !r.fileId.empty()) {
        std::string message;
        if (checkedOutState(r.fileId, &message) == 2) {
            const int answer = Utils::confirm(ctx_, message, "Zorvane");
            const bool yes = answer == kFirstButton;
            ws->port.logUserActivity(
                fmt::format("File aready open! Continue={}", yes ? "YES" : "NO"),
                fmt::format("{} (id={})", message, r.fileId));
            if (!yes) {
                s.syncTimerEnabled = true;
                return;
            }
        }
    }

    const std::string shownName = LocalFolders::lastPathComponent(r.localPath);
    // The completion must run also when the tab that asked has closed meanwhile: it restores the
    // transfer flags and registers the copy. The tab's document stays alive until then.
    const std::shared_ptr<TransferProgressView> keep = view_.lock();
    if (keep)
        keep->transferStarted(shownName);
    if (pathExists(r.localPath))
        ws->backups.checkAndBackupModifiedFile(r.localPath);

    const auto self = shared_from_this();
    std::weak_ptr<DocumentTransfer> weak = self;
    s.transferBusy = true;
    // The bar names the document, how much of it has come and how long the rest may take; its
    // Cancel stops the download with nothing written in place.
    auto running = std::make_shared<std::weak_ptr<ManageFile>>();
    auto request = std::make_shared<DocumentRequest>(std::move(r));
    const auto started = ctx_.platform.loop.now();
    const auto transfer = ManageFile::initWithURL(
        ctx_, request->url, request->serverPath, request->fileId, "d",
        [self, keep, request](ManageFile& t) { self->onDone(*request, t); },
        [self, keep, request](ManageFile& t) { self->onError(*request, t); },
        [weak, running, started, shownName](double percent) {
            const auto d = weak.lock();
            if (!d)
                return;
            const auto view = d->view_.lock();
            if (!view)
                return;
            view->transferPercent(percent);
            if (const auto t = running->lock()) {
                const double elapsed =
                    std::chrono::duration<double>(d->ctx_.platform.loop.now() - started).count();
                view->transferAmounts(
                    shownName, t->receivedSize(),
                    static_cast<std::uint64_t>(std::max<std::int64_t>(0, t->downloadSize())),
                    elapsed);
            }
        },
        request->localPath);
    *running = transfer;
    if (keep && transfer && !transfer->operationEnded())
        keep->transferCancel([running] {
            if (const auto t = running->lock())
                t->cancel();
        });
}

// ---- The download's end

void DocumentTransfer::onDone(DocumentRequest& r, ManageFile& transfer) {
    SessionState& s = ctx_.state;
    s.transferBusy = false;
    if (const auto view = view_.lock())
        view->transferEnded();
    DocumentWorkspace* ws = workspaceOf(ctx_, "onFileDownloadDone");
    if (transfer.receivedSize() == 0 || !ws) {
        s.syncTimerEnabled = true;
        return;
    }

    const auto slash = r.localPath.rfind('/');
    if (slash != std::string::npos)
        createFolderIfNotExists(r.localPath.substr(0, slash));
    // The copy here may have been saved while the download ran (a PDF is fetched again while
    // its viewer still has it): the download is then not written over it.
    if (r.track && ws->sync.hasUnsentChanges(r.localPath)) {
        log("{} was saved while it was downloaded again; the download is dropped", r.localPath);
        s.syncTimerEnabled = true;
        keepChangedCopy(*ws, r);
        return;
    }
    // A checked-out copy is registered before it is moved into place (the move keeps its
    // modification time): a crash in between leaves a line without a copy, which the next pass
    // drops, never a copy that nothing tracks. With the line goes what was written: the size,
    // the time to the nanosecond and the digest computed while the bytes streamed in, so that a
    // save within the same second is still seen.
    if (r.track) {
        if (const auto written = statFile(transfer.receivedFilePath())) {
            const auto modified = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
                std::chrono::nanoseconds(written->mtimeNs)));
            ws->sync.SyncFile_SaveBestand(
                r.documentServerPath, r.localPath, modified,
                CopyRecord{written->size, written->mtimeNs, transfer.receivedDigest()});
        }
    }
    std::string error;
    if (!transfer.moveReceivedFileTo(r.localPath, &error)) {
        log("download not written to {}: {}", r.localPath, error);
        s.syncTimerEnabled = true;
        return;
    }
    // The copy holds exactly what the service holds: the clear at the close may delete it.
    ws->sync.noteServiceCopy(r.localPath, transfer.receivedDigest());

    if (r.readOnly) {
        // An older read-only copy of the same document gives way to the new one; its locks go
        // with it.
        const std::string name = LocalFolders::lastPathComponent(r.localPath);
        const std::string target =
            r.localPath.substr(0, r.localPath.size() - name.size()) + kReadOnlyPrefix + name;
        if (pathExists(target))
            delfile(target);
        r.localPath = renameByAddingPrefix(r.localPath, kReadOnlyPrefix);
        s.currentLocalPath = r.localPath;
        lockReadOnly(r.localPath);
        ws->sync.noteServiceCopy(r.localPath);
    }

    finish(r);
}

// The copy is in place: it is opened, printed or exported as asked.
void DocumentTransfer::finish(const DocumentRequest& r) {
    SessionState& s = ctx_.state;
    s.syncTimerEnabled = true;
    s.transferBusy = false;

    if (r.open) {
        if (DocumentWorkspace* ws = ctx_.workspace)
            ws->sync.noteOpened(r.localPath);
        openFile(ctx_.platform.desktop, r.localPath);
    }
    if (r.print)
        printLocal(r.localPath);

    if (!r.fileId.empty() && r.open && !r.readOnly && !LocalFolders::isViewOnlyType(r.fileExt)) {
        if (DocumentWorkspace* ws = ctx_.workspace)
            ws->port.logFile(r.fileId, "1m" + s.station, "1");
    }

    if (!r.exportFile)
        return;
    log("localpath={}", r.localPath);
    log("exportto={}", r.exportFolder);
    const std::string target =
        fmt::format("{}/{}", r.exportFolder, LocalFolders::lastPathComponent(r.localPath));
    // The name comes from a page: only one file name inside the chosen folder is used.
    const std::string finalName = LocalFolders::lastPathComponent(r.exportName);
    std::string error;
    if (target != r.localPath) {
        std::error_code ec;
        const auto existing = fs::symlink_status(target, ec);
        if (fs::exists(existing)) {
            if (fs::is_directory(existing)) {
                log("{} is a folder; the export stays at {}", target, r.localPath);
                return;
            }
            fs::remove(target, ec);
            if (ec) {
                log("{}", ec.message());
                return;
            }
        }
        if (pathExists(r.localPath) && !moveReplacing(r.localPath, target, &error)) {
            log("{}", error);
            return;
        }
    }
    if (finalName.empty() || finalName == "." || finalName == "..")
        return;
    const std::string finalPath = fmt::format("{}/{}", r.exportFolder, finalName);
    if (finalPath != target && !moveReplacing(target, finalPath, &error))
        log("{}", error);
}

void DocumentTransfer::onError(const DocumentRequest& r, ManageFile& transfer) {
    SessionState& s = ctx_.state;
    s.syncTimerEnabled = true;
    s.transferBusy = false;
    if (const auto view = view_.lock())
        view->transferEnded();
    if (transfer.cancelled()) {
        log("download of {} cancelled by the user", LocalFolders::lastPathComponent(r.localPath));
        return;
    }
    log("{}", transfer.errResponse());
}

void DocumentTransfer::printLocal(const std::string& path) {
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

}  // namespace zv

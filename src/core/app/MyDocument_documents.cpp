// Opening documents of the service: the page commands that start a download (the flow itself is
// DocumentTransfer's) and the progress bar that shows it; the page commands and timers that
// reach the check-in engine.
#include "core/app/MyDocument.h"
#include "core/documents/DocumentTransfer.h"
#include "core/documents/DocumentWorkspace.h"
#include "core/util/Log.h"
#include "core/util/Text.h"
#include "core/workspace/MyTabContents.h"
#include "core/workspace/TransferText.h"

#include <fmt/format.h>

namespace zv {
namespace {

DocumentWorkspace* workspaceOf(AppContext& ctx, const char* operation) {
    if (!ctx.workspace)
        log("{}: the document workspace is not set up", operation);
    return ctx.workspace;
}

}  // namespace

// ---- Starting a download

DocumentTransfer& MyDocument::documentTransfer() {
    if (!documentTransfer_) {
        std::weak_ptr<MyDocument> self = weak_from_this();
        documentTransfer_ = std::make_shared<DocumentTransfer>(ctx_, std::move(self));
    }
    return *documentTransfer_;
}

std::string MyDocument::GetWebRequest_Link(const std::string& serverPath, bool /*save*/,
                                           bool /*openAfterDownload*/, bool /*print*/,
                                           const std::string& operation, bool forTimestamp) {
    DocumentRequest request;
    request.serverPath = serverPath;
    return documentTransfer().analyse(request, operation, forTimestamp);
}

void MyDocument::downloadBestand(const std::string& serverPath, bool save, bool openAfterDownload,
                                 bool print, bool exportFile, bool asReadOnly,
                                 const std::string& exportTo, const std::string& exportAs) {
    DocumentRequest request;
    request.serverPath = serverPath;
    request.checkOut = save;
    request.open = openAfterDownload;
    request.print = print;
    request.exportFile = exportFile;
    request.readOnly = asReadOnly;
    request.exportFolder = exportTo;
    request.exportName = exportAs;
    downloadBestand(std::move(request));
}

void MyDocument::downloadBestand(DocumentRequest request) {
    documentTransfer().start(std::move(request));
}

void MyDocument::printfile(const std::string& serverPath) {
    downloadBestand(DocumentRequest::printOnly(serverPath));
}

void MyDocument::printfiles3(const std::string& serverPath) {
    downloadBestand(DocumentRequest::printOnly(serverPath));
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
    downloadBestand(
        DocumentRequest::exportTo(fmt::format("{}/{}", pieces[0], pieces[1]), *folder, *name));
}

int MyDocument::GetFileCheckedout(const std::string& fileId, const std::string& /*station*/,
                                  const std::string& /*werk*/, std::string* message) {
    return documentTransfer().checkedOutState(fileId, message);
}

void MyDocument::printfilelocal(const std::string& path) {
    documentTransfer().printLocal(path);
}

// ---- The progress bar of a running download

void MyDocument::transferStarted(const std::string& shownName) {
    if (!pb)
        return;
    pb->setMinValue(0);
    pb->setMaxValue(100);
    pb->setDoubleValue(0);
    pb->setHidden(false);
    pb->setText(transferProgressText("Downloading", shownName, 0, 0, 0));
}

void MyDocument::transferPercent(double percent) {
    if (pb)
        pb->setDoubleValue(percent);
}

void MyDocument::transferAmounts(const std::string& shownName, std::uint64_t received,
                                 std::uint64_t total, double elapsedSeconds) {
    if (pb)
        pb->setText(
            transferProgressText("Downloading", shownName, received, total, elapsedSeconds));
}

void MyDocument::transferCancel(std::function<void()> cancel) {
    if (pb)
        pb->setCancel(std::move(cancel));
}

void MyDocument::transferEnded() {
    if (pb)
        pb->setHidden(true);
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

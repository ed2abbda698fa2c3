#include "core/scanning/Scanning.h"

#include "core/documents/DocumentWorkspace.h"
#include "core/documents/LocalFolders.h"
#include "core/scanning/ScanFiles.h"
#include "core/scanning/ScannerController.h"
#include "core/session/AppContext.h"
#include "core/util/Files.h"
#include "core/util/Log.h"

#include <filesystem>
#include <system_error>

namespace zv {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view kPdfSuffix = ".pdf";

}  // namespace

Scanning::Scanning(AppContext& ctx) : ctx_(ctx) {}

Scanning::~Scanning() {
    *alive_ = false;
    current_.reset();
}

void Scanning::scan(const std::string& argument) {
    // Before a session has made its folders there is no queue to put a scan in.
    if (ctx_.state.localRootPath.empty() || ctx_.state.scansQueuePath.empty()) {
        log("scan: no session has started: nothing is scanned");
        return;
    }
    const std::string scans = ctx_.state.localRootPath + "/scans/";
    if (!createFolderIfNotExists(scans))
        log("Error: Create folder failed {}", scans);
    const auto bar = argument.find('|');
    if (bar == std::string::npos) {
        log("scan: no file id in \"{}\": nothing is scanned", argument);
        return;
    }
    const std::string field = argument.substr(bar + 1, argument.find('|', bar + 1) - bar - 1);
    const auto bid = scanfiles::safeFileId(field);
    if (!bid) {
        log("scan: \"{}\" is not a file id: nothing is scanned", field);
        return;
    }
    ctx_.state.currentFileId = *bid;
    log("Manage File BID={}", *bid);

    // Both windows would write into the one scans folder: the earlier one is finished first.
    if (auto earlier = std::move(current_))
        earlier->close();

    const std::uint64_t generation = ++generation_;
    const std::weak_ptr<bool> alive = alive_;
    current_ = std::make_shared<ScannerController>(
        ctx_, *bid, ctx_.state.localRootPath, [this, alive, generation] {
            // The controller is let go after its window's close has been handled, never
            // from inside its own callbacks.
            ctx_.platform.loop.post([this, alive, generation] {
                if (alive.expired() || generation != generation_)
                    return;
                current_.reset();
            });
        });
    current_->showWindow();
}

void Scanning::updateTimerScans() {
    SessionState& st = ctx_.state;
    if (!st.syncTimerEnabled || st.transferBusy || !ctx_.workspace)
        return;
    st.syncTimerEnabled = false;

    std::string entry;
    for (const std::string& name : scanfiles::listFiles(st.scansQueuePath)) {
        if (name.size() > kPdfSuffix.size() &&
            name.compare(name.size() - kPdfSuffix.size(), kPdfSuffix.size(), kPdfSuffix) == 0 &&
            scanfiles::safeFileId(name.substr(0, name.size() - kPdfSuffix.size()))) {
            entry = name;
            break;
        }
    }
    if (entry.empty()) {
        st.syncTimerEnabled = true;
        return;
    }
    // The document is the one the queued file was made for, whatever was opened since.
    const std::string fileId = entry.substr(0, entry.size() - kPdfSuffix.size());
    const std::string queued = st.scansQueuePath + entry;
    st.currentLocalPath = st.fmPath + entry;
    st.currentServerPath = "zvbestanden/" + st.cid + "/" + entry;

    DocumentWorkspace& ws = *ctx_.workspace;
    const auto description = ws.port.fileDescription(fileId);
    st.currentLocalPath = LocalFolders::applyDisplayName(st.currentLocalPath, fileId, description);

    std::error_code ec;
    fs::rename(queued, st.currentLocalPath, ec);
    if (ec)
        log("Error: moving the scan {} to {} failed: {}", queued, st.currentLocalPath,
            ec.message());

    st.forceUploadId = fileId;
    log("FORCE BID={}", fileId);
    ws.sync.SyncFile_SaveBestand();
    st.syncTimerEnabled = true;
}

}  // namespace zv

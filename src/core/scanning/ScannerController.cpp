#include "core/scanning/ScannerController.h"

#include "core/platform/Pdf.h"
#include "core/scanning/ScanFiles.h"
#include "core/session/AppContext.h"
#include "core/util/Files.h"
#include "core/util/Log.h"

#include <filesystem>
#include <system_error>

namespace zv {
namespace {
namespace fs = std::filesystem;

constexpr const char* kNoScanner =
    "No scanner was found. Connect a scanner, switch it on and open this window again.";

void ensureFolder(const std::string& folder) {
    if (!createFolderIfNotExists(folder))
        log("Error: Create folder failed {}", folder);
}

std::string extensionOf(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
}

}  // namespace

ScannerController::ScannerController(AppContext& ctx, std::string bid, std::string rootPath,
                                     std::function<void()> onClosed)
    : m_bid(std::move(bid)),
      m_rootPath(std::move(rootPath)),
      ctx_(ctx),
      onClosed_(std::move(onClosed)) {}

ScannerController::~ScannerController() {
    // The calls go first: none of their answers may arrive once the controller is gone.
    scan_.reset();
    describing_.reset();
    listing_.reset();
    window_.reset();
}

std::string ScannerController::queueTarget() const {
    return ctx_.state.scansQueuePath + m_bid + ".pdf";
}

void ScannerController::showWindow() {
    if (window_)
        return;
    // The pages of an earlier window were queued when it closed; left in the folder, they would
    // go again into this window's document if no scanner gets selected here.
    ensureFolder(scansFolder());
    scanfiles::clearFolder(scansFolder());
    window_ = ctx_.platform.scannerWindows.create(*this);
    window_->show("Scanners");
    window_->showSearching();
    const std::weak_ptr<ScannerController> weak = weak_from_this();
    listing_ = ctx_.platform.scanners.listDevices(
        [weak](std::vector<ScannerInfo> devices, std::string error) {
            if (const auto self = weak.lock())
                self->devicesFound(std::move(devices), error);
        });
}

void ScannerController::close() {
    if (window_ && !closed_)
        window_->close();
}

void ScannerController::devicesFound(std::vector<ScannerInfo> devices, const std::string& error) {
    listing_.reset();
    if (closed_)
        return;
    devices_ = std::move(devices);
    if (devices_.empty()) {
        log("Scanners found: none{}", error.empty() ? "" : " (" + error + ")");
        window_->showMessage(error.empty() ? kNoScanner
                                           : std::string(kNoScanner) + " (" + error + ")");
        return;
    }
    std::string names;
    for (const ScannerInfo& d : devices_) names += (names.empty() ? "" : ", ") + d.name;
    log("Scanners found: {}", names);
    window_->setDevices(devices_, 0);
    deviceBrowserView_selectionDidChange(devices_.front());
}

void ScannerController::scannerWindowSelected(size_t index) {
    if (closed_ || index >= devices_.size())
        return;
    deviceBrowserView_selectionDidChange(devices_[index]);
}

void ScannerController::deviceBrowserView_selectionDidChange(const ScannerInfo& device) {
    m_scannerDevice = device;
    if (device.name == m_SCANNER_name)
        return;
    m_SCANNER_name = device.name;
    ensureFolder(scansFolder());
    scanfiles::clearFolder(scansFolder());
    if (!window_)
        return;
    window_->clearPages();
    window_->showMessage("");
    const std::weak_ptr<ScannerController> weak = weak_from_this();
    const std::string name = device.name;
    describing_ = ctx_.platform.scanners.describe(
        name, [weak, name](std::optional<ScannerChoices> choices, std::string error) {
            const auto self = weak.lock();
            if (!self || self->closed_ || self->m_SCANNER_name != name)
                return;
            self->describing_.reset();
            if (choices) {
                self->window_->setChoices(*choices);
            } else {
                log("Scanner {} cannot be opened: {}", name, error);
                self->window_->showMessage("The scanner cannot be used: " + error);
            }
        });
}

void ScannerController::scannerWindowScan(const ScanSettings& settings) {
    if (closed_ || scan_ || !m_scannerDevice)
        return;
    ensureFolder(stagingFolder());
    scanfiles::clearFolder(stagingFolder());
    pagesThisScan_ = 0;
    window_->showMessage("");
    window_->setScanning(true);
    window_->setProgress(0, "Scanning page 1…");
    const std::weak_ptr<ScannerController> weak = weak_from_this();
    ScanEvents events;
    events.progress = [weak](double fraction) {
        const auto self = weak.lock();
        if (!self || self->closed_)
            return;
        self->window_->setProgress(
            fraction, "Scanning page " + std::to_string(self->pagesThisScan_ + 1) + "…");
    };
    events.page = [weak](const ScannedPage& page) {
        if (const auto self = weak.lock())
            self->pageArrived(page);
    };
    events.done = [weak](const ScanOutcome& outcome) {
        if (const auto self = weak.lock())
            self->scanEnded(outcome);
    };
    scan_ = ctx_.platform.scanners.scan(m_scannerDevice->name, settings, stagingFolder(),
                                        std::move(events));
}

void ScannerController::pageArrived(const ScannedPage& page) {
    if (closed_)
        return;
    // The pages go into the scans folder in the order they were scanned.
    ensureFolder(scansFolder());
    const std::string name = scanfiles::nextPageName(scansFolder(), extensionOf(page.path));
    const std::string to = scansFolder() + name;
    std::error_code ec;
    fs::rename(page.path, to, ec);
    if (ec) {
        log("Error: the scanned page {} could not be kept: {}", page.path, ec.message());
        return;
    }
    ++pagesThisScan_;
    log("Scanned page {}", to);
    window_->addPage(to);
}

void ScannerController::scanEnded(const ScanOutcome& outcome) {
    scan_.reset();
    if (closed_)
        return;
    window_->setScanning(false);
    const int total = static_cast<int>(scanfiles::listFiles(scansFolder()).size());
    const std::string pages = std::to_string(total) + (total == 1 ? " page" : " pages");
    if (!outcome.error.empty()) {
        log("Scan failed: {}", outcome.error);
        window_->setProgress(0, pages + " scanned");
        window_->showMessage("The scan failed: " + outcome.error);
    } else if (outcome.cancelled) {
        window_->setProgress(0, "Scan cancelled; " + pages + " scanned");
    } else {
        window_->setProgress(1, pages + " scanned. Close the window to add them to the document.");
    }
}

void ScannerController::scannerWindowCancel() {
    if (scan_)
        scan_->cancel();
}

void ScannerController::scannerWindowWillClose() {
    windowWillClose();
}

void ScannerController::windowWillClose() {
    if (closed_)
        return;
    closed_ = true;
    const bool hadOpenSession = scan_ != nullptr;
    // A scan still running is stopped; the pages that arrived are kept.
    scan_.reset();
    describing_.reset();
    listing_.reset();

    const scanfiles::BuildResult built =
        scanfiles::buildQueuedDocument(scansFolder(), queueTarget(), ctx_.platform.pdf);
    if (built.queued)
        log("Scan queued {} ({} files)", queueTarget(), built.files);
    if (hadOpenSession)
        logText("Scanner hasOpenSession");
    if (onClosed_) {
        auto done = std::move(onClosed_);
        done();
    }
}

}  // namespace zv

#pragma once
// The scanner window of one scan request: the user picks a scanner and scans pages into the
// scans folder; closing the window joins them into one PDF named after the target document and
// puts it in the scans queue, from where the queue pass hands it to the check-in.
#include "core/platform/Scanner.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv {

struct AppContext;

class ScannerController final : public ScannerWindowDelegate,
                                public std::enable_shared_from_this<ScannerController> {
  public:
    // `onClosed` runs once, after the window has closed and the document was queued.
    ScannerController(AppContext& ctx, std::string bid, std::string rootPath,
                      std::function<void()> onClosed = {});
    ~ScannerController() override;
    ScannerController(const ScannerController&) = delete;
    ScannerController& operator=(const ScannerController&) = delete;

    // Makes the window ("Scanners"), shows it centred and starts looking for scanners.
    void showWindow();
    // Closes the window as the user would.
    void close();

    // A scanner was selected: a scanner other than the last one starts with an empty scans
    // folder; selecting the same one again keeps the pages scanned so far.
    void deviceBrowserView_selectionDidChange(const ScannerInfo& device);
    // The window closes: the scanned pages become the target document in the queue.
    void windowWillClose();

    std::string scansFolder() const { return m_rootPath + "/scans/"; }
    std::string stagingFolder() const { return m_rootPath + "/.scanning/"; }
    std::string queueTarget() const;
    bool scanning() const { return scan_ != nullptr; }
    bool closed() const { return closed_; }

    const std::string m_bid;
    const std::string m_rootPath;
    std::string m_SCANNER_name;
    std::optional<ScannerInfo> m_scannerDevice;

  private:
    // ---- ScannerWindowDelegate
    void scannerWindowSelected(size_t index) override;
    void scannerWindowScan(const ScanSettings& settings) override;
    void scannerWindowCancel() override;
    void scannerWindowWillClose() override;

    void devicesFound(std::vector<ScannerInfo> devices, const std::string& error);
    void pageArrived(const ScannedPage& page);
    void scanEnded(const ScanOutcome& outcome);

    AppContext& ctx_;
    std::function<void()> onClosed_;
    std::unique_ptr<ScannerWindow> window_;
    std::vector<ScannerInfo> devices_;
    std::unique_ptr<ScanCall> listing_, describing_, scan_;
    int pagesThisScan_ = 0;
    bool closed_ = false;
};

}  // namespace zv

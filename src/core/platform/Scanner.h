#pragma once
// Scanners and the scanner window. Real: SANE, driven by a helper process so that a backend
// that misbehaves cannot hang or crash the client (src/platform/linux/SaneScanners.h), and a GTK
// window (src/platform/gtk/GtkScannerWindow.h). Tests: tests/support/FakeScanners.h.
//
// Every call answers later, on the main thread, never from inside the call itself. An answer
// never comes once the ScanCall that the call returned has gone: destroying it cancels the work.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv {

// One scanner as the system lists it.
struct ScannerInfo {
    std::string name;  // the device name the scanner is opened by ("test:0", "genesys:libusb:…")
    std::string vendor, model, type;
};

// What a scanner lets the user choose; empty lists when the scanner has no such option.
struct ScannerChoices {
    std::vector<std::string> sources;  // "Flatbed", "Automatic Document Feeder", …
    std::vector<std::string> modes;    // "Color", "Gray", "Lineart", …
    std::vector<int> resolutions;      // dots per inch
    std::string source, mode;          // the scanner's current values
    int resolution = 0;
};

// The values of one scan; an empty text or 0 leaves the scanner's own value.
struct ScanSettings {
    std::string source, mode;
    int resolution = 0;
};

// One page the scanner has delivered: an image file in the staging folder of the scan.
struct ScannedPage {
    std::string path;
    int width = 0, height = 0;  // pixels
};

struct ScanOutcome {
    int pages = 0;
    bool cancelled = false;
    std::string error;  // "" when the scan ended normally (a feeder that ran empty included)
};

class ScanCall {
  public:
    virtual ~ScanCall() = default;
    // Asks the scanner to stop; the outcome still comes, with cancelled set.
    virtual void cancel() = 0;
};

struct ScanEvents {
    std::function<void(double fraction)> progress;  // of the page being scanned, 0 to 1
    std::function<void(const ScannedPage&)> page;
    std::function<void(const ScanOutcome&)> done;  // last, exactly once
};

class Scanners {
  public:
    virtual ~Scanners() = default;

    // The scanners attached to this computer (finding them can take seconds). `error` is "" when
    // the search worked, also when it found none.
    virtual std::unique_ptr<ScanCall> listDevices(
        std::function<void(std::vector<ScannerInfo> devices, std::string error)> answer) = 0;

    // The choices of one scanner; nothing (and the reason) when it cannot be opened.
    virtual std::unique_ptr<ScanCall> describe(
        const std::string& device,
        std::function<void(std::optional<ScannerChoices> choices, std::string error)> answer) = 0;

    // Scans one page from a flatbed, or every page from a feeder, into `stagingFolder` (which
    // exists), one image file per page.
    virtual std::unique_ptr<ScanCall> scan(const std::string& device, const ScanSettings& settings,
                                           const std::string& stagingFolder, ScanEvents events) = 0;
};

// ---- The scanner window

class ScannerWindowDelegate {
  public:
    virtual ~ScannerWindowDelegate() = default;
    // The user picked the scanner at this index of the last list given to setDevices().
    virtual void scannerWindowSelected(size_t index) = 0;
    // The Scan button (the window's default: Enter scans), with the options the window shows.
    virtual void scannerWindowScan(const ScanSettings& settings) = 0;
    virtual void scannerWindowCancel() = 0;
    // The window is closing (its close button, Escape, Ctrl+W or close()); no more calls follow.
    virtual void scannerWindowWillClose() = 0;
};

class ScannerWindow {
  public:
    virtual ~ScannerWindow() = default;  // takes the window away without calling the delegate
    virtual void show(const std::string& title) = 0;  // shown and centred
    // While scanners are searched for: the list is empty and says so.
    virtual void showSearching() = 0;
    // Fills the list and selects `selected` without telling the delegate; the list gets focus.
    virtual void setDevices(const std::vector<ScannerInfo>& devices, size_t selected) = 0;
    virtual void setChoices(const ScannerChoices& choices) = 0;
    // A message in the window in place of normal status text ("" clears it).
    virtual void showMessage(const std::string& text) = 0;
    // While a scan runs: Scan is disabled, Cancel enabled, the bar shows the page's progress.
    virtual void setScanning(bool scanning) = 0;
    virtual void setProgress(double fraction, const std::string& text) = 0;
    virtual void addPage(const std::string& imagePath) = 0;  // a thumbnail after the others
    virtual void clearPages() = 0;
    virtual void close() = 0;  // as if the user closed it
};

class ScannerWindows {
  public:
    virtual ~ScannerWindows() = default;
    virtual std::unique_ptr<ScannerWindow> create(ScannerWindowDelegate& delegate) = 0;
};

}  // namespace zv

#pragma once
// Scanners through SANE. Every SANE call runs in the helper program zorvane-scan (tools/scan),
// one helper process per call: a backend that hangs or crashes takes only the helper with it,
// and the client's main thread never waits for a scanner. The helper's answers are read
// asynchronously on the main loop and handed to the callers there.
#include "core/platform/MainLoop.h"
#include "core/platform/Scanner.h"

#include <string>

namespace zv {

class SaneScanners final : public Scanners {
  public:
    // `helper` is the helper program's path ("" when it is not installed: every call then
    // answers that). Looking for scanners or opening one is given up after `answerSeconds`.
    SaneScanners(MainLoop& loop, std::string helper, double answerSeconds = 60);

    std::unique_ptr<ScanCall> listDevices(
        std::function<void(std::vector<ScannerInfo>, std::string)> answer) override;
    std::unique_ptr<ScanCall> describe(
        const std::string& device,
        std::function<void(std::optional<ScannerChoices>, std::string)> answer) override;
    std::unique_ptr<ScanCall> scan(const std::string& device, const ScanSettings& settings,
                                   const std::string& stagingFolder, ScanEvents events) override;

  private:
    MainLoop& loop_;
    std::string helper_;
    double answerSeconds_;
};

}  // namespace zv

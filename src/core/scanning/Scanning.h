#pragma once
// Scanning paper into documents of the service, process-wide: the page command "scan" opens the
// scanner window for a document, and the scan-queue timer's pass hands each queued PDF to the
// check-in, which uploads it as a new version of its document. The application owns one and
// hangs it on the context.
#include <cstdint>
#include <memory>
#include <string>

namespace zv {

struct AppContext;
class ScannerController;

class Scanning {
  public:
    explicit Scanning(AppContext& ctx);
    ~Scanning();
    Scanning(const Scanning&) = delete;
    Scanning& operator=(const Scanning&) = delete;

    // "scan" with "CID|FILEID": opens the scanner window for the document FILEID. An argument
    // without a second field, or whose file id could not name a file, is refused with a log line.
    // A window still open for an earlier request is closed first (its pages go to its document).
    void scan(const std::string& argument);

    // The scan-queue timer's pass: hands the first queued PDF to the check-in, under the file
    // id its name carries.
    void updateTimerScans();

    // The open scanner window's controller, or nullptr.
    ScannerController* current() const { return current_.get(); }

  private:
    AppContext& ctx_;
    std::shared_ptr<ScannerController> current_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zv

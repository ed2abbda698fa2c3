#pragma once
// What the check-in engine, the backups and the snapshots need from the service and from the file
// transfer. The application adapts it to the REST client and the upload transfer; tests use an
// in-memory service (tests/support/FakeCheckinService.h).
#include <functional>
#include <optional>
#include <string>

namespace zv {

// One upload of a local copy to the document it was checked out from.
struct UploadJob {
    std::string serverPath;  // the normalised server path (the document's own for a restore link)
    std::string localPath;   // the file whose bytes are sent
    std::string fileId;      // "" for templates (identified by their path) and other links
    std::string extension;   // lower case
    bool isTemplate = false;
};

class CheckinPort {
  public:
    virtual ~CheckinPort() = default;

    // Starts the upload. `done` is called exactly once, on the main thread, with ok = true only
    // when the service has accepted the bytes (else the reason in `error`). It may be called
    // before upload() returns (a file that cannot be read fails at once).
    virtual void upload(const UploadJob& job,
                        std::function<void(bool ok, std::string error)> done) = 0;

    // The activity log of a file: LogFileAsync (file id, action such as "0m" + station, "0"/"1").
    virtual void logFile(const std::string& fileId, const std::string& action,
                         const std::string& checkedout) = 0;
    // GetFileDesc: the file's description, or nothing.
    virtual std::optional<std::string> fileDescription(const std::string& fileId) = 0;
    // ResetAllCheckedoutAsync: the service forgets every check-out of this station.
    virtual void resetAllCheckedout() = 0;
    // LogSyncFileAsync: a snapshot of the registry text (nothing when missing), the file list and
    // the cause.
    virtual void logSyncFile(const std::optional<std::string>& content, const std::string& files,
                             const std::string& status) = 0;
    // LogUserActivityAsync: an entry of the user activity log.
    virtual void logUserActivity(const std::string& action, const std::string& info) = 0;

    // True while reports sent through this port have not been answered yet (the close lets them
    // reach the service before the application ends).
    virtual bool reportsInFlight() const { return false; }
};

}  // namespace zv

#pragma once
// Change tracking and check-in. Every checked-out document has a line in the registry
// (SyncRegistry). A pass over the registry, started every five seconds by the sync timer, looks
// at one line after the other: a copy that changed since its line was written is uploaded; a copy
// that has not changed for the settle time and that no other program holds open is uploaded
// once more, reported as checked in and deleted. The close checks in every registered document
// before the documents folder is cleared.
//
// No edit is ever lost: a copy is deleted only when the service has accepted exactly its
// content, a document stays registered until then (also across a crash or a failed upload), and
// the clear at the close moves every copy the service does not hold into the recovery folder,
// from where the next session start registers it again.
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/documents/CheckinPort.h"
#include "core/documents/CopyRecords.h"
#include "core/documents/LocalFolders.h"
#include "core/documents/SyncRegistry.h"
#include "core/platform/MainLoop.h"

namespace zv {

struct AppContext;
class Backups;
class InUse;

struct SyncTuning {
    double timerSeconds = 5;       // the sync timer
    double settleSeconds = 50;     // a copy unchanged this long is tested for use
    double retrySeconds = 60;      // a failed upload is not tried again sooner, unless forced
    double closeStepSeconds = 30;  // the close waits for transfers in steps of this length
    // A copy just handed to its application is not removed after a check-in for this long: the
    // application may not have opened it yet, and a removal under it would take its next save.
    double openGraceSeconds = 10;
};

class SyncEngine {
  public:
    SyncEngine(AppContext& ctx, CheckinPort& port, InUse& inUse, Backups& backups,
               SyncTuning tuning = {});
    ~SyncEngine();
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    // ---- Registration
    // Registers currentServerPath / currentLocalPath (after a tracked download, for a scan).
    void SyncFile_SaveBestand();
    // Writes the line "SERVERPATH, STAMP OF THE COPY, cid, LOCALPATH" first in the registry and
    // drops other lines of that server path. A write that fails is kept and tried again by the
    // next pass; answers whether it was written now.
    bool SyncFile_SaveBestand(const std::string& serverPath, const std::string& localPath);
    // The same with the copy's modification time given: a download registers its copy before it
    // moves it into place, so that a crash in between leaves a line without a copy (dropped by
    // the next pass) rather than a copy nobody tracks.
    // `record` is what the download wrote (its size, time and the digest computed while the bytes
    // streamed to disk).
    bool SyncFile_SaveBestand(const std::string& serverPath, const std::string& localPath,
                              Clock::time_point modified,
                              std::optional<CopyRecord> record = std::nullopt);
    // Tells the engine that the file at the path now holds exactly what the service holds (a
    // download has just written it), so that the clear at the close may delete it.
    void noteServiceCopy(const std::string& localPath);
    // The same with the digest already known (computed while the download was written).
    void noteServiceCopy(const std::string& localPath, const std::string& digest);
    // Tells the engine that the copy has just been given to its application.
    void noteOpened(const std::string& localPath);

    // ---- Passes
    void updateTimerSyncFiles();  // the sync timer's handler
    void SyncFile_Process();      // one pass
    bool FileIsModified(const std::string& savedTimestamp, const std::string& localPath) const;
    // The change test of the pass: the stamp's whole-second test, or a size or nanosecond time
    // that differs from the copy's record, or (when both agree) a content that differs from it.
    bool copyModified(const std::string& savedTimestamp, const std::string& localPath);
    bool copyModified(const std::string& savedTimestamp, const std::string& localPath,
                      const std::optional<FileStat>& now);
    // Whether the registered copy at the path holds changes that have not reached the service;
    // false for a copy that has no registry line.
    bool hasUnsentChanges(const std::string& localPath);
    // Sends a changed copy now when no transfer runs; answers whether the upload started (else
    // the copy stays registered and a later pass sends it).
    bool checkInNow(const std::string& localPath);
    bool FileIsOlder(const std::string& localPath) const;
    // The in-use test: missing files are not in use, PDFs always are, the office types (the six
    // of the office suites and the OpenDocument ones) are asked of the platform, others are not.
    // `handler` runs later on the main thread.
    void isProcessHoldingFile(const std::string& localPath, bool doForceUpload,
                              std::function<void(bool inUse)> handler);
    // The same for many files in one question; one answer per path, in their order.
    void isProcessHoldingFiles(const std::vector<std::string>& paths,
                               std::function<void(std::vector<bool> inUse)> handler);
    // Uploads the document. `registeredLocalPath` is the copy the registry names; without it (or
    // when it is gone) the local path is derived from the server path and its description.
    void uploadBestand(const std::string& serverPath, const std::string& registeredLocalPath = {});
    // Starts a pass at once from the first line (session start with a registry left over, the
    // page command "sync_checkedout", the close).
    void ForceSyncAndResetCheckedout();
    // The page command "forceupload": the next pass that reaches the file's line uploads it.
    // Ignored while a transfer runs.
    void forceupload(const std::string& fileId);

    // ---- Session start and close
    // The repeating sync timer (tuning.timerSeconds); the session start calls it.
    void startSyncTimer();
    void stopSyncTimer();
    // The session start: tidies what an interrupted run left in the documents folder (partial
    // downloads go, a copy caught in its removal goes back), registers again the copies that the
    // last close kept in the recovery folder, then runs the forced pass when a registry exists.
    void resumeLeftoverCheckins();
    // The document steps of the orderly shutdown: force every line, run a forced pass, let the
    // loop run in steps while a transfer runs or the forced sweep has not gone past the last line,
    // stop passes, reset the station's check-outs on the service and clear the documents folder.
    void closeApplicationCheckin();
    // Clears the folder: deletes what the service holds and moves every other copy (with its
    // registry line) into the recovery folder. Office lock files and ".DS_Store" stay.
    void SyncFile_Clear(const std::string& folder);
    // Runs the loop in steps until no transfer runs (and, when asked, the forced sweep is over).
    void waitWhileBusy(bool alsoForceAll);

    SyncRegistry& registry() { return registry_; }
    const SyncTuning& tuning() const { return tuning_; }
    std::string recoveryListPath() const;

  private:
    struct Upload {
        std::uint64_t id = 0;
        UploadJob job;
        std::string digest;         // content when the upload started
        Clock::time_point mtime{};  // modification time when the upload started
    };
    struct PendingLine {
        std::string serverPath, stamp, cid, localPath;
        std::optional<CopyRecord> record;  // nothing: the copy's earlier record stays
    };
    struct RecoveryEntry {
        std::string file;  // where the copy is kept; "" when only the line is kept
        std::string serverPath, stamp, cid, localPath;
        std::optional<CopyRecord> record;
    };

    void onFileUploadDone(const Upload& up);
    void onFileUploadError(const Upload& up, const std::string& error);
    void finishUpload(const Upload& up, bool inUse);
    bool removeIfUnchanged(const std::string& localPath, const std::string& digest);
    struct SettledCopy {
        std::string serverPath, localPath;
    };
    void askSettled(std::vector<SettledCopy> copies);
    void askInUse(const std::vector<std::string>& paths,
                  std::function<void(std::vector<bool>)> handler, bool checkPresent);
    void onSettledAnswer(const std::string& serverPath, const std::string& localPath, bool inUse,
                         bool& snapshotSent);
    bool olderThanSettle(const std::string& localPath, const std::optional<FileStat>& now) const;
    bool stampSaysModified(const std::string& savedTimestamp, std::int64_t mtimeNs) const;

    bool registerLine(const PendingLine& line);
    CopyRecords& records();
    std::optional<RegistryEntry> lineNaming(const std::string& localPath) const;
    void retryPendingRegistrations();
    bool hasLineFor(const std::string& serverPath) const;
    void dropLine(const std::vector<std::string>& lines, size_t index);
    void keepDamagedAside(const SyncRegistry::Contents& contents);
    std::string localPathOf(const RegistryEntry& entry) const;
    bool accepted(const std::string& localPath) const;
    bool inRetryDelay(const std::string& serverPath) const;
    std::string checkinAction() const;  // "0m" + station
    std::string documentPathOfName(const std::string& name) const;

    std::vector<RecoveryEntry> readRecoveryList() const;
    bool writeRecoveryList(const std::vector<RecoveryEntry>& entries);
    void restoreRecovery();
    void tidyInterruptedWork();

    // Runs fn later on the main thread unless the engine is gone by then.
    void later(std::function<void()> fn);
    std::function<void(bool)> guarded(std::function<void(bool)> fn);

    AppContext& ctx_;
    CheckinPort& port_;
    InUse& inUse_;
    Backups& backups_;
    SyncTuning tuning_;
    LocalFolders folders_;
    SyncRegistry registry_;
    CopyRecords records_{registry_.writer()};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    TimerId timer_ = 0;
    bool closed_ = false;
    std::uint64_t nextUploadId_ = 1;
    std::optional<Upload> current_;
    std::map<std::string, std::string> accepted_;          // local path -> content digest
    std::map<std::string, Clock::time_point> retryAfter_;  // lower-case server path -> time
    std::vector<PendingLine> pending_;                     // registrations not yet written
    std::map<std::string, Clock::time_point> openedAt_;    // copies given to their application
    std::unordered_set<std::string> asking_;  // local paths whose in-use question is still open
    mutable std::int64_t stampCacheSecond_ = INT64_MIN;  // the last second turned into a stamp
    mutable std::string stampCacheText_;
};

}  // namespace zv

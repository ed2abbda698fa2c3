#pragma once
// Backups and snapshots. Before a local copy is overwritten by a download or sent by an upload,
// and every twenty minutes for the whole documents folder, a changed document is copied into the
// backup folder under "STAMP_CID_NAME"; copies four or more days old are removed at the close.
// A snapshot reports the registry text and the list of files in the documents folder to the
// service, tagged with its cause.
#include <string>

#include "core/documents/DocumentFiles.h"
#include "core/documents/LocalFolders.h"

namespace zv {

struct AppContext;
class CheckinPort;
class SyncRegistry;

class Backups {
  public:
    Backups(AppContext& ctx, CheckinPort& port);

    // Copies the document into the backup folder when backups are allowed, its type is not a
    // view-only type and it changed since its last copy in this run.
    void checkAndBackupModifiedFile(const std::string& path);
    // Copies the file as "BACKUPFOLDER/STAMP_CID_NAME" (now, local time), keeping its modification
    // time. An existing copy of that name is never overwritten.
    void backupBeforeUpload(const std::string& path);
    // The backup timer (every 1200 s): checkAndBackupModifiedFile for every file of the documents
    // folder.
    void updateTimerBackup();
    // The close: removes backup copies four or more whole days old, at most 1001 per run (10001
    // when the folder holds more than 10000 entries), reporting start and end to the service.
    void versioningBackups();
    // Sends a snapshot with the given cause ("start", "-", "file_closed", "exit") when snapshots
    // are enabled and the documents folder holds something.
    void AddSync_SNAPSHOT(const std::string& status);
    // The snapshot timer (every 900 s): AddSync_SNAPSHOT("-").
    void updateTimerSnapshot();
    // The registry the snapshots read (the check-in engine's, which keeps its lines between
    // reads); without one the file is read each time.
    void useRegistry(const SyncRegistry* registry) { registry_ = registry; }
    const SyncRegistry* registry() const { return registry_; }

  private:
    AppContext& ctx_;
    CheckinPort& port_;
    LocalFolders folders_;
    const SyncRegistry* registry_ = nullptr;
    TreeListing documents_;  // the documents folder as the last snapshot found it
};

}  // namespace zv

#pragma once
// The self-update: the start-up version check, the download of a version with its signature,
// the checks and the unpacking into a fresh version folder of the installation, and the hand-over
// to the update companion, which switches the installation's current version after this client
// has ended and rolls back when the new one does not start.
//
// The object is owned through a shared pointer; transfers hold it only weakly, so a completion
// that arrives after it is gone does nothing.
#include "core/session/AppContext.h"
#include "core/update/InstallLayout.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zv {

class Archives;
class ManageFile;
class UpdateWindow;
class UpdateWindows;

// The name of the update companion program, installed beside the client.
inline constexpr const char* kUpdateCompanion = "zorvane-update";

class Updater : public std::enable_shared_from_this<Updater> {
  public:
    // `relaunchArguments` are handed to the new version when the companion starts it (the
    // client's own --settings, so that the new version reads what this one read).
    static std::shared_ptr<Updater> create(AppContext& context, UpdateWindows& windows,
                                           Archives& archives, InstallLayout layout,
                                           std::vector<std::string> relaunchArguments = {});

    // The start-up check: NoUpdates, the installation, then the service's version (Ver). A
    // newer one sets SessionState::updating and starts downloadVersion().
    // `failed` as for downloadVersion().
    void checkAtStartUp(std::function<void()> failed = {});

    // Downloads the version that the version path names ("zvmac_dd/7.2.0"; backslashes and
    // doubled slashes are mended) and, once it is proven and unpacked, hands over to the
    // companion and asks the application to quit. `failed` runs when the update gives up
    // (download error, refusal), after the update window has closed; it gives the start window
    // back.
    void downloadVersion(const std::string& versionPath, std::function<void()> failed = {});

    bool busy() const { return busy_; }

  private:
    Updater(AppContext& context, UpdateWindows& windows, Archives& archives, InstallLayout layout,
            std::vector<std::string> relaunchArguments);

    void onVersionDownloadDone(ManageFile& transfer);
    void onVersionDownloadError(ManageFile& transfer);
    void onSignatureDone(ManageFile& transfer);
    void onSignatureError(ManageFile& transfer);
    // Checks the archive (signature or HTTPS) and installs it; answers the refusal, or "".
    std::string verifyAndInstall(const std::string& signatureText);
    // The version folder made from the archive; answers the refusal, or "".
    std::string unpackVersion(std::string& versionFolder);
    bool relaunch(const std::string& newVersionFolder);
    void giveUp(const std::string& why);
    void removeDownload();

    AppContext& ctx_;
    UpdateWindows& windows_;
    Archives& archives_;
    const InstallLayout layout_;
    const std::vector<std::string> relaunchArguments_;

    bool busy_ = false;
    std::string version_;      // the version being fetched ("7.2.0")
    std::string archivePath_;  // where its archive lands
    std::string downloadUrl_;
    std::unique_ptr<UpdateWindow> window_;
    std::function<void()> failed_;
};

}  // namespace zv

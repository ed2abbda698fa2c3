#include "core/update/Updater.h"

#include "core/api/ApplicationController.h"
#include "core/api/ManageFile.h"
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/platform/Archives.h"
#include "core/platform/UpdateWindow.h"
#include "core/update/ArchiveSignature.h"
#include "core/update/VersionRules.h"
#include "core/util/Files.h"
#include "core/util/Localized.h"
#include "core/util/Log.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace zv {
namespace fs = std::filesystem;

namespace {

std::string serviceVersionOf(const std::optional<Json>& payload) {
    if (!payload || !payload->is_object())
        return {};
    const auto it = payload->find("version");
    if (it == payload->end() || !it->is_string())
        return {};
    return it->get<std::string>();
}

bool isHttps(const std::string& url) {
    return url.rfind("https://", 0) == 0;
}

void removeAll(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec)
        log("update: cannot remove {}: {}", path, ec.message());
}

}  // namespace

std::shared_ptr<Updater> Updater::create(AppContext& context, UpdateWindows& windows,
                                         Archives& archives, InstallLayout layout,
                                         std::vector<std::string> relaunchArguments) {
    return std::shared_ptr<Updater>(
        new Updater(context, windows, archives, std::move(layout), std::move(relaunchArguments)));
}

Updater::Updater(AppContext& context, UpdateWindows& windows, Archives& archives,
                 InstallLayout layout, std::vector<std::string> relaunchArguments)
    : ctx_(context),
      windows_(windows),
      archives_(archives),
      layout_(std::move(layout)),
      relaunchArguments_(std::move(relaunchArguments)) {}

void Updater::checkAtStartUp(std::function<void()> failed) {
    SessionState& s = ctx_.state;
    log("NO_UPDATES={}", ctx_.settings.noUpdates ? "1" : "0");
    if (ctx_.settings.noUpdates || !ApplicationController::allowCheckingNewVersion()) {
        log("No Zorvane Updates allowed!");
        return;
    }
    if (!layout_.updatable) {
        log("No Zorvane Updates: {}", layout_.reason);
        return;
    }

    // The start window waits on this call; without an answer the client simply stays as it is.
    Tindlemoor_ZVAPI_Calls api(ctx_, ctx_.settings.startupCallTimeoutSeconds);
    const std::string dbver = serviceVersionOf(api.Ver());
    log("appver={}, dbver={}", s.appVersion, dbver);
    if (!isNewerVersion(s.appVersion, dbver))
        return;

    // A version whose start failed once is not tried again at every start: the companion
    // recorded it when it rolled back. A still newer one is.
    const std::string failedBefore = failedVersion(layout_);
    if (!failedBefore.empty() && failedBefore == dbver) {
        log("update: version {} did not start after its last update; staying at {}", dbver,
            s.appVersion);
        return;
    }
    s.updating = true;
    downloadVersion(versionPathFor(dbver), std::move(failed));
}

void Updater::downloadVersion(const std::string& versionPath, std::function<void()> failed) {
    SessionState& s = ctx_.state;
    const auto path = normalizeVersionPath(versionPath);
    if (!path)
        return;
    if (busy_) {
        log("update: a version is already being fetched; {} waits for another start", *path);
        return;
    }
    if (!layout_.updatable) {
        log("No Zorvane Updates: {}", layout_.reason);
        s.updating = false;
        if (failed)
            failed();
        return;
    }
    const std::string version = versionOfPath(*path);
    if (!isSafeVersionFolderName(version)) {
        log("update: refused the version name {}", version);
        s.updating = false;
        if (failed)
            failed();
        return;
    }

    s.downloadFolder = s.localRootPath + "/download/";
    if (!createFolderIfNotExists(s.downloadFolder)) {
        log("Error: Create folder failed {}", s.downloadFolder);
        s.updating = false;
        if (failed)
            failed();
        return;
    }
    const std::string name = versionName(*path);
    archivePath_ = s.downloadFolder + archiveFileName(name);
    log("localpath={}", archivePath_);

    s.currentLocalPath = archivePath_;
    s.currentServerPath = *path;
    s.currentFileId.clear();
    s.currentFileExt = "zip";

    downloadUrl_ = versionDownloadUrl(ctx_.settings.loginRoot(), name);
    log("GetWebRequest_ Link url={}", downloadUrl_);

    busy_ = true;
    version_ = version;
    failed_ = std::move(failed);
    window_ = windows_.open(localizedText("ZV_LNG_2852"), localizedText("ZV_LNG_1712"));
    if (window_)
        window_->setProgress(0);

    std::weak_ptr<Updater> weak = weak_from_this();
    ManageFile::initWithURL(
        ctx_, downloadUrl_, *path, "", "d",
        [weak](ManageFile& t) {
            if (auto self = weak.lock())
                self->onVersionDownloadDone(t);
        },
        [weak](ManageFile& t) {
            if (auto self = weak.lock())
                self->onVersionDownloadError(t);
        },
        [weak](double percent) {
            auto self = weak.lock();
            if (self && self->window_)
                self->window_->setProgress(percent);
        },
        archivePath_);
}

void Updater::onVersionDownloadDone(ManageFile& transfer) {
    if (transfer.receivedSize() == 0) {
        giveUp("the service sent an empty update archive");
        return;
    }
    std::string error;
    if (!transfer.moveReceivedFileTo(archivePath_, &error)) {
        giveUp("cannot keep the update archive: " + error);
        return;
    }
    if (window_)
        window_->setProgress(100);

    if (ctx_.settings.updatePublicKey.empty()) {
        // Without a key only the transport vouches for the archive: HTTPS with a verified
        // certificate (the HTTP client never accepts an unverified one).
        const std::string refusal = verifyAndInstall("");
        if (!refusal.empty())
            giveUp(refusal);
        return;
    }
    std::weak_ptr<Updater> weak = weak_from_this();
    ManageFile::initWithURL(
        ctx_, signatureUrl(downloadUrl_), ctx_.state.currentServerPath, "", "d",
        [weak](ManageFile& t) {
            if (auto self = weak.lock())
                self->onSignatureDone(t);
        },
        [weak](ManageFile& t) {
            if (auto self = weak.lock())
                self->onSignatureError(t);
        },
        {}, archivePath_ + ".sig");
}

void Updater::onVersionDownloadError(ManageFile& transfer) {
    giveUp(transfer.errResponse());
}

void Updater::onSignatureDone(ManageFile& transfer) {
    const std::string refusal = verifyAndInstall(transfer.receivedData());
    if (!refusal.empty())
        giveUp(refusal);
}

void Updater::onSignatureError(ManageFile& transfer) {
    giveUp("the archive's signature could not be fetched: " + transfer.errResponse());
}

std::string Updater::verifyAndInstall(const std::string& signatureText) {
    const std::string& key = ctx_.settings.updatePublicKey;
    if (key.empty()) {
        if (!isHttps(downloadUrl_))
            return "update refused: no UpdatePublicKey is set and the archive did not come over "
                   "HTTPS";
    } else {
        const SignatureCheck check = verifyArchiveSignature(archivePath_, signatureText, key);
        if (!check.ok)
            return "update refused: " + check.reason;
        log("update: the signature of {} is valid", archivePath_);
    }

    std::string versionFolder;
    if (std::string refusal = unpackVersion(versionFolder); !refusal.empty())
        return refusal;
    if (!relaunch(versionFolder)) {
        removeAll(versionFolder);
        return "update: the update companion could not be started";
    }
    // The version folder holds everything now; the archive is not kept.
    removeDownload();
    if (window_)
        window_->close();
    window_.reset();
    ctx_.platform.desktop.requestQuit();
    return {};
}

std::string Updater::unpackVersion(std::string& versionFolder) {
    const fs::path versions = layout_.versionsFolder;
    const fs::path target = versions / version_;
    if (target.string() == layout_.runningFolder)
        return "update refused: version " + version_ + " is the one running";

    // A fresh folder of its own for every attempt: what an earlier, interrupted attempt left is
    // never built upon.
    const fs::path incoming =
        versions / (".incoming-" + version_ + "-" + std::to_string(::getpid()));
    removeAll(incoming.string());
    const ExtractResult unpacked = archives_.extractZip(archivePath_, incoming.string());
    if (!unpacked.ok)
        return "update refused: " + unpacked.error;

    const fs::path client = incoming / "bin" / "zorvane";
    if (::access(client.c_str(), X_OK) != 0) {
        removeAll(incoming.string());
        return "update refused: the archive holds no program bin/zorvane";
    }
    // A folder of the same version that is not running is what a failed update left behind.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec)))
        removeAll(target.string());
    fs::rename(incoming, target, ec);
    if (ec) {
        removeAll(incoming.string());
        return "update: cannot put version " + version_ + " in place: " + ec.message();
    }
    versionFolder = target.string();
    log("update: version {} unpacked into {}", version_, versionFolder);
    return {};
}

bool Updater::relaunch(const std::string& newVersionFolder) {
    Processes& processes = ctx_.platform.processes;
    const std::string daemon = processes.companionProgram(kUpdateCompanion);
    if (daemon.empty()) {
        log("update: the companion program {} is not installed", kUpdateCompanion);
        return false;
    }
    const std::string pid = std::to_string(::getpid());
    log("Daemon={}, bundlepath={}, new_version={}, pid={}", daemon, layout_.currentLink,
        newVersionFolder, pid);
    std::vector<std::string> arguments{layout_.currentLink, newVersionFolder, pid};
    if (!relaunchArguments_.empty()) {
        arguments.emplace_back("--");
        arguments.insert(arguments.end(), relaunchArguments_.begin(), relaunchArguments_.end());
    }
    return processes.startDetached(daemon, arguments);
}

void Updater::removeDownload() {
    std::error_code ec;
    fs::remove(archivePath_, ec);
    fs::remove(archivePath_ + ".sig", ec);
}

void Updater::giveUp(const std::string& why) {
    log("{}", why);
    // A refused archive is not worth keeping; the next start fetches it afresh.
    removeDownload();
    busy_ = false;
    ctx_.state.updating = false;
    if (window_)
        window_->close();
    window_.reset();
    if (auto failed = std::move(failed_)) {
        failed_ = nullptr;
        failed();
    }
}

}  // namespace zv

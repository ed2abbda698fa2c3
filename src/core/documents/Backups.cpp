#include "core/documents/Backups.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>

#include "core/documents/CheckinPort.h"
#include "core/documents/Cp1252.h"
#include "core/documents/DocumentFiles.h"
#include "core/documents/FileTimes.h"
#include "core/documents/SyncRegistry.h"
#include "core/session/AppContext.h"
#include "core/util/Log.h"
#include "core/util/Text.h"

namespace zv {
namespace fs = std::filesystem;

namespace {

std::string removeAll(std::string text, const std::string& what) {
    // An empty search text is found at every position and erasing it removes nothing, so the loop
    // below would never end.
    if (what.empty())
        return text;
    // The search goes on from the point of removal, so a match formed across the gap is left:
    // removing "ab" from "aabb" gives "ab".
    size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) text.erase(pos, what.size());
    return text;
}

bool skippedName(const std::string& relative) {
    const auto slash = relative.rfind('/');
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(relative)
                                      : std::string_view(relative).substr(slash + 1);
    // The registry and the copy records beside it are the client's own files, not documents.
    return name == ".DS_Store" || relative == "sync.zv" || relative == "sync.zv.tmp" ||
           relative == "sync.zv.state" || relative == "sync.zv.state.tmp";
}

// Copies `from` to `to` through a temporary name, so that a crash never leaves half a copy
// under a backup name; the copy keeps the original's modification time, which the clean-up of
// old copies goes by.
bool copyKeepingTime(const std::string& from, const std::string& to) {
    const std::string tmp = to + ".partial";
    std::error_code ec;
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    // The time is set before the rename, so a copy under its final name already has the age the
    // clean-up will read.
    if (const auto mtime = fileModificationTime(from))
        setFileModificationTime(tmp, *mtime);
    FileWriter writer;
    if (!writer.rename(tmp, to)) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace

Backups::Backups(AppContext& ctx, CheckinPort& port) : ctx_(ctx), port_(port), folders_(ctx) {}

void Backups::checkAndBackupModifiedFile(const std::string& path) {
    auto& st = ctx_.state;
    if (!st.allowBackup)
        return;
    const std::string key = removeAll(path, st.fmPath);
    const auto date = fileModificationTime(path);
    if (!date)
        return;
    const std::string ext = toLowerAscii(LocalFolders::pathExtension(key));
    if (LocalFolders::isViewOnlyType(ext))
        return;
    const auto known = st.lastBackupDates.find(key);
    if (known != st.lastBackupDates.end() && *date <= known->second)
        return;
    st.lastBackupDates[key] = *date;
    backupBeforeUpload(path);
}

// Makes the copy without consulting allowBackup or lastBackupDates; those checks belong to
// checkAndBackupModifiedFile().
void Backups::backupBeforeUpload(const std::string& path) {
    const auto& st = ctx_.state;
    const std::string stamp = localStamp(ctx_.platform.loop.now());
    // The stamp follows backupPath directly, so that path has to end in a separator. A target that
    // already exists is kept, not overwritten.
    const std::string target = fmt::format("{}{}_{}_{}", st.backupPath, stamp, st.cid,
                                           LocalFolders::lastPathComponent(path));
    if (!isRegularFile(path) || pathExists(target))
        return;
    if (!copyKeepingTime(path, target))
        log("backup of {} failed", path);
}

void Backups::updateTimerBackup() {
    try {
        const auto& st = ctx_.state;
        for (const auto& rel : listTree(st.fmPath)) {
            if (skippedName(rel))
                continue;
            const std::string full = st.fmPath + rel;
            // The listing may contain folders too, and only regular files are copied.
            if (!isRegularFile(full))
                continue;
            checkAndBackupModifiedFile(full);
        }
    } catch (const std::exception& e) {
        logException("updateTimerBackup", e.what());
    }
}

void Backups::versioningBackups() {
    const auto& st = ctx_.state;
    const int total = LocalFolders::CountFilesFromFolder(st.backupPath);
    // The limit depends on the count before cleaning: 10000 files give 1000, 10001 give 10000.
    const int limit = total > 10000 ? 10000 : 1000;
    port_.logUserActivity("Start cleaning backup\\ folder",
                          fmt::format("total:{}, limit:{}", total, limit));
    const auto now = ctx_.platform.loop.now();
    int removed = 0;
    for (const auto& rel : listTree(st.backupPath)) {
        if (LocalFolders::lastPathComponent(rel) == ".DS_Store")
            continue;
        if (removed > limit)
            break;
        const std::string full = st.backupPath + rel;
        // The try block sits inside the loop, so an entry that cannot be removed is logged and the
        // rest are still handled.
        try {
            const auto date = fileModificationTime(full);
            if (!date)
                continue;  // gone with a folder removed before it
            const int days = wholeDaysBetween(*date, now);
            log("backup {} has {} days", full, days);
            // An entry 3 whole days old stays and one of 4 goes. A folder goes with its contents
            // but counts as one removal.
            if (days >= 4) {
                fs::remove_all(full);
                ++removed;
            }
        } catch (const std::exception& e) {
            logException("backup::removeItemAtPath", e.what());
        }
    }
    // Counted afresh, because a removed folder may have taken several files with it.
    const int remained = LocalFolders::CountFilesFromFolder(st.backupPath);
    port_.logUserActivity("Finished cleaning backup\\ folder",
                          fmt::format("remained:{}, removed:{}", remained, removed));
}

void Backups::AddSync_SNAPSHOT(const std::string& status) {
    try {
        const auto& st = ctx_.state;
        if (!st.syncSnapshot)
            return;
        std::optional<std::string> content;
        if (registry_) {
            if (const auto text = registry_->text(st.syncRegistryPath))
                content = **text;
        } else if (const auto bytes = readWholeFile(st.syncRegistryPath)) {
            // The lines joined again by "\n" are the file's text.
            content = cp1252ToUtf8(*bytes);
        }
        std::string files;
        for (const auto& rel : documents_.list(st.fmPath)) {
            if (skippedName(rel))
                continue;
            // Joined by "|" as the list grows: appended, never formatted again as a whole.
            if (!files.empty())
                files += '|';
            files += st.fmPath;
            files += rel;
        }
        if (files.empty())
            return;
        port_.logSyncFile(content, files + "<<>>", status);
    } catch (const std::exception& e) {
        logException("AddSync_SNAPSHOT", e.what());
    }
}

void Backups::updateTimerSnapshot() {
    AddSync_SNAPSHOT("-");
}

}  // namespace zv

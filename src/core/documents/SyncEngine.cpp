#include "core/documents/SyncEngine.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "core/documents/Backups.h"
#include "core/documents/DocumentFiles.h"
#include "core/documents/FileTimes.h"
#include "core/platform/InUse.h"
#include "core/session/AppContext.h"
#include "core/util/Files.h"
#include "core/util/Log.h"
#include "core/util/Text.h"

namespace zv {
namespace {

// The types whose applications keep a document open while it is edited, so that the in-use test
// can tell. Beside the six office types these are the OpenDocument types, the office formats of
// the Linux desktop: without the test a document edited there for more than the settle time
// would be checked in and removed under the application, whose next save would never reach the
// service.
bool isOfficeType(const std::string& ext) {
    static const char* const kTypes[] = {"doc",  "docx", "xls", "xlsx", "ppt",
                                         "pptx", "odt",  "ods", "odp"};
    return std::any_of(std::begin(kTypes), std::end(kTypes),
                       [&](const char* t) { return ext == t; });
}

// The owner and lock files that office suites keep beside an open document. They belong to
// another program, which removes them itself; the client never deletes or moves them.
bool isOfficeLockFile(const std::string& name) {
    return (name.rfind(".~lock.", 0) == 0 && !name.empty() && name.back() == '#') ||
           name.rfind("~$", 0) == 0;
}

// A download's bytes on their way in (".NAME.zvpart-XXXXXX" beside the document): what a run
// that ended during a download leaves behind holds nothing the user wrote.
bool isPartialDownload(const std::string& name) {
    const auto pos = name.rfind(".zvpart-");
    return !name.empty() && name[0] == '.' && pos != std::string::npos &&
           name.size() - pos == std::string(".zvpart-XXXXXX").size();
}

constexpr const char* kRemovingPrefix = ".zv-removing-";

// Read-only copies are never checked in: nothing in them could ever reach the service.
bool isReadOnlyCopy(const std::string& name) {
    return name.rfind("READONLY - ", 0) == 0;
}

// The registry, its temporary file and the copy records beside it: the client's own files in the
// documents folder.
bool isRegistryFile(const std::string& registryPath, const std::string& full) {
    return full == registryPath || full == registryPath + ".tmp" ||
           full == registryPath + CopyRecords::kSuffix ||
           full == registryPath + CopyRecords::kSuffix + ".tmp";
}

std::string fileIdOf(const std::string& serverPath) {
    return LocalFolders::deletingPathExtension(LocalFolders::lastPathComponent(serverPath));
}

}  // namespace

SyncEngine::SyncEngine(AppContext& ctx, CheckinPort& port, InUse& inUse, Backups& backups,
                       SyncTuning tuning)
    : ctx_(ctx), port_(port), inUse_(inUse), backups_(backups), tuning_(tuning), folders_(ctx) {
    backups_.useRegistry(&registry_);
}

SyncEngine::~SyncEngine() {
    *alive_ = false;
    if (backups_.registry() == &registry_)
        backups_.useRegistry(nullptr);
    stopSyncTimer();
}

void SyncEngine::later(std::function<void()> fn) {
    std::weak_ptr<bool> alive = alive_;
    ctx_.platform.loop.post([alive, fn = std::move(fn)] {
        const auto a = alive.lock();
        if (!a || !*a)
            return;
        try {
            fn();
        } catch (const std::exception& e) {
            logException("SyncEngine", e.what());
        }
    });
}

std::function<void(bool)> SyncEngine::guarded(std::function<void(bool)> fn) {
    std::weak_ptr<bool> alive = alive_;
    return [alive, fn = std::move(fn)](bool value) {
        const auto a = alive.lock();
        if (!a || !*a)
            return;
        try {
            fn(value);
        } catch (const std::exception& e) {
            logException("SyncEngine", e.what());
        }
    };
}

std::string SyncEngine::checkinAction() const {
    return "0m" + ctx_.state.station;
}

std::string SyncEngine::documentPathOfName(const std::string& name) const {
    // Ordinary documents are "zvbestanden/CID/ID.EXT" with a numeric file id, and their copies
    // are named "ID.EXT" or, with the display name rule, "DESCRIPTION (ID).EXT".
    const std::string ext = LocalFolders::pathExtension(name);
    std::string base = LocalFolders::deletingPathExtension(name);
    if (!base.empty() && base.back() == ')') {
        const auto open = base.rfind(" (");
        if (open == std::string::npos)
            return "";
        base = base.substr(open + 2, base.size() - open - 3);
    }
    if (base.empty() || ext.empty() ||
        !std::all_of(base.begin(), base.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return "";
    }
    return fmt::format("zvbestanden/{}/{}.{}", ctx_.state.cid, base, ext);
}

std::string SyncEngine::recoveryListPath() const {
    return folders_.recoveryPath() + "recovery.json";
}

// ---------------------------------------------------------------------------------------------
// Registration

void SyncEngine::SyncFile_SaveBestand() {
    SyncFile_SaveBestand(ctx_.state.currentServerPath, ctx_.state.currentLocalPath);
}

bool SyncEngine::SyncFile_SaveBestand(const std::string& serverPath, const std::string& localPath) {
    const auto record = recordOfFile(localPath);
    if (!record) {
        log("SyncFile_SaveBestand: no file at {}", localPath);
        return false;
    }
    const auto mtime = Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(record->mtimeNs)));
    return registerLine({serverPath, localStamp(mtime), ctx_.state.cid, localPath, record});
}

bool SyncEngine::SyncFile_SaveBestand(const std::string& serverPath, const std::string& localPath,
                                      Clock::time_point modified,
                                      std::optional<CopyRecord> record) {
    return registerLine({serverPath, localStamp(modified), ctx_.state.cid, localPath, record});
}

CopyRecords& SyncEngine::records() {
    // Before the session start names the registry there is no place for the records either.
    const auto& registry = ctx_.state.syncRegistryPath;
    records_.load(registry.empty() ? std::string() : registry + CopyRecords::kSuffix);
    return records_;
}

bool SyncEngine::registerLine(const PendingLine& p) {
    auto& st = ctx_.state;
    auto keepForLater = [&] {
        // The registry keeps its earlier content; the registration waits in memory and the next
        // pass writes it, so that a full disk or a failed write does not untrack the document.
        std::erase_if(pending_, [&](const PendingLine& q) {
            return SyncRegistry::sameServerPath(q.serverPath, p.serverPath);
        });
        pending_.push_back(p);
        log("SyncFile_SaveBestand: registry not written, {} waits for the next pass", p.serverPath);
        return false;
    };
    if (!ensureFolder(st.fmPath, true))
        return keepForLater();
    // The record goes to the disk before the line: a line whose stamp says "unchanged" must never
    // stand without the record that can tell a save within its second.
    if (p.record) {
        records().set(p.localPath, *p.record);
        records().save();
    }
    st.syncRegistryWriting = true;
    std::vector<std::string> lines{SyncRegistry::line(p.serverPath, p.stamp, p.cid, p.localPath)};
    const auto contents = registry_.read(st.syncRegistryPath);
    if (contents.status == SyncRegistry::Status::Unreadable) {
        // Writing only the new line would throw away every other line; the unreadable file is
        // kept aside first.
        keepDamagedAside(contents);
        if (pathExists(st.syncRegistryPath)) {
            st.syncRegistryWriting = false;
            return keepForLater();
        }
    }
    for (const auto& line : contents.lines) {
        const auto entry = SyncRegistry::parse(line);
        if (entry && SyncRegistry::sameServerPath(entry->serverPath, p.serverPath))
            continue;
        // Lines with fewer than three fields stay as they are for the pass to deal with; blank
        // lines carry nothing and are dropped.
        if (!entry && std::all_of(line.begin(), line.end(), [](char c) {
                return std::isspace(static_cast<unsigned char>(c));
            })) {
            continue;
        }
        lines.push_back(line);
    }
    const bool written = registry_.write(st.syncRegistryPath, lines);
    st.syncRegistryWriting = false;
    if (!written)
        return keepForLater();
    std::erase_if(pending_, [&](const PendingLine& q) {
        return SyncRegistry::sameServerPath(q.serverPath, p.serverPath);
    });
    return true;
}

void SyncEngine::retryPendingRegistrations() {
    if (pending_.empty())
        return;
    auto waiting = std::move(pending_);
    pending_.clear();
    for (const auto& p : waiting) {
        if (!pathExists(p.localPath))
            continue;  // nothing left to track
        registerLine(p);
    }
}

bool SyncEngine::hasLineFor(const std::string& serverPath) const {
    const auto contents = registry_.readShared(ctx_.state.syncRegistryPath);
    return std::any_of(contents.lines->begin(), contents.lines->end(), [&](const std::string& l) {
        // The first field is compared where it stands; only an escaped one is parsed.
        if (l.compare(0, SyncRegistry::kEscapeMarker.size(), SyncRegistry::kEscapeMarker) != 0) {
            const auto tab = l.find('\t');
            if (tab == std::string::npos || l.find('\t', tab + 1) == std::string::npos)
                return false;  // fewer than three fields: not a line
            return SyncRegistry::sameServerPath(std::string_view(l).substr(0, tab), serverPath);
        }
        const auto e = SyncRegistry::parse(l);
        return e && SyncRegistry::sameServerPath(e->serverPath, serverPath);
    });
}

void SyncEngine::noteServiceCopy(const std::string& localPath) {
    if (const auto digest = fileDigest(localPath))
        accepted_[localPath] = *digest;
}

void SyncEngine::noteOpened(const std::string& localPath) {
    openedAt_[localPath] = ctx_.platform.loop.now();
}

void SyncEngine::noteServiceCopy(const std::string& localPath, const std::string& digest) {
    if (digest.empty()) {
        noteServiceCopy(localPath);
        return;
    }
    accepted_[localPath] = digest;
}

bool SyncEngine::accepted(const std::string& localPath) const {
    const auto it = accepted_.find(localPath);
    if (it == accepted_.end())
        return false;
    const auto digest = fileDigest(localPath);
    return digest && *digest == it->second;
}

// ---------------------------------------------------------------------------------------------
// Passes

void SyncEngine::updateTimerSyncFiles() {
    auto& st = ctx_.state;
    if (!st.syncTimerEnabled || st.transferBusy)
        return;
    st.syncTimerEnabled = false;
    try {
        SyncFile_Process();
    } catch (const std::exception& e) {
        logException("SyncFile_Process", e.what());
    }
    st.syncTimerEnabled = true;
}

std::string SyncEngine::localPathOf(const RegistryEntry& entry) const {
    if (entry.fieldCount >= 4)
        return entry.localPath;
    return folders_.GetFullLocalPath(entry.serverPath).value_or("");
}

bool SyncEngine::inRetryDelay(const std::string& serverPath) const {
    if (retryAfter_.empty())
        return false;
    const auto it = retryAfter_.find(toLowerAscii(serverPath));
    return it != retryAfter_.end() && ctx_.platform.loop.now() < it->second;
}

void SyncEngine::SyncFile_Process() {
    auto& st = ctx_.state;
    if (st.syncRegistryWriting)
        return;
    // A pass never starts a transfer while one runs: the forced passes do not look at the timer's
    // flag, and a second transfer would take over the current-transfer fields of the first.
    if (st.transferBusy || closed_)
        return;
    retryPendingRegistrations();

    const std::string& path = st.syncRegistryPath;
    const auto contents = registry_.readShared(path);
    if (contents.status == SyncRegistry::Status::Missing) {
        if (!st.forceUploadId.empty()) {
            port_.logFile(st.forceUploadId, checkinAction(), "0");
            st.forceUploadId.clear();
        } else {
            st.syncForceAll = false;
        }
        return;
    }
    if (contents.status == SyncRegistry::Status::Unreadable || contents.blank()) {
        log("Error reading file at {}\n", path);
        keepDamagedAside(contents.contents());
        return;
    }

    const auto& lines = *contents.lines;
    const int count = static_cast<int>(lines.size());
    if (st.syncForceAll && count < st.syncNextLine)
        st.syncForceAll = false;
    // The settled copies of this pass are tested for use together, in one question, once the
    // walk is over.
    std::vector<SettledCopy> settled;
    for (int i = 0; i < count; ++i) {
        if (count < st.syncNextLine)
            st.syncNextLine = 1;
        if (i + 1 != st.syncNextLine)
            continue;
        st.syncNextLine = i + 2;

        const auto entry = SyncRegistry::parse(lines[static_cast<size_t>(i)]);
        if (!entry) {
            log("Error reading file at {}", path);
            keepDamagedAside(contents.contents());
            return;
        }
        const std::string localPath = localPathOf(*entry);
        if (entry->cid != st.cid)
            continue;

        const bool forced = st.syncForceAll || (!st.forceUploadId.empty() &&
                                                st.forceUploadId == fileIdOf(entry->serverPath));
        if (forced)
            st.forceUploadId.clear();
        if (!forced && inRetryDelay(entry->serverPath))
            continue;

        // One look at the file serves every test of the line.
        const auto now = localPath.empty() ? std::nullopt : statFile(localPath);
        if (!now && !pathExists(localPath)) {
            dropLine(lines, static_cast<size_t>(i));
            // The lines after it have moved up by one: the next pass starts with the one that
            // now stands here, so that a forced sweep (the close) does not pass over it.
            st.syncNextLine = i + 1;
            break;
        }
        const bool modified = copyModified(entry->stamp, localPath, now);
        if (forced || modified) {
            // The line stays in the registry while the upload runs and is only replaced once the
            // service has accepted the content: a crash or a failed upload must leave the
            // document registered, so that a later pass (or the next start) sends it again.
            if (modified)
                backups_.checkAndBackupModifiedFile(localPath);
            uploadBestand(entry->serverPath, localPath);
            break;
        }
        // A copy whose last question is still open is not asked again.
        if (olderThanSettle(localPath, now) && !asking_.count(localPath))
            settled.push_back({entry->serverPath, localPath});
    }
    askSettled(std::move(settled));
}

void SyncEngine::askSettled(std::vector<SettledCopy> copies) {
    if (copies.empty())
        return;
    std::vector<std::string> paths;
    paths.reserve(copies.size());
    for (const auto& c : copies) {
        asking_.insert(c.localPath);
        paths.push_back(c.localPath);
    }
    std::weak_ptr<bool> alive = alive_;
    // The pass has just found every one of them; a copy gone since then is not held by anyone,
    // which the platform's own look at it tells.
    askInUse(
        paths,
        [this, alive, copies = std::move(copies)](std::vector<bool> held) {
            const auto a = alive.lock();
            if (!a || !*a)
                return;
            for (const auto& c : copies) asking_.erase(c.localPath);
            bool snapshotSent = false;
            for (size_t i = 0; i < copies.size(); ++i) {
                try {
                    onSettledAnswer(copies[i].serverPath, copies[i].localPath,
                                    i < held.size() && held[i], snapshotSent);
                } catch (const std::exception& e) {
                    logException("SyncFile_Process", e.what());
                }
            }
        },
        false);
}

void SyncEngine::onSettledAnswer(const std::string& serverPath, const std::string& localPath,
                                 bool inUse, bool& snapshotSent) {
    if (inUse) {
        // Asked again at every pass while the application has the document open.
        logDebug("isFileInUse SyncFile_Process <{}>? YES", localPath);
        return;
    }
    // A closed copy that finds a transfer running waits for a later pass, which asks again.
    const bool sendsNow = !ctx_.state.transferBusy && !closed_;
    if (sendsNow) {
        log("isFileInUse SyncFile_Process <{}>? NO", localPath);
    } else {
        logDebug("isFileInUse SyncFile_Process <{}>? NO", localPath);
    }
    // The answers of one question describe one moment: the registry and the folder are the same
    // for each of them, so the snapshot is sent once.
    if (!snapshotSent) {
        backups_.AddSync_SNAPSHOT("file_closed");
        snapshotSent = true;
    }
    if (sendsNow && pathExists(localPath))
        uploadBestand(serverPath, localPath);
}

void SyncEngine::dropLine(const std::vector<std::string>& lines, size_t index) {
    const std::string& gone = lines[index];
    if (const auto e = SyncRegistry::parse(gone)) {
        records().erase(localPathOf(*e));
        records().save();
    }
    std::vector<std::string> rest;
    // Only whole lines equal to this one go; a text replacement could cut into other lines.
    for (const auto& l : lines) {
        if (l != gone)
            rest.push_back(l);
    }
    const auto& path = ctx_.state.syncRegistryPath;
    ctx_.state.syncRegistryWriting = true;
    const bool ok = rest.empty() ? registry_.remove(path) : registry_.write(path, rest);
    ctx_.state.syncRegistryWriting = false;
    if (!ok)
        log("registry line of a missing copy not removed; the next pass tries again");
}

bool SyncEngine::FileIsModified(const std::string& savedTimestamp,
                                const std::string& localPath) const {
    const auto stamp = parseLocalStamp(savedTimestamp);
    const auto date = fileModificationTime(localPath);
    if (!stamp || !date)
        return false;
    const std::tm f = localFields(*date);
    if (f.tm_year == stamp->tm_year && f.tm_mon == stamp->tm_mon && f.tm_mday == stamp->tm_mday &&
        f.tm_hour == stamp->tm_hour && f.tm_min == stamp->tm_min && f.tm_sec == stamp->tm_sec) {
        return false;
    }
    return stampTime(*stamp) < *date;
}

bool SyncEngine::copyModified(const std::string& savedTimestamp, const std::string& localPath) {
    return copyModified(savedTimestamp, localPath, statFile(localPath));
}

bool SyncEngine::copyModified(const std::string& savedTimestamp, const std::string& localPath,
                              const std::optional<FileStat>& now) {
    if (!now)
        return FileIsModified(savedTimestamp, localPath);
    if (stampSaysModified(savedTimestamp, now->mtimeNs))
        return true;
    auto& recs = records();
    const CopyRecord* record = recs.find(localPath);
    if (!record)
        return false;
    if (now->size != record->size || now->mtimeNs != record->mtimeNs) {
        log("{} changed within the second of its stamp {} (size {} -> {}); it is checked in",
            localPath, savedTimestamp, record->size, now->size);
        return true;
    }
    if (recs.verified(localPath) || record->sha256.empty())
        return false;
    // Size and time as recorded: a save within the clock's tick of the download would leave both
    // so. The content tells; once the clock has moved on, a later save moves the time, so the
    // copy is read only until then.
    const auto digest = fileDigest(localPath);
    if (!digest)
        return false;
    if (*digest != record->sha256) {
        log("{} changed without a change of its size or time; it is checked in", localPath);
        return true;
    }
    const auto recorded = Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(record->mtimeNs)));
    if (ctx_.platform.loop.now() - recorded > std::chrono::seconds(2))
        recs.markVerified(localPath);
    return false;
}

std::optional<RegistryEntry> SyncEngine::lineNaming(const std::string& localPath) const {
    const auto contents = registry_.readShared(ctx_.state.syncRegistryPath);
    for (const auto& line : *contents.lines) {
        const auto entry = SyncRegistry::parse(line);
        if (entry && entry->cid == ctx_.state.cid && localPathOf(*entry) == localPath)
            return entry;
    }
    return std::nullopt;
}

bool SyncEngine::hasUnsentChanges(const std::string& localPath) {
    if (!pathExists(localPath))
        return false;
    const auto entry = lineNaming(localPath);
    return entry && copyModified(entry->stamp, localPath);
}

bool SyncEngine::checkInNow(const std::string& localPath) {
    const auto entry = lineNaming(localPath);
    if (!entry || ctx_.state.transferBusy || closed_)
        return false;
    backups_.checkAndBackupModifiedFile(localPath);
    uploadBestand(entry->serverPath, localPath);
    return ctx_.state.transferBusy;
}

bool SyncEngine::FileIsOlder(const std::string& localPath) const {
    return olderThanSettle(localPath, statFile(localPath));
}

bool SyncEngine::olderThanSettle(const std::string& localPath,
                                 const std::optional<FileStat>& now) const {
    if (!now)
        return false;
    const auto date = Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(now->mtimeNs)));
    const double age = std::chrono::duration<double>(ctx_.platform.loop.now() - date).count();
    if (age > tuning_.settleSeconds)
        return true;
    // Written at every pass for every copy changed in the last minute: a debug line.
    logDebug("FileIs NOT Older: {:f} {}", age, localPath);
    return false;
}

bool SyncEngine::stampSaysModified(const std::string& savedTimestamp, std::int64_t mtimeNs) const {
    // The common case, a copy in the second of its stamp, needs one conversion to local time; the
    // stamp's own conversion (mktime, slow) is only made when the seconds differ. Stamps of the
    // same second share the conversion.
    const std::int64_t second =
        mtimeNs >= 0 ? mtimeNs / 1000000000 : (mtimeNs - 999999999) / 1000000000;
    if (second != stampCacheSecond_) {
        stampCacheSecond_ = second;
        stampCacheText_ = localStamp(Clock::from_time_t(static_cast<std::time_t>(second)));
    }
    if (savedTimestamp == stampCacheText_)
        return false;
    const auto stamp = parseLocalStamp(savedTimestamp);
    if (!stamp)
        return false;
    const auto date = Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(mtimeNs)));
    const std::tm f = localFields(date);
    if (f.tm_year == stamp->tm_year && f.tm_mon == stamp->tm_mon && f.tm_mday == stamp->tm_mday &&
        f.tm_hour == stamp->tm_hour && f.tm_min == stamp->tm_min && f.tm_sec == stamp->tm_sec) {
        return false;
    }
    return stampTime(*stamp) < date;
}

void SyncEngine::isProcessHoldingFile(const std::string& localPath, bool /*doForceUpload*/,
                                      std::function<void(bool inUse)> handler) {
    isProcessHoldingFiles({localPath}, [handler](std::vector<bool> held) {
        try {
            handler(!held.empty() && held[0]);
        } catch (const std::exception& e) {
            logException("isProcessHoldingFile", e.what());
        }
    });
}

void SyncEngine::isProcessHoldingFiles(const std::vector<std::string>& paths,
                                       std::function<void(std::vector<bool>)> handler) {
    askInUse(paths, std::move(handler), true);
}

void SyncEngine::askInUse(const std::vector<std::string>& paths,
                          std::function<void(std::vector<bool>)> handler, bool checkPresent) {
    // Missing files are not in use, PDFs always are, the office types are asked of the platform
    // (all of them in one question), the others are not in use.
    std::vector<bool> result(paths.size(), false);
    std::vector<std::string> ask;
    std::vector<size_t> at;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (checkPresent && !pathExists(paths[i]))
            continue;
        const auto dot = paths[i].rfind('.');
        const auto slash = paths[i].rfind('/');
        const std::string ext =
            dot == std::string::npos || (slash != std::string::npos && dot < slash)
                ? std::string()
                : toLowerAscii(paths[i].substr(dot + 1));
        if (ext == "pdf") {
            result[i] = true;
        } else if (isOfficeType(ext)) {
            logDebug("checking file in use? {} >>>", paths[i]);
            ask.push_back(paths[i]);
            at.push_back(i);
        }
    }
    auto deliver = [this](std::vector<bool> r, std::function<void(std::vector<bool>)> h) {
        later([r = std::move(r), h = std::move(h)] { h(r); });
    };
    if (ask.empty())
        return deliver(std::move(result), std::move(handler));
    try {
        // The answer keeps the asked paths for its debug lines without a copy of them (the rest
        // is copied: the failure below still needs it).
        const auto asked = std::make_shared<const std::vector<std::string>>(std::move(ask));
        inUse_.areFilesHeld(*asked, [result, asked, at, handler](std::vector<bool> held) mutable {
            for (size_t k = 0; k < at.size(); ++k) {
                const bool h = k < held.size() && held[k];
                result[at[k]] = h;
                if (h) {
                    logDebug("<<< FILE IN USE! {}", (*asked)[k]);
                } else {
                    logDebug("<<< FILE NOT IN USE ANYMORE! {}", (*asked)[k]);
                }
            }
            try {
                handler(result);
            } catch (const std::exception& e) {
                logException("isProcessHoldingFile", e.what());
            }
        });
    } catch (const std::exception& e) {
        log("exception: {}", e.what());
        for (const size_t i : at) result[i] = false;
        deliver(std::move(result), std::move(handler));
    }
}

// ---------------------------------------------------------------------------------------------
// Upload and its completion

void SyncEngine::uploadBestand(const std::string& serverPath,
                               const std::string& registeredLocalPath) {
    auto& st = ctx_.state;
    if (st.transferBusy || closed_) {
        log("isFile_Downloading_OR_Uploading=YES!");
        return;
    }
    const std::string normalised = LocalFolders::normaliseServerPath(serverPath);
    const auto target = folders_.deriveLocalTarget(normalised, st.cid);
    if (!target) {
        log("uploadBestand: {} names no file", serverPath);
        return;
    }
    // The copy the registry names is the one the user edited; the name derived again from the
    // current description would miss it once the description has changed on the service.
    std::string localPath = registeredLocalPath;
    if (localPath.empty() || !pathExists(localPath)) {
        localPath = target->localPath;
        if (!target->fileId.empty()) {
            localPath = LocalFolders::applyDisplayName(localPath, target->fileId,
                                                       port_.fileDescription(target->fileId));
        }
    }
    st.currentLocalPath = localPath;
    st.currentServerPath =
        target->kind == LinkKind::Restore ? target->documentServerPath : normalised;
    st.currentFileId = target->fileId;
    if (target->extensionKnown)
        st.currentFileExt = target->extension;
    st.currentIsTemplate = target->kind == LinkKind::Template;
    backups_.checkAndBackupModifiedFile(localPath);

    Upload up;
    up.id = nextUploadId_++;
    up.job = UploadJob{st.currentServerPath, localPath, target->fileId, target->extension,
                       st.currentIsTemplate};
    up.digest = fileDigest(localPath).value_or("");
    up.mtime = fileModificationTime(localPath).value_or(ctx_.platform.loop.now());
    current_ = up;
    st.transferBusy = true;
    const auto id = up.id;
    port_.upload(up.job,
                 [this, alive = std::weak_ptr<bool>(alive_), id](bool ok, std::string error) {
                     const auto a = alive.lock();
                     if (!a || !*a)
                         return;
                     // The completion always runs as an event of its own, also when the transfer
                     // failed before upload() returned, so that it never runs inside a pass.
                     later([this, id, ok, error] {
                         if (!current_ || current_->id != id)
                             return;
                         const Upload finished = *current_;
                         if (ok) {
                             onFileUploadDone(finished);
                         } else {
                             onFileUploadError(finished, error);
                         }
                     });
                 });
}

void SyncEngine::onFileUploadDone(const Upload& up) {
    // transferBusy stays set until the in-use answer has been handled: meanwhile no pass, no
    // download and no "forceupload" may start, and the completion reads its own record instead of
    // the current-transfer fields, which another transfer could have taken over otherwise.
    retryAfter_.erase(toLowerAscii(up.job.serverPath));
    if (const auto digest = fileDigest(up.job.localPath); digest && *digest == up.digest) {
        accepted_[up.job.localPath] = up.digest;
    }
    isProcessHoldingFile(up.job.localPath, false,
                         guarded([this, up](bool inUse) { finishUpload(up, inUse); }));
}

void SyncEngine::finishUpload(const Upload& up, bool inUse) {
    auto& st = ctx_.state;
    st.transferBusy = false;
    current_.reset();
    const std::string& localPath = up.job.localPath;
    if (!pathExists(localPath)) {
        // The copy went away while it was sent; the service holds its content.
        port_.logFile(up.job.fileId, checkinAction(), "0");
        st.syncTimerEnabled = true;
        return;
    }
    const auto record = recordOfFile(localPath);
    if (record && record->sha256 == up.digest) {
        accepted_[localPath] = up.digest;
        const auto mtime = Clock::time_point(
            std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(record->mtimeNs)));
        SyncFile_SaveBestand(up.job.serverPath, localPath, mtime, record);
        const auto opened = openedAt_.find(localPath);
        const bool justOpened = opened != openedAt_.end() &&
                                ctx_.platform.loop.now() - opened->second <
                                    std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(tuning_.openGraceSeconds));
        if (justOpened && !inUse) {
            log("{} was just given to its application; it stays until it is closed", localPath);
        } else if (!inUse) {
            port_.logFile(up.job.fileId, checkinAction(), "0");
            removeIfUnchanged(localPath, up.digest);
        }
    } else {
        // Saved again while it was being sent: the service holds an older version. The line gets
        // a stamp from before the version that was sent, so the next pass sends the new content,
        // and the copy stays.
        log("{} changed while it was uploaded; it is sent again", localPath);
        registerLine({up.job.serverPath, localStamp(up.mtime - std::chrono::seconds(1)), st.cid,
                      localPath, std::nullopt});
    }
    st.syncTimerEnabled = true;
}

bool SyncEngine::removeIfUnchanged(const std::string& localPath, const std::string& digest) {
    // The copy is first renamed out of the way and its content checked under the new name, so
    // that a save that lands between the check and the removal is never the one removed.
    const auto slash = localPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : localPath.substr(0, slash + 1);
    const std::string name = LocalFolders::lastPathComponent(localPath);
    const std::string aside = unusedPath(folder + kRemovingPrefix + name);
    FileWriter plain;
    if (!plain.rename(localPath, aside)) {
        log("removeItemAtPath: {}", std::strerror(errno));
        return false;
    }
    const auto now = fileDigest(aside);
    if (now && *now == digest) {
        if (::unlink(aside.c_str()) == 0)
            return true;
        log("removeItemAtPath: {}", std::strerror(errno));
        plain.rename(aside, localPath);
        return false;
    }
    // Saved again at the last moment: the copy goes back (or, when a newer save already took its
    // place, into the recovery folder).
    if (!plain.rename(aside, localPath)) {
        const std::string kept = unusedPath(folders_.recoveryPath() + name);
        if (!moveFile(aside, kept))
            log("a changed copy stays at {}", aside);
    }
    return false;
}

void SyncEngine::onFileUploadError(const Upload& up, const std::string& error) {
    auto& st = ctx_.state;
    st.syncTimerEnabled = true;
    st.transferBusy = false;
    current_.reset();
    log("onFileUploadError:{}", error);
    // The document stays registered (its line was never removed) and a later pass tries again,
    // though not before the retry delay unless the pass is forced.
    retryAfter_[toLowerAscii(up.job.serverPath)] =
        ctx_.platform.loop.now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(tuning_.retrySeconds));
    if (pathExists(up.job.localPath) && !hasLineFor(up.job.serverPath)) {
        registerLine({up.job.serverPath, localStamp(up.mtime - std::chrono::seconds(1)), st.cid,
                      up.job.localPath, std::nullopt});
    }
}

void SyncEngine::ForceSyncAndResetCheckedout() {
    try {
        ctx_.state.syncNextLine = 1;
        SyncFile_Process();
    } catch (const std::exception& e) {
        logException("Force SyncAndResetCheckedout", e.what());
    }
}

void SyncEngine::forceupload(const std::string& fileId) {
    if (ctx_.state.transferBusy)
        return;
    ctx_.state.forceUploadId = fileId;
}

// ---------------------------------------------------------------------------------------------
// Damaged registry

void SyncEngine::keepDamagedAside(const SyncRegistry::Contents& contents) {
    auto& st = ctx_.state;
    const std::string folder = folders_.recoveryPath();
    ensureFolder(folder, true);
    const std::string aside =
        unusedPath(folder + "sync.zv.damaged-" + localStamp(ctx_.platform.loop.now()));
    st.syncRegistryWriting = true;
    if (contents.status == SyncRegistry::Status::Unreadable) {
        if (registry_.writer().rename(st.syncRegistryPath, aside)) {
            log("damaged registry kept as {}", aside);
        } else {
            log("damaged registry could not be kept aside; it stays at {}", st.syncRegistryPath);
        }
        st.syncRegistryWriting = false;
        return;
    }
    // A copy of the damaged text goes aside first; only then is the registry replaced by the
    // lines that are still whole, so that the documents they name stay tracked.
    if (!registry_.writer().writeAtomically(aside, SyncRegistry::encode(contents.lines))) {
        log("damaged registry could not be kept aside; it stays at {}", st.syncRegistryPath);
        st.syncRegistryWriting = false;
        return;
    }
    std::vector<std::string> whole;
    for (const auto& l : contents.lines) {
        if (SyncRegistry::parse(l))
            whole.push_back(l);
    }
    const bool ok = whole.empty() ? registry_.remove(st.syncRegistryPath)
                                  : registry_.write(st.syncRegistryPath, whole);
    st.syncRegistryWriting = false;
    log("damaged registry kept as {}; {} whole lines kept{}", aside, whole.size(),
        ok ? "" : " (registry not yet replaced)");
}

// ---------------------------------------------------------------------------------------------
// Session start and close

void SyncEngine::startSyncTimer() {
    if (timer_)
        return;
    timer_ =
        ctx_.platform.loop.addTimer(tuning_.timerSeconds, true, [this] { updateTimerSyncFiles(); });
}

void SyncEngine::stopSyncTimer() {
    if (!timer_)
        return;
    ctx_.platform.loop.cancelTimer(timer_);
    timer_ = 0;
}

void SyncEngine::tidyInterruptedWork() {
    const std::string& fm = ctx_.state.fmPath;
    for (const auto& rel : listTree(fm)) {
        const std::string name = LocalFolders::lastPathComponent(rel);
        const std::string full = fm + rel;
        if (isPartialDownload(name)) {
            log("removing the remains of an interrupted download: {}", full);
            delfile(full);
        } else if (name.rfind(kRemovingPrefix, 0) == 0 && isRegularFile(full)) {
            // A copy that was being removed after its check-in when the last run ended. It goes
            // back to its place, so that it is checked in once more (its line is still there)
            // rather than lost to a save that came at the last moment.
            const std::string original = fm + rel.substr(0, rel.size() - name.size()) +
                                         name.substr(std::strlen(kRemovingPrefix));
            FileWriter plain;
            if (!pathExists(original) && plain.rename(full, original)) {
                log("restored {} to {}", full, original);
            }
        }
    }
}

void SyncEngine::resumeLeftoverCheckins() {
    try {
        tidyInterruptedWork();
        restoreRecovery();
    } catch (const std::exception& e) {
        logException("restoreRecovery", e.what());
    }
    if (pathExists(ctx_.state.syncRegistryPath))
        ForceSyncAndResetCheckedout();
}

void SyncEngine::waitWhileBusy(bool alsoForceAll) {
    auto& st = ctx_.state;
    auto busy = [&] { return st.transferBusy || (alsoForceAll && st.syncForceAll); };
    auto& loop = ctx_.platform.loop;
    while (busy()) {
        const auto until =
            loop.now() + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(tuning_.closeStepSeconds));
        loop.runUntil(until, [&] { return !busy(); });
        // The loop only comes back early with work left when it has been told to quit: the
        // process is ending, and what was not sent stays on disk for the next start.
        if (busy() && loop.now() < until) {
            log("the wait for transfers ends: the application is quitting");
            break;
        }
    }
}

void SyncEngine::closeApplicationCheckin() {
    auto& st = ctx_.state;
    st.syncForceAll = true;
    ForceSyncAndResetCheckedout();
    // The close drives the remaining passes itself, so that the wait ends also where the
    // session's timer has not been started or passes were switched off.
    auto& loop = ctx_.platform.loop;
    const TimerId closeTimer = loop.addTimer(tuning_.timerSeconds, true, [this] {
        if (!ctx_.state.transferBusy)
            SyncFile_Process();
    });
    waitWhileBusy(true);
    loop.cancelTimer(closeTimer);
    st.syncTimerEnabled = false;
    closed_ = true;
    port_.resetAllCheckedout();
    SyncFile_Clear(st.fmPath);
}

void SyncEngine::SyncFile_Clear(const std::string& folder) {
    try {
        auto& st = ctx_.state;
        if (folder.empty() || !isFolder(folder))
            return;
        const bool documents = folder == st.fmPath;

        // The registered documents: registry lines of every company and registrations not yet
        // written.
        std::vector<RecoveryEntry> registered;
        if (documents) {
            for (const auto& l : registry_.read(st.syncRegistryPath).lines) {
                if (const auto e = SyncRegistry::parse(l)) {
                    const std::string local = localPathOf(*e);
                    std::optional<CopyRecord> record;
                    if (const CopyRecord* r = records().find(local))
                        record = *r;
                    registered.push_back({"", e->serverPath, e->stamp, e->cid, local, record});
                }
            }
            for (const auto& p : pending_) {
                registered.push_back({"", p.serverPath, p.stamp, p.cid, p.localPath, p.record});
            }
        }
        std::map<std::string, const RecoveryEntry*> byLocalPath;
        for (const auto& r : registered) byLocalPath.emplace(r.localPath, &r);
        auto lineOf = [&](const std::string& full) -> const RecoveryEntry* {
            const auto it = byLocalPath.find(full);
            return it == byLocalPath.end() ? nullptr : it->second;
        };
        std::vector<std::string> keptReadOnly;

        std::vector<std::string> remove, folders;
        std::vector<std::pair<std::string, std::string>>
            keep;  // copy, place in the recovery folder
        std::vector<RecoveryEntry> list =
            documents ? readRecoveryList() : std::vector<RecoveryEntry>{};
        std::vector<std::string> planned;
        const std::string recovery = folders_.recoveryPath();
        for (const auto& rel : listTree(folder)) {
            const std::string name = LocalFolders::lastPathComponent(rel);
            const std::string full = folder + rel;
            if (name == ".DS_Store" || isOfficeLockFile(name))
                continue;
            if (documents && isRegistryFile(st.syncRegistryPath, full))
                continue;
            struct stat ls {};
            if (::lstat(full.c_str(), &ls) != 0)
                continue;
            if (S_ISDIR(ls.st_mode)) {
                folders.push_back(full);
            } else if (!S_ISREG(ls.st_mode) || accepted(full) || isPartialDownload(name)) {
                remove.push_back(full);
                // A registered copy that was still open when it was checked in may be saved
                // again after the close; its line is kept so that the next start sends that.
                if (const auto* r = lineOf(full); r && S_ISREG(ls.st_mode))
                    list.push_back(*r);
            } else {
                std::string place = unusedPath(recovery + rel);
                for (int n = 2; std::find(planned.begin(), planned.end(), place) != planned.end();
                     ++n) {
                    place = unusedPath(recovery + rel + "." + std::to_string(n));
                }
                planned.push_back(place);
                keep.emplace_back(full, place);
                if (isReadOnlyCopy(name)) {
                    // A read-only copy that was changed anyway (only its permissions protect it
                    // from its owner): the change cannot reach the service, but it is the user's
                    // work, so it is kept and the user is told where.
                    keptReadOnly.push_back(place);
                } else if (const auto* r = lineOf(full)) {
                    RecoveryEntry e = *r;
                    e.file = place;
                    list.push_back(e);
                } else {
                    // A copy the registry does not name (its line was lost): it goes back to its
                    // place at the next start and, where its name tells the document, it is
                    // registered there so that it is checked in.
                    RecoveryEntry e;
                    e.file = place;
                    e.localPath = full;
                    e.cid = st.cid;
                    if (documents && rel.find('/') == std::string::npos) {
                        e.serverPath = documentPathOfName(name);
                        const auto mtime = fileModificationTime(full);
                        e.stamp = localStamp(mtime.value_or(ctx_.platform.loop.now()) -
                                             std::chrono::seconds(1));
                    }
                    list.push_back(e);
                }
            }
        }

        // The list goes to the disk before any copy moves; without it nothing but what the
        // service holds is touched, and the registry stays for the next start.
        const bool listed = !documents || writeRecoveryList(list);
        if (!listed)
            log("SyncFile_Clear: recovery list not written; unsent copies stay in {}", folder);
        bool allMoved = listed;
        if (listed) {
            for (const auto& [from, to] : keep) {
                if (moveFile(from, to)) {
                    log("kept {} as {}", from, to);
                    if (std::find(keptReadOnly.begin(), keptReadOnly.end(), to) !=
                        keptReadOnly.end()) {
                        log("the read-only copy {} was changed; the change is kept as {}", from,
                            to);
                        Notification n;
                        n.title = "Zorvane";
                        n.subtitle = LocalFolders::lastPathComponent(from);
                        n.body = fmt::format(
                            "This read-only copy was changed. The change was not sent to the "
                            "service; it is kept in {}",
                            to);
                        ctx_.platform.notifications.deliver(n);
                    }
                } else {
                    allMoved = false;
                    log("SyncFile_Clear: could not keep {} in the recovery folder; it stays", from);
                }
            }
        }
        // The delete operation of the utilities clears the locks of read-only copies first.
        for (const auto& f : remove) delfile(f);
        if (documents && allMoved) {
            registry_.remove(st.syncRegistryPath);
            records().clear();
            std::error_code ec;
            std::filesystem::remove(st.syncRegistryPath + ".tmp", ec);
            std::filesystem::remove(records().path() + ".tmp", ec);
        }
        // Folders go once they are empty, the deepest first.
        std::sort(folders.begin(), folders.end(), std::greater<>());
        for (const auto& f : folders) {
            std::error_code ec;
            if (std::filesystem::is_empty(f, ec) && !ec)
                std::filesystem::remove(f, ec);
        }
    } catch (const std::exception& e) {
        logException("SyncFile_Clear", e.what());
    }
}

// ---------------------------------------------------------------------------------------------
// Recovery folder

std::vector<SyncEngine::RecoveryEntry> SyncEngine::readRecoveryList() const {
    std::vector<RecoveryEntry> out;
    const auto text = readWholeFile(recoveryListPath());
    if (!text)
        return out;
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_array()) {
        log("recovery list {} unreadable; the copies stay in the recovery folder",
            recoveryListPath());
        return out;
    }
    for (const auto& j : json) {
        if (!j.is_object())
            continue;
        RecoveryEntry e;
        e.file = j.value("file", "");
        e.serverPath = j.value("serverPath", "");
        e.stamp = j.value("stamp", "");
        e.cid = j.value("cid", "");
        e.localPath = j.value("localPath", "");
        if (j.contains("size") && j["size"].is_number_unsigned() && j.contains("mtimeNs") &&
            j["mtimeNs"].is_number_integer()) {
            e.record = CopyRecord{j["size"].get<std::uint64_t>(), j["mtimeNs"].get<std::int64_t>(),
                                  j.value("sha256", "")};
        }
        // A kept copy without a line (serverPath "") only goes back to its place.
        if (!e.localPath.empty() && (!e.serverPath.empty() || !e.file.empty()))
            out.push_back(e);
    }
    return out;
}

bool SyncEngine::writeRecoveryList(const std::vector<RecoveryEntry>& entries) {
    const std::string path = recoveryListPath();
    if (entries.empty())
        return !pathExists(path) || registry_.writer().remove(path);
    if (!ensureFolder(folders_.recoveryPath(), true))
        return false;
    nlohmann::json json = nlohmann::json::array();
    for (const auto& e : entries) {
        nlohmann::json j = {{"file", e.file},
                            {"serverPath", e.serverPath},
                            {"stamp", e.stamp},
                            {"cid", e.cid},
                            {"localPath", e.localPath}};
        if (e.record) {
            j["size"] = e.record->size;
            j["mtimeNs"] = e.record->mtimeNs;
            j["sha256"] = e.record->sha256;
        }
        json.push_back(std::move(j));
    }
    return registry_.writer().writeAtomically(path, json.dump(1));
}

void SyncEngine::restoreRecovery() {
    auto& st = ctx_.state;
    const auto list = readRecoveryList();
    if (list.empty())
        return;
    const auto contents = registry_.read(st.syncRegistryPath);
    if (contents.status == SyncRegistry::Status::Unreadable) {
        log("restoreRecovery: registry unreadable; the recovery folder is kept as it is");
        return;
    }
    std::vector<std::string> added;
    std::vector<RecoveryEntry> remaining;
    // The registry's server paths, indexed once: a start with thousands of kept copies must not
    // read every line again for each of them.
    std::set<std::string> knownPaths;
    for (const auto& l : contents.lines) {
        if (const auto e = SyncRegistry::parse(l))
            knownPaths.insert(toLowerAscii(e->serverPath));
    }
    auto known = [&](const std::string& serverPath) {
        return knownPaths.count(toLowerAscii(serverPath)) > 0;
    };
    bool recordsChanged = false;
    for (const auto& e : list) {
        bool present = pathExists(e.localPath);
        if (!e.file.empty() && isRegularFile(e.file) && !present) {
            // The folder is flushed once, after the last move, before the registry names them.
            if (!moveFile(e.file, e.localPath, false)) {
                log("restoreRecovery: {} could not go back to {}", e.file, e.localPath);
                remaining.push_back(e);
                continue;
            }
            log("restored {} to {}", e.file, e.localPath);
            present = true;
        }
        // A copy at the document's place is the newest content (it was saved after the close);
        // a kept copy that could not go back because of it stays in the recovery folder.
        if (!present || e.serverPath.empty())
            continue;
        if (!known(e.serverPath)) {
            knownPaths.insert(toLowerAscii(e.serverPath));
            added.push_back(SyncRegistry::line(e.serverPath, e.stamp, e.cid, e.localPath));
            if (e.record) {
                records().set(e.localPath, *e.record);
                recordsChanged = true;
            }
        }
    }
    flushFolderOf(st.fmPath + ".");
    if (recordsChanged)
        records().save();
    if (!added.empty()) {
        std::vector<std::string> lines = added;
        for (const auto& l : contents.lines) lines.push_back(l);
        ensureFolder(st.fmPath, true);
        if (!registry_.write(st.syncRegistryPath, lines)) {
            log("restoreRecovery: registry not written; the next start tries again");
            return;
        }
    }
    if (!writeRecoveryList(remaining))
        log("restoreRecovery: recovery list not updated");
}

}  // namespace zv

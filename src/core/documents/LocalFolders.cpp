#include "core/documents/LocalFolders.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "core/documents/DocumentFiles.h"
#include "core/session/AppContext.h"
#include "core/util/Log.h"
#include "core/util/Text.h"

namespace zv {
namespace {

using text::replaceAll;
using text::startsWith;

bool containsIgnoringCase(std::string_view hay, std::string_view needle) {
    return text::containsNoCase(hay, needle);
}

// Empty parts are kept and the result has at least one element, so callers may read element 0
// unchecked. The separator must not be empty, or the position would never advance.
std::vector<std::string> splitAll(const std::string& text, std::string_view sep) {
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        const auto at = text.find(sep, pos);
        if (at == std::string::npos) {
            parts.push_back(text.substr(pos));
            return parts;
        }
        parts.push_back(text.substr(pos, at - pos));
        pos = at + sep.size();
    }
}

// Every occurrence of `needle`, in any ASCII letter case, replaced.
std::string replaceAllIgnoringCase(const std::string& text, std::string_view needle,
                                   std::string_view with) {
    const std::string lowText = toLowerAscii(text), lowNeedle = toLowerAscii(needle);
    std::string out;
    size_t pos = 0;
    for (;;) {
        const auto at = lowText.find(lowNeedle, pos);
        if (at == std::string::npos)
            break;
        out += text.substr(pos, at - pos);
        out += with;
        pos = at + needle.size();
    }
    return out + text.substr(pos);
}

// Cuts UTF-8 text to at most `max` bytes without splitting a character.
std::string cutUtf8(std::string s, size_t max) {
    if (s.size() <= max)
        return s;
    // The size test above guarantees that s[max] exists. The cut moves back while it points at a
    // continuation byte: "aé" is 61 C3 A9, so with max 2 it starts on A9, steps to C3 and leaves
    // "a".
    size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
    return s;
}

bool refusedName(std::string_view name) {
    return name.empty() || name == "." || name == "..";
}

constexpr size_t kMaxNameBytes = 255;

}  // namespace

void LocalFolders::createRoot() {
    auto& st = ctx_.state;
    st.localRootPath = ctx_.settings.localRoot;
    // Other paths are made by appending "/fm/" and the like, so trailing slashes go: "/data/zv//"
    // becomes "/data/zv". The size test leaves a root of "/" alone and keeps back() from being
    // called on an empty setting.
    while (st.localRootPath.size() > 1 && st.localRootPath.back() == '/')
        st.localRootPath.pop_back();
    if (!ensureFolder(st.localRootPath, true))
        log("Error: Create folder failed {}", st.localRootPath);
}

void LocalFolders::createSessionFolders() {
    auto& st = ctx_.state;
    // The stored folder paths end in "/", and GetFullLocalPath appends names to them directly;
    // dropping the slash would put files beside the folder.
    st.fmPath = st.localRootPath + "/fm/";
    st.backupPath = st.localRootPath + "/backup/";
    st.syncRegistryPath = st.fmPath + "sync.zv";
    st.scansQueuePath = st.localRootPath + "/scans_queue/";
    for (const auto& folder : {st.backupPath, st.fmPath, scansPath(), st.scansQueuePath}) {
        // A failure is only logged and the loop goes on, so one folder that cannot be made does
        // not stop the others.
        if (!ensureFolder(folder, true))
            log("Error: Create folder failed {}", folder);
    }
}

// Needs the paths set by createSessionFolders. Each call walks the four folder trees again.
std::string LocalFolders::folderCountsText() const {
    const auto& st = ctx_.state;
    return fmt::format("backup={}, bestanden={}, scans={}, scans_q={}",
                       CountFilesFromFolder(st.backupPath), CountFilesFromFolder(st.fmPath),
                       CountFilesFromFolder(scansPath()), CountFilesFromFolder(st.scansQueuePath));
}

std::string LocalFolders::scansPath() const {
    return ctx_.state.localRootPath + "/scans/";
}

std::string LocalFolders::recoveryPath() const {
    return ctx_.state.localRootPath + "/recovery/";
}

int LocalFolders::CountFilesFromFolder(const std::string& folder) {
    return static_cast<int>(listTree(folder).size());
}

std::string LocalFolders::normaliseServerPath(std::string_view serverPath) {
    std::string s(serverPath);
    std::replace(s.begin(), s.end(), '\\', '/');
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Only pairs are folded, so a longer run shrinks without vanishing: "a///b" gives "a//b",
        // because the third slash is looked at alone.
        if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            out += '/';
            ++i;  // the pair becomes one "/", and scanning goes on after it
        } else {
            out += s[i];
        }
    }
    return out;
}

LinkKind LocalFolders::classify(std::string_view p) {
    if (startsWith(p, "zvbestanden_versioning")) {
        const auto parts = splitAll(std::string(p), kVersionSeparator);
        // Exactly four parts with "r" as the last make a restore link; any other number, or
        // another last part, is treated as a plain version.
        return parts.size() == 4 && parts[3] == "r" ? LinkKind::Restore : LinkKind::Version;
    }
    // Must come before the loop below, since "zvtemplates" also begins with "zvtemp" and would be
    // taken for temporary.
    if (startsWith(p, "zvtemplates"))
        return LinkKind::Template;
    for (const char* prefix : {"zvtemp", "/zvtemp", "zvtmp", "/zvtmp"}) {
        if (startsWith(p, prefix))
            return LinkKind::Temporary;
    }
    if (startsWith(p, "zvmac_dd"))
        return LinkKind::Installer;
    return LinkKind::Document;
}

std::optional<std::string> LocalFolders::GetFullLocalPath(const std::string& t) const {
    const auto& st = ctx_.state;
    // Only the last component survives, so "a/12.doc" and "b/12.doc" share one local path.
    const std::string name = lastPathComponent(t);
    // A name that could stand for a folder would put the download on the folder itself or on
    // its parent; a NUL would cut the path short where the file system reads it.
    if (refusedName(name) || t.find('\0') != std::string::npos)
        return std::nullopt;
    if (startsWith(t, "zvshare")) {
        const std::string folder = st.fmPath + "share";
        ensureFolder(folder, false);
        return folder + "/" + name;
    }
    if (containsIgnoringCase(t, "ZVTemplates")) {
        const std::string folder = st.fmPath + "templates";
        ensureFolder(folder, false);
        return folder + "/" + name;
    }
    // This is the prefix deriveLocalTarget gives to version copies, which is how they land in the
    // backup folder instead of among the documents.
    if (startsWith(t, "awsbk_"))
        return st.backupPath + name;
    return st.fmPath + name;
}

std::optional<LocalTarget> LocalFolders::deriveLocalTarget(const std::string& p,
                                                           const std::string& cid) const {
    LocalTarget t;
    t.kind = classify(p);
    t.serverPath = p;
    t.documentServerPath = p;
    const std::string name = lastPathComponent(p);
    const std::string base = deletingPathExtension(name);
    if (refusedName(name) || p.find('\0') != std::string::npos)
        return std::nullopt;

    auto versionExtension = [&] {
        const auto pieces = splitAll(name, kVersionSeparator);
        if (pieces.size() < 2) {
            t.extensionKnown = false;
            return;
        }
        t.extension = toLowerAscii(pathExtension(pieces[0]));
    };

    std::optional<std::string> local;
    switch (t.kind) {
        case LinkKind::Document:
            local = GetFullLocalPath(p);
            t.fileId = base;
            t.extension = toLowerAscii(pathExtension(name));
            break;
        case LinkKind::Installer:
            local = ctx_.state.fmPath + fmt::format("{}_Mac_{}.dmg", kProductName, name);
            log("localpath={}", *local);
            t.fileId = base;
            t.extension = toLowerAscii(pathExtension(name));
            break;
        case LinkKind::Template:
        case LinkKind::Temporary:
            local = GetFullLocalPath(p);
            t.extension = toLowerAscii(pathExtension(name));
            break;
        case LinkKind::Version:
        case LinkKind::Restore: {
            t.versionParts = splitAll(p, kVersionSeparator);
            versionExtension();
            if (t.kind == LinkKind::Restore) {
                t.documentServerPath = replaceAllIgnoringCase(
                    t.versionParts[0], "zvbestanden_versioning", "zvbestanden");
                local = GetFullLocalPath(t.documentServerPath);
                t.fileId = deletingPathExtension(lastPathComponent(t.versionParts[0]));
            } else if (t.versionParts.size() >= 3) {
                local = GetFullLocalPath(fmt::format("awsbk_{}_{}_{}", t.versionParts[2], cid,
                                                     lastPathComponent(t.versionParts[0])));
            } else {
                local = GetFullLocalPath(p);
            }
            break;
        }
    }
    if (!local)
        return std::nullopt;
    t.localPath = *local;
    return t;
}

std::string LocalFolders::safeDescription(std::string_view description, size_t maxBytes) {
    std::string out;
    out.reserve(description.size());
    for (const char c : description) {
        const auto b = static_cast<unsigned char>(c);
        // Control characters would also break the tab- and line-separated registry lines.
        out += (c == '/' || b < 0x20 || b == 0x7F) ? '_' : c;
    }
    // Runs after the replacement, so "../x" ends as "_._x", and neither "." nor ".." can come out.
    if (!out.empty() && out[0] == '.')
        out[0] = '_';
    return cutUtf8(out, maxBytes);
}

std::string LocalFolders::applyDisplayName(const std::string& localPath, const std::string& fileId,
                                           const std::optional<std::string>& description) {
    if (fileId.empty() || !description || description->empty())
        return localPath;
    const auto slash = localPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : localPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? localPath : localPath.substr(slash + 1);
    size_t occurrences = 0;
    for (size_t pos = 0; (pos = name.find(fileId, pos)) != std::string::npos;
         pos += fileId.size()) {
        ++occurrences;
    }
    if (occurrences == 0)
        return localPath;
    // Room that the description may take in each occurrence so that the name stays within the
    // file system's limit: "DESC (ID)" adds the description and three characters per occurrence.
    const size_t fixed = name.size() + occurrences * 3;
    const size_t room = fixed < kMaxNameBytes ? (kMaxNameBytes - fixed) / occurrences : 0;
    std::string desc = safeDescription(*description, room);
    if (desc.empty())
        desc = "_";
    const std::string renamed = replaceAll(name, fileId, fmt::format("{} ({})", desc, fileId));
    if (renamed.size() <= kMaxNameBytes)
        return folder + renamed;
    // A file id that stands in the name many times (or a name already near the limit) cannot
    // take the description everywhere: the name becomes "DESCRIPTION (FILEID).EXT", with the
    // description cut to what is left, so that the file system takes it and it still says
    // which document it is.
    const std::string ext = pathExtension(name);
    const std::string tail = fmt::format(" ({}){}{}", fileId, ext.empty() ? "" : ".", ext);
    if (tail.size() + 1 > kMaxNameBytes)
        return folder + cutUtf8(name, kMaxNameBytes);
    std::string shortDesc = safeDescription(*description, kMaxNameBytes - tail.size());
    if (shortDesc.empty())
        shortDesc = "_";
    return folder + shortDesc + tail;
}

std::optional<std::string> LocalFolders::exportFileName(std::string_view name,
                                                        std::string_view ext) {
    std::string n = safeDescription(name, kMaxNameBytes);
    // Expects the extension without its dot; ".pdf" would turn into "_pdf".
    const std::string e = safeDescription(ext, 32);
    if (n.empty() || refusedName(n))
        return std::nullopt;
    std::string full = e.empty() ? n : n + "." + e;
    // Name and extension were each limited separately, so the joined text has to be cut once more.
    return cutUtf8(full, kMaxNameBytes);
}

// The comparison is exact, so the caller lowers the extension first; "PDF" would not be found.
bool LocalFolders::isViewOnlyType(std::string_view ext) {
    static constexpr std::array<std::string_view, 23> kTypes = {
        "pdf",  "zip", "rar", "mp3", "wav", "wma", "dib", "jpeg", "jpg", "bmp", "gif", "png",
        "tiff", "tif", "eps", "avi", "mov", "flv", "mpg", "mp4",  "wmv", "eml", "msg"};
    if (ext.empty())
        return true;
    return std::find(kTypes.begin(), kTypes.end(), ext) != kTypes.end();
}

// A path ending in "/" gives an empty name, which refusedName then rejects.
std::string LocalFolders::lastPathComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string LocalFolders::pathExtension(std::string_view path) {
    const std::string name = lastPathComponent(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

std::string LocalFolders::deletingPathExtension(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder, so "v1.2/readme" is returned whole. Only
    // the final extension goes: "a.tar.gz" becomes "a.tar".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return std::string(path);
    }
    return std::string(path.substr(0, dot));
}

}  // namespace zv

#include "core/documents/DocumentFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/util/Log.h"

namespace zv {
namespace fs = std::filesystem;

namespace {

// write() may accept fewer bytes than asked, so the loop continues from the count already written.
// A signal that interrupts the call is retried rather than counted as a failure.
bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A new or removed name survives a power loss only once its folder is flushed. This is best
// effort: a folder that cannot be opened is skipped, and the callers still report success. "a/b"
// flushes "a", "/b" flushes "/", and "b" flushes the current folder.
void syncFolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two codes lead to the fallback. Others, such as EEXIST for a taken target, are
    // the final answer.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the no-replace rename: a hard link fails when the target exists.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

bool FileWriter::writeAtomically(const std::string& path, std::string_view bytes) {
    if (refused(path))
        return false;
    // The temporary file sits in the target's folder because rename() works only within one file
    // system. A leftover from an interrupted run is truncated and reused.
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // The flush must precede the rename, or a crash could leave the final name pointing at
    // incomplete data. The descriptor is closed even when writing failed.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // The rename is reached only when writing and closing both succeeded; on any failure the
    // temporary file is removed.
    if (!written || !closed || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    syncFolderOf(path);
    return true;
}

bool FileWriter::remove(const std::string& path) {
    if (refused(path))
        return false;
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
        syncFolderOf(path);
        return true;
    }
    return false;
}

bool FileWriter::rename(const std::string& from, const std::string& to) {
    // The hook is asked about the old name only.
    if (refused(from))
        return false;
    if (!renameNoReplace(from, to))
        return false;
    syncFolderOf(to);
    return true;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // The test uses the open descriptor, so it concerns the very file that is read even if the
    // path is replaced meanwhile. A folder can be opened read-only too and is turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

std::optional<std::string> fileDigest(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The context frees itself on every return, but the descriptor does not, so each exit path has
    // to close it.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        ::close(fd);
        return std::nullopt;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n));
    }
    ::close(fd);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1)
        return std::nullopt;
    // Each byte gives two digits, high half first: 0x3F becomes "3f". The 32 bytes of SHA-256 make
    // 64 characters.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < len; ++i) {
        hex += kHex[md[i] >> 4];
        hex += kHex[md[i] & 0xF];
    }
    return hex;
}

bool pathExists(const std::string& path) {
    struct stat st {};
    // A symbolic link whose target is missing counts as nothing being there.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ensureFolder(const std::string& path, bool withParents) {
    if (path.empty())
        return false;
    if (pathExists(path))
        return true;
    std::error_code ec;
    if (withParents) {
        fs::create_directories(path, ec);
    } else {
        fs::create_directory(path, ec);
    }
    // The final state decides, not the error code, so a folder that another process created in the
    // meantime counts as success.
    return pathExists(path);
}

std::vector<std::string> listTree(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return out;
    const fs::path root(folder);
    std::string prefix = root.string();
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator end;
    while (!ec && it != end) {
        // Entries are the folder's own path followed by their relative one: cut, not computed.
        const std::string& full = it->path().native();
        if (full.size() > prefix.size() && full.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(full.substr(prefix.size()));
        } else {
            out.push_back(it->path().lexically_relative(root).string());
        }
        it.increment(ec);
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

std::int64_t nanosecondsOf(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

// Well past the coarse tick of the file system's clock.
constexpr std::int64_t kFolderSettledNs = 1000000000;

}  // namespace

bool TreeListing::unchanged() const {
    for (const auto& f : folders_) {
        struct stat st {};
        if (::stat(f.path.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != f.dev ||
            static_cast<std::uint64_t>(st.st_ino) != f.ino ||
            nanosecondsOf(st.st_mtim) != f.mtimeNs || nanosecondsOf(st.st_ctim) != f.ctimeNs) {
            return false;
        }
    }
    return true;
}

void TreeListing::walk(const std::string& path, const std::string& relative, bool root,
                       std::int64_t readAt) {
    // The folder's times are taken before its entries are read: a change during the read leaves
    // a later time, which the next call finds.
    struct stat st {};
    if ((root ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0 ||
        !S_ISDIR(st.st_mode)) {
        settled_ = false;
        return;
    }
    Folder f{path, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
             nanosecondsOf(st.st_mtim), nanosecondsOf(st.st_ctim)};
    if (readAt - std::max(f.mtimeNs, f.ctimeNs) <= kFolderSettledNs)
        settled_ = false;
    folders_.push_back(std::move(f));
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
        // Unreadable folders are listed but not entered, as by listTree.
        settled_ = false;
        return;
    }
    std::vector<std::string> subfolders;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        entries_.push_back(relative + name);
        bool folder = d->d_type == DT_DIR;
        if (d->d_type == DT_UNKNOWN) {
            struct stat es {};
            folder = ::lstat((path + name).c_str(), &es) == 0 && S_ISDIR(es.st_mode);
        }
        if (folder)
            subfolders.push_back(name);
    }
    ::closedir(dir);
    for (const auto& name : subfolders)
        walk(path + name + "/", relative + name + "/", false, readAt);
}

const std::vector<std::string>& TreeListing::list(const std::string& folder) {
    if (kept_ && folder == folder_ && unchanged())
        return entries_;
    folder_ = folder;
    folders_.clear();
    entries_.clear();
    kept_ = false;
    if (folder.empty())
        return entries_;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    settled_ = true;
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    walk(path, "", true, nanosecondsOf(now));
    std::sort(entries_.begin(), entries_.end());
    kept_ = settled_;
    return entries_;
}

bool moveFile(const std::string& from, const std::string& to, bool flushFolder) {
    const auto slash = to.rfind('/');
    if (slash != std::string::npos && slash > 0)
        ensureFolder(to.substr(0, slash), true);
    if (!renameNoReplace(from, to))
        return false;
    if (flushFolder)
        syncFolderOf(to);
    return true;
}

void flushFolderOf(const std::string& path) {
    syncFolderOf(path);
}

std::string unusedPath(const std::string& path) {
    if (!pathExists(path))
        return path;
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot that directly follows the last slash starts a hidden name, not an extension:
    // "/d/.profile" becomes "/d/.profile (2)", while "/d/plan.docx" becomes "/d/plan (2).docx".
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExt ? path.substr(0, dot) : path;
    const std::string ext = hasExt ? path.substr(dot) : "";
    // The name is free only at the moment of the check and is not reserved. moveFile still refuses
    // if something takes it before the move.
    for (int n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        if (!pathExists(candidate))
            return candidate;
    }
}

}  // namespace zv

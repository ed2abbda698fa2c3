#include "core/util/Files.h"

#include "core/util/Log.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace zv {

namespace fs = std::filesystem;

std::string renameByAddingPrefix(const std::string& path, const std::string& prefix) {
    const fs::path old(path);
    const std::string name = prefix + old.stem().string() + old.extension().string();
    const fs::path renamed = old.parent_path() / name;
    std::error_code ec;
    fs::rename(old, renamed, ec);
    if (ec)
        logException("renameByAddingPrefix", ec.message() + ": " + path);
    return renamed.string();
}

namespace {

// Clears the immutable and append-only attributes, which would make the removal fail. Best
// effort: file systems without attributes, symbolic links and missing rights are left alone.
void clearProtectionAttributes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) {
        flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
}

}  // namespace

void delfile(const std::string& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status))
        return;
    // Whether a file may be removed depends on its folder, not on its own mode, so the mode is
    // left as it is: widening it would leave a world-writable document behind when the removal
    // fails after all.
    if (!fs::is_symlink(status))
        clearProtectionAttributes(path);
    if (!fs::remove(path, ec) && ec) {
        log("can't delete file: {}: {}", path, ec.message());
    }
}

bool createFolderIfNotExists(const std::string& path) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec)))
        return true;
    fs::create_directories(path, ec);
    return !ec && fs::exists(path, ec);
}

std::optional<fs::path> resolveInsideFolder(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty())
        return std::nullopt;
    const fs::path p(path);
    if (!p.is_absolute())
        return std::nullopt;
    const fs::path name = p.filename();
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;

    std::error_code ec;
    const fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
    if (ec)
        return std::nullopt;
    fs::path folderPath(folder);
    if (folderPath.filename().empty())
        folderPath = folderPath.parent_path();  // a trailing "/"
    const fs::path root = fs::weakly_canonical(folderPath, ec);
    if (ec || root.empty())
        return std::nullopt;

    const fs::path relative = parent.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    return parent / name;
}

namespace files {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fdatasync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace files

}  // namespace zv

#include "core/update/InstallLayout.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace zv {
namespace fs = std::filesystem;

InstallLayout detectInstallLayout(const std::string& executablePath) {
    InstallLayout layout;
    std::error_code ec;
    const fs::path exe = fs::weakly_canonical(executablePath, ec);
    if (ec || executablePath.empty()) {
        layout.reason = "the client's own program file is unknown";
        return layout;
    }
    const fs::path bin = exe.parent_path();
    const fs::path running = bin.parent_path();
    const fs::path versions = running.parent_path();
    const fs::path prefix = versions.parent_path();
    if (bin.filename() != "bin" || versions.filename() != "versions" || prefix.empty()) {
        layout.reason = "the client does not run from an updatable installation (" + exe.string() +
                        " is not PREFIX/versions/VERSION/bin/zorvane)";
        return layout;
    }
    const fs::path current = prefix / "current";
    if (!fs::is_symlink(fs::symlink_status(current, ec))) {
        layout.reason = "the installation has no link " + current.string();
        return layout;
    }
    const fs::path target = fs::canonical(current, ec);
    if (ec || target != running) {
        layout.reason = "the client does not run from the installation's current version (" +
                        current.string() + ")";
        return layout;
    }
    if (::access(versions.c_str(), W_OK) != 0 || ::access(prefix.c_str(), W_OK) != 0) {
        layout.reason = "the installation folder " + prefix.string() + " cannot be written";
        return layout;
    }
    layout.updatable = true;
    layout.prefix = prefix.string();
    layout.currentLink = current.string();
    layout.versionsFolder = versions.string();
    layout.runningFolder = running.string();
    return layout;
}

std::string failedVersion(const InstallLayout& layout) {
    if (!layout.updatable)
        return {};
    std::ifstream in(layout.failedVersionFile());
    std::string version;
    std::getline(in, version);
    return version;
}

}  // namespace zv

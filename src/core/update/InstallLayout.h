#pragma once
// The installation a client can update: PREFIX/versions/VERSION/ holds one version (bin/ with the
// client and its companions, share/zorvane/ with its resources) and PREFIX/current is a symbolic
// link to versions/VERSION. scripts/install-user makes it; the update companion switches the
// link. A client that runs from anywhere else (a system package, the build tree) is not updated.
#include <string>

namespace zv {

struct InstallLayout {
    bool updatable = false;
    std::string reason;          // why not, when !updatable
    std::string prefix;          // PREFIX
    std::string currentLink;     // PREFIX/current
    std::string versionsFolder;  // PREFIX/versions
    std::string runningFolder;   // PREFIX/versions/VERSION the client runs from
    // The file in which the update companion names a version that failed to start.
    std::string failedVersionFile() const { return prefix + "/update-failed"; }
};

// Where the client at `executablePath` (its program file, links resolved) runs from: updatable
// only when it is PREFIX/versions/V/bin/zorvane, PREFIX/current leads to PREFIX/versions/V, and
// PREFIX/versions may be written.
InstallLayout detectInstallLayout(const std::string& executablePath);

// The version whose start failed after an update (the companion's record), or "".
std::string failedVersion(const InstallLayout& layout);

}  // namespace zv

#pragma once
// The pure rules of the self-update: when the service's version is newer than the running one,
// what a version path may look like, and the names and addresses derived from it.
#include <optional>
#include <string>

namespace zv {

// The prefix every version path begins with; "zvmac_dd/7.2.0" names version 7.2.0.
inline constexpr const char* kVersionPathPrefix = "zvmac_dd";

// The first three numbers of a version text after getVersionFormatted (leading digits of each
// part; a part without digits reads as 0).
struct VersionNumbers {
    long major = 0, minor = 0, patch = 0;
    auto operator<=>(const VersionNumbers&) const = default;
};
VersionNumbers versionNumbers(const std::string& version);

// True when `serviceVersion` names a newer client than `appVersion`. Equal texts, an older or
// equal version, and a missing service version never update.
bool isNewerVersion(const std::string& appVersion,
                    const std::optional<std::string>& serviceVersion);

// "zvmac_dd/" followed by the version text as the service sent it.
std::string versionPathFor(const std::string& version);

// A version path as a page or the start-up check hands it over: backslashes become "/", every
// "//" becomes "/". Nothing when it is empty or does not begin with "zvmac_dd".
std::optional<std::string> normalizeVersionPath(const std::string& path);

// The version text of a normalised path: its last component ("7.2.0").
std::string versionOfPath(const std::string& normalizedPath);

// The version name used in file names and the download address: the last component with every
// "." replaced by "_" ("7_2_0").
std::string versionName(const std::string& normalizedPath);

// The archive's file name: "Zorvane_" + version name + ".zip".
std::string archiveFileName(const std::string& versionName);

// The download address: the login root + "/mac_download.php?v=" + version name. The
// detached signature of the archive is served beside it, at the same address + "&sig=1".
std::string versionDownloadUrl(const std::string& loginRoot, const std::string& versionName);
std::string signatureUrl(const std::string& downloadUrl);

// True when `version` may name a folder of the installation: digits, letters, ".", "_" and
// "-" only, at most 32 characters, and not "." or "..". Outside input never picks a path.
bool isSafeVersionFolderName(const std::string& version);

}  // namespace zv

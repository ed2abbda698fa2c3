#include "core/update/VersionRules.h"

#include "core/session/Utils.h"
#include "core/util/Text.h"

#include <cctype>

namespace zv {
namespace {

// A part's leading digits as a number; a part without them reads as 0. Very long runs of
// digits stop growing instead of overflowing.
long leadingNumber(const std::string& part) {
    long value = 0;
    for (const char c : part) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        if (value < 100000000)
            value = value * 10 + (c - '0');
    }
    return value;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

VersionNumbers versionNumbers(const std::string& version) {
    const auto parts = split(Utils::getVersionFormatted(version), ".");
    VersionNumbers n;
    if (parts.size() > 0)
        n.major = leadingNumber(parts[0]);
    if (parts.size() > 1)
        n.minor = leadingNumber(parts[1]);
    if (parts.size() > 2)
        n.patch = leadingNumber(parts[2]);
    return n;
}

bool isNewerVersion(const std::string& appVersion,
                    const std::optional<std::string>& serviceVersion) {
    if (!serviceVersion || serviceVersion->empty())
        return false;
    if (*serviceVersion == appVersion)
        return false;
    return versionNumbers(*serviceVersion) > versionNumbers(appVersion);
}

std::string versionPathFor(const std::string& version) {
    return std::string(kVersionPathPrefix) + "/" + version;
}

std::optional<std::string> normalizeVersionPath(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    std::string p = path;
    for (char& c : p) {
        if (c == '\\')
            c = '/';
    }
    // Every "//" becomes "/", also where a replacement leaves a new one behind.
    for (auto at = p.find("//"); at != std::string::npos; at = p.find("//", at)) p.erase(at, 1);
    if (p.rfind(kVersionPathPrefix, 0) != 0)
        return std::nullopt;
    return p;
}

std::string versionOfPath(const std::string& normalizedPath) {
    const auto slash = normalizedPath.find_last_of('/');
    return slash == std::string::npos ? normalizedPath : normalizedPath.substr(slash + 1);
}

std::string versionName(const std::string& normalizedPath) {
    std::string name = versionOfPath(normalizedPath);
    replaceAll(name, ".", "_");
    return name;
}

std::string archiveFileName(const std::string& versionName) {
    return "Zorvane_" + versionName + ".zip";
}

std::string versionDownloadUrl(const std::string& loginRoot, const std::string& versionName) {
    return loginRoot + "/mac_download.php?v=" + versionName;
}

std::string signatureUrl(const std::string& downloadUrl) {
    return downloadUrl + "&sig=1";
}

bool isSafeVersionFolderName(const std::string& version) {
    if (version.empty() || version.size() > 32 || version == "." || version == "..")
        return false;
    for (const char c : version) {
        const bool ok =
            std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace zv

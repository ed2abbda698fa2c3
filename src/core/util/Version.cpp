#include "core/util/Version.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace zv {
namespace {

// Digits and dots only, so that a damaged file never becomes the version.
bool isVersionText(const std::string& text) {
    return !text.empty() && text.size() <= 32 &&
           text.find_first_not_of("0123456789.") == std::string::npos;
}

std::string installedVersion() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    std::ifstream in(self.parent_path().parent_path() / "share" / "zorvane" / "version");
    std::string text;
    if (!in || !std::getline(in, text) || !isVersionText(text))
        return {};
    return text;
}

}  // namespace

std::string buildVersion() {
    static const std::string version = [] {
        const std::string installed = installedVersion();
        return installed.empty() ? std::string(ZV_VERSION) : installed;
    }();
    return version;
}

}  // namespace zv

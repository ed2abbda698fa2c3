#include "platform/gtk/FrameGuard.h"

#include "core/util/Log.h"
#include "platform/linux/GObjectPtr.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <system_error>

namespace zv {
namespace {

constexpr const char* kExtensionFile = "libzorvane-frame-guard.so";

// The mark in front of a framed alert: chosen afresh for each run, so that no page can know it
// in advance. It can only make an alert count as a frame's, never the other way round.
std::string& mark() {
    static std::string text;
    return text;
}

bool& installed() {
    static bool value = false;
    return value;
}

std::filesystem::path extensionFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path() / "web-extensions";
}

}  // namespace

void installFrameGuard(const std::vector<std::string>& trustedOrigins) {
    if (installed())
        return;
    const auto folder = extensionFolder();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::exists(folder / kExtensionFile, ec)) {
        log("frame guard not found in {}: alerts and script messages of frames count as their "
            "page's",
            folder.string());
        return;
    }
    GCharPtr uuid(g_uuid_string_random());
    mark() = std::string("\x1Fzv-frame:") + uuid.get() + "\x1F";

    GVariantBuilder origins;
    g_variant_builder_init(&origins, G_VARIANT_TYPE("as"));
    for (const auto& o : trustedOrigins) g_variant_builder_add(&origins, "s", o.c_str());
    GVariant* data = g_variant_new("(sas)", mark().c_str(), &origins);

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(context, data);
    installed() = true;
}

bool frameGuardInstalled() {
    return installed();
}

std::string takeFrameMark(std::string& message) {
    const std::string& m = mark();
    if (m.empty() || message.compare(0, m.size(), m) != 0)
        return {};
    const auto end = message.find('\n', m.size());
    if (end == std::string::npos) {
        std::string frame = message.substr(m.size());
        message.clear();
        return frame.empty() ? "about:blank" : frame;
    }
    std::string frame = message.substr(m.size(), end - m.size());
    message.erase(0, end + 1);
    // A frame without an address of its own still is a frame: it never counts as its page.
    return frame.empty() ? "about:blank" : frame;
}

}  // namespace zv

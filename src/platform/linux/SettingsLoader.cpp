/*
 * Picks one settings file by precedence, reads it whole and parses it, and reports either the
 * settings or a message that names the file.
 */
#include "platform/linux/SettingsLoader.h"

#include "platform/linux/GObjectPtr.h"

#include <glib.h>

#include <cstdlib>

namespace zv {
namespace {

SettingsLoadResult readFrom(const std::string& path, bool mayBeMissing) {
    SettingsLoadResult result;
    result.source = path;
    gchar* contents = nullptr;
    gsize length = 0;
    GErrorHolder error;
    if (!g_file_get_contents(path.c_str(), &contents, &length, error.out())) {
        // Only "no such file" leads to the defaults; a file that exists but cannot be read, for
        // example for lack of permission, is still an error.
        if (mayBeMissing && g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            result.settings = Settings::defaults(defaultLocalRoot());
            result.source = "built-in defaults";
            return result;
        }
        result.error = "cannot read settings file " + path + ": " + error.message();
        return result;
    }
    GCharPtr owned(contents);
    // The length is passed on so that a zero byte in the file does not cut the text short.
    auto parsed = Settings::parse(std::string(contents, length), defaultLocalRoot());
    if (!parsed.settings) {
        result.error = "settings file " + path + ": " + parsed.error;
        return result;
    }
    result.settings = std::move(parsed.settings);
    return result;
}

}  // namespace

std::string defaultLocalRoot() {
    GCharPtr p(g_build_filename(g_get_user_data_dir(), "Zorvane", nullptr));
    return std::string(p.view());
}

SettingsLoadResult loadSettings(const std::optional<std::string>& commandLinePath) {
    if (commandLinePath)
        return readFrom(*commandLinePath, false);
    // An empty variable counts as unset and leads on to the config folder.
    if (const char* env = std::getenv("ZORVANE_SETTINGS"); env && *env)
        return readFrom(env, false);
    GCharPtr p(g_build_filename(g_get_user_config_dir(), "zorvane", "settings.ini", nullptr));
    return readFrom(std::string(p.view()), true);
}

}  // namespace zv

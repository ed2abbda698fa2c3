#include "platform/linux/KeyFileUserDefaults.h"

#include "core/util/Log.h"
#include "core/util/Text.h"
#include "platform/linux/GObjectPtr.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cctype>
#include <memory>

namespace zv {
namespace {

constexpr const char* kGroup = "defaults";

struct KeyFileDeleter {
    void operator()(GKeyFile* kf) const { g_key_file_free(kf); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// Bytes from 0x80 up pass only when the whole key is valid UTF-8, since a key file must be UTF-8
// text. '%' must stay out of this set, or decodeKey() could not tell an escape from a plain
// percent sign.
bool keepsInKey(unsigned char c, bool utf8) {
    return std::isalnum(c) || (utf8 && c >= 0x80) || c == '_' || c == '-' || c == '.' || c == '@' ||
           c == ':' || c == '+' || c == ',' || c == '(' || c == ')' || c == '/' || c == '&' ||
           c == '!' || c == '?';
}

}  // namespace

KeyFileUserDefaults::KeyFileUserDefaults() : KeyFileUserDefaults(defaultPath()) {}

KeyFileUserDefaults::KeyFileUserDefaults(std::string path) : path_(std::move(path)) {
    load();
}

std::string KeyFileUserDefaults::defaultPath() {
    GCharPtr p(g_build_filename(g_get_user_config_dir(), "zorvane", "user-defaults.ini", nullptr));
    return std::string(p.view());
}

std::string KeyFileUserDefaults::encodeKey(const std::string& key) {
    static const char* hex = "0123456789ABCDEF";
    // Multi-byte characters stay readable in the file when they are valid UTF-8.
    const bool utf8 = g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr);
    std::string out;
    for (unsigned char c : key) {
        if (keepsInKey(c, utf8)) {
            out += static_cast<char>(c);
        } else {
            // '=' is 0x3D, so "a=b" becomes "a%3Db"; "50%" becomes "50%25".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string KeyFileUserDefaults::decodeKey(const std::string& encoded) {
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            const int hi = text::hexDigitValue(encoded[i + 1]);
            const int lo = text::hexDigitValue(encoded[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += encoded[i];
    }
    return out;
}

void KeyFileUserDefaults::load() {
    values_.clear();
    KeyFilePtr kf(g_key_file_new());
    GErrorHolder error;
    if (!g_key_file_load_from_file(kf.get(), path_.c_str(), G_KEY_FILE_NONE, error.out())) {
        // A missing file is normal before the first set(), so it is not logged.
        if (!g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            log("user defaults: cannot read {}: {}", path_, error.message());
        }
        return;
    }
    gsize count = 0;
    gchar** keys = g_key_file_get_keys(kf.get(), kGroup, &count, nullptr);
    if (!keys)
        return;
    for (gsize i = 0; i < count; ++i) {
        // Null means the value cannot be read as a string, for example because of a bad escape;
        // that key is skipped.
        GCharPtr value(g_key_file_get_string(kf.get(), kGroup, keys[i], nullptr));
        if (value.get())
            values_[decodeKey(keys[i])] = std::string(value.view());
    }
    g_strfreev(keys);
}

// Builds the file from values_ alone: other groups or comments added to it by hand are not carried
// over.
bool KeyFileUserDefaults::save() const {
    KeyFilePtr kf(g_key_file_new());
    for (const auto& [key, value] : values_) {
        g_key_file_set_string(kf.get(), kGroup, encodeKey(key).c_str(), value.c_str());
    }
    GCharPtr dir(g_path_get_dirname(path_.c_str()));
    if (g_mkdir_with_parents(dir.get(), 0700) != 0) {
        log("user defaults: cannot create folder {}", dir.view());
        return false;
    }
    GErrorHolder error;
    if (!g_key_file_save_to_file(kf.get(), path_.c_str(), error.out())) {
        log("user defaults: cannot write {}: {}", path_, error.message());
        return false;
    }
    return true;
}

std::optional<std::string> KeyFileUserDefaults::get(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

void KeyFileUserDefaults::set(const std::string& key, const std::string& value) {
    // Given a length, the check also refuses an embedded NUL, at which c_str() in save() would cut
    // the value short.
    if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) {
        log("user defaults: value for {} is not UTF-8; not stored", key);
        return;
    }
    // The value stays in the map even when save() fails, so get() returns it for this run and the
    // next set() tries to write it again.
    values_[key] = value;
    save();
}

}  // namespace zv

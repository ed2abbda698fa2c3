#pragma once
// User defaults in a key file, group [defaults], at $XDG_CONFIG_HOME/zorvane/user-defaults.ini.
// Every set() writes the whole file again, replacing it atomically, so that a crash never
// leaves half a file behind.
#include "core/platform/UserDefaults.h"

#include <map>
#include <string>

namespace zv {

class KeyFileUserDefaults final : public UserDefaults {
  public:
    // The file in the user's XDG config folder.
    KeyFileUserDefaults();
    // A file of the caller's choosing (tests).
    explicit KeyFileUserDefaults(std::string path);

    std::optional<std::string> get(const std::string& key) const override;
    void set(const std::string& key, const std::string& value) override;

    const std::string& path() const { return path_; }
    static std::string defaultPath();

    // Key names come from window titles and screen keys; the key-file syntax reserves some
    // characters ("=", "[", "]", a leading "#", edge blanks), so they are percent-escaped.
    static std::string encodeKey(const std::string& key);
    static std::string decodeKey(const std::string& encoded);

  private:
    void load();
    bool save() const;

    std::string path_;
    std::map<std::string, std::string> values_;
};

}  // namespace zv

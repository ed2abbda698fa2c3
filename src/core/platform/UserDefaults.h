#pragma once
// Per-user preferences ("LastZVUser", "%@_rect", "%@_zoom"). Real: a key file in the XDG
// config folder, replaced atomically on every write.
#include <optional>
#include <string>

namespace zv {

class UserDefaults {
  public:
    virtual ~UserDefaults() = default;
    virtual std::optional<std::string> get(const std::string& key) const = 0;
    virtual void set(const std::string& key, const std::string& value) = 0;
};

}  // namespace zv

#pragma once
// User defaults as a map.
#include "core/platform/UserDefaults.h"

#include <map>
#include <string>

namespace zv {

class FakeUserDefaults final : public UserDefaults {
  public:
    std::optional<std::string> get(const std::string& key) const override {
        const auto it = values.find(key);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    void set(const std::string& key, const std::string& value) override { values[key] = value; }

    std::map<std::string, std::string> values;
};

}  // namespace zv

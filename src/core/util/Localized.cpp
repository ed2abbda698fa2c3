#include "core/util/Localized.h"

#include <array>
#include <utility>

namespace zv {

std::string localizedText(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTexts{{
        {"ZV_LNG_1640", "Loading..."},
        {"ZV_LNG_1712", "\u00a9 Zorvane. All rights reserved."},
        {"ZV_LNG_2852", "Downloading the new version..."},
        {"ZV_LNG_3722", "This account may not use the desktop client."},
        {"ZV_LNG_3723", "Continue in the web version"},
    }};
    for (const auto& [k, text] : kTexts) {
        if (k == key)
            return std::string(text);
    }
    return std::string(key);
}

}  // namespace zv

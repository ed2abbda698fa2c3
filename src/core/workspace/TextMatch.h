#pragma once
// Text tests shared by the workspace rules (navigation, captions, popups, menus).
//
// The service's URL lists and page keys are matched as plain text. Two properties matter:
//  - an empty needle never matches: an empty entry in a session list (or an empty setting) must
//    not turn every URL into a match;
//  - "ignoring case" folds ASCII letters only. URLs reach us percent-encoded, so the letters that
//    the rules compare are ASCII; other bytes are compared as they are.
#include "core/util/Text.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::workspace {

using zv::toLowerAscii;
using zv::text::asciiLower;
using zv::text::equalsNoCase;

inline bool startsWith(std::string_view s, std::string_view prefix) {
    return !prefix.empty() && zv::text::startsWith(s, prefix);
}

inline bool endsWith(std::string_view s, std::string_view suffix) {
    return !suffix.empty() && zv::text::endsWith(s, suffix);
}

inline bool contains(std::string_view s, std::string_view needle) {
    return !needle.empty() && s.find(needle) != std::string_view::npos;
}

inline bool containsNoCase(std::string_view s, std::string_view needle) {
    return !needle.empty() && zv::text::containsNoCase(s, needle);
}

// The first entry of `list` that `s` starts with or contains (the session lists' "starts with or
// contains" test, which amounts to containment), or nothing.
inline std::optional<std::string> firstContainedEntry(std::string_view s,
                                                      const std::vector<std::string>& list) {
    for (const auto& entry : list) {
        if (contains(s, entry))
            return entry;
    }
    return std::nullopt;
}

// Splits at every occurrence of `sep` (non-empty), keeping empty parts: "a?b?" gives "a", "b", "".
inline std::vector<std::string_view> splitAll(std::string_view s, std::string_view sep) {
    std::vector<std::string_view> parts;
    std::string_view::size_type start = 0;
    while (true) {
        const auto pos = s.find(sep, start);
        if (pos == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, pos - start));
        start = pos + sep.size();
    }
}

}  // namespace zv::workspace

#pragma once
// Text tests shared by the workspace rules (navigation, captions, popups, menus).
//
// The service's URL lists and page keys are matched as plain text. Two properties matter:
//  - an empty needle never matches: an empty entry in a session list (or an empty setting) must
//    not turn every URL into a match;
//  - "ignoring case" folds ASCII letters only. URLs reach us percent-encoded, so the letters that
//    the rules compare are ASCII; other bytes are compared as they are.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::workspace {

inline char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string toLowerAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = asciiLower(c);
    return out;
}

inline bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

inline bool startsWith(std::string_view s, std::string_view prefix) {
    return !prefix.empty() && s.substr(0, prefix.size()) == prefix;
}

inline bool endsWith(std::string_view s, std::string_view suffix) {
    return !suffix.empty() && s.size() >= suffix.size() &&
           s.substr(s.size() - suffix.size()) == suffix;
}

inline bool contains(std::string_view s, std::string_view needle) {
    return !needle.empty() && s.find(needle) != std::string_view::npos;
}

inline bool containsNoCase(std::string_view s, std::string_view needle) {
    if (needle.empty() || needle.size() > s.size())
        return false;
    const auto it = std::search(s.begin(), s.end(), needle.begin(), needle.end(),
                                [](char x, char y) { return asciiLower(x) == asciiLower(y); });
    return it != s.end();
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

#pragma once
// The alert command format: components separated by "::" (no escaping; an argument cannot hold
// "::"): the channel tag, which must be exactly "mac", the command name and up to five arguments.
#include <optional>
#include <string>
#include <string_view>

namespace zv {

inline constexpr std::string_view kCommandSeparator = "::";
inline constexpr std::string_view kCommandTag = "mac";

struct BridgeCommand {
    std::string tag;                 // component 0
    std::string name;                // component 1, compared exactly
    std::string p1, p2, p3, p4, p5;  // components 2 to 6; "" where the message has fewer

    bool operator==(const BridgeCommand&) const = default;
};

// Splits the message at every "::", keeping empty components. Nothing when it has fewer than
// 3 components (it is then an ordinary alert text); components after the seventh are ignored.
// The tag is not checked here.
std::optional<BridgeCommand> parseBridgeCommand(std::string_view message);

}  // namespace zv

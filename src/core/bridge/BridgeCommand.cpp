#include "core/bridge/BridgeCommand.h"

#include "core/util/Text.h"

namespace zv {

std::optional<BridgeCommand> parseBridgeCommand(std::string_view message) {
    const auto parts = split(message, kCommandSeparator);
    if (parts.size() < 3)
        return std::nullopt;
    const auto part = [&parts](std::size_t i) {
        return i < parts.size() ? parts[i] : std::string();
    };
    return BridgeCommand{parts[0], parts[1], part(2), part(3), part(4), part(5), part(6)};
}

}  // namespace zv

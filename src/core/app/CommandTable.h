#pragma once
// The command table of the alert channel: command names in the order in which they are tested,
// each with the action it runs in the document that received the alert.
#include "core/bridge/BridgeCommand.h"

#include <span>
#include <string>
#include <string_view>

namespace zv {

class MyDocument;

using CommandAction = void (*)(MyDocument& doc, const BridgeCommand& command);

struct CommandRow {
    std::string_view name;
    CommandAction action;
};

class CommandTable {
  public:
    // The rows in test order.
    static std::span<const CommandRow> rows();
    // The first row whose name equals `name` exactly, or nullptr.
    static const CommandRow* find(std::string_view name);

    // Handles one alert message in `doc`: an ordinary text (fewer than 3 components) is shown as
    // an alert titled "Zorvane"; a message with another tag than "mac" is dropped silently; a
    // command runs its row's action, and a name without a row is logged with the whole message.
    // Exceptions of the actions pass to the caller, which logs them and completes the alert.
    static void receiveAlert(MyDocument& doc, const std::string& message);
};

}  // namespace zv

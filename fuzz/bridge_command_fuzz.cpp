// libFuzzer target for the alert command text a page sends: any bytes are an alert message.
// Parsing never crashes; a parsed command's components are the message's own, and joined back
// with "::" they begin the message.
//
// Build and run: scripts/fuzz-smoke.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/bridge/BridgeCommand.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    const auto command = zv::parseBridgeCommand(message);
    std::size_t separators = 0;
    for (std::size_t at = message.find("::"); at != std::string_view::npos;
         at = message.find("::", at + 2)) {
        ++separators;
    }
    if (!command) {
        check(separators < 2);
        return 0;
    }
    check(separators >= 2);
    std::string joined = command->tag + "::" + command->name;
    for (const std::string* p :
         {&command->p1, &command->p2, &command->p3, &command->p4, &command->p5}) {
        check(p->find("::") == std::string::npos);
        joined += "::" + *p;
    }
    check(command->tag.find("::") == std::string::npos);
    check(command->name.find("::") == std::string::npos);
    // The components come from the message in order (trailing empty ones may be padding).
    std::string_view rest = joined;
    while (rest.ends_with("::") && !message.starts_with(rest)) rest.remove_suffix(2);
    check(message.starts_with(rest));
    return 0;
}

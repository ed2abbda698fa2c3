// libFuzzer target for the settings file: any bytes are a settings file. Reading never crashes;
// settings that were read are written and read back to the same settings (the written text is
// a fixed point).
//
// Build and run: scripts/fuzz-smoke.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/session/Settings.h"
#include "core/util/Log.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zv::Log::setSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto read = zv::Settings::parse(text, "/tmp/zv-fuzz");
    if (!read.settings)
        return 0;
    const std::string written = read.settings->serialize();
    const auto again = zv::Settings::parse(written, "/tmp/zv-fuzz");
    check(again.settings.has_value());
    check(again.settings->serialize() == written);
    return 0;
}

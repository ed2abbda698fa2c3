// libFuzzer target for the REST answers: any bytes are an answer body, parsed as the client
// parses it. Reading "status" never crashes or throws, whatever its type, and agrees with the
// text's own reading for a numeric text.
//
// Build and run: scripts/fuzz-smoke.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/api/ApiText.h"
#include "core/api/Tindlemoor_ZVAPI_Calls.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto answer = zv::Json::parse(data, data + size, nullptr, false);
    if (answer.is_discarded())
        return 0;
    const bool ok = zv::api::statusIs200(answer);
    if (ok) {
        check(answer.is_object() && answer.contains("status"));
    }
    if (answer.is_object() && answer.contains("status") && answer["status"].is_string()) {
        check(ok == (zv::api::leadingInteger(answer["status"].get<std::string>()) == 200));
    }
    return 0;
}

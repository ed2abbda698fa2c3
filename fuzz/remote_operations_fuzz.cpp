// libFuzzer target for the remote operations of a fast heartbeat's payload: any bytes that
// parse as JSON (member order kept) are a payload. Planning must never crash, keeps the batch's
// order, plans at most one action per member, and never lets a temporary-file value name a
// path outside the service's temporary files.
//
// Build and run: scripts/fuzz-smoke.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/schedule/RemoteOperations.h"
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
    const auto payload = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
    if (payload.is_discarded())
        return 0;
    const auto batch = zv::operationBatchOf(payload);
    if (!batch)
        return 0;
    check(batch->is_object());
    const auto plan = zv::planOperations(*batch);
    check(plan.size() <= batch->size());
    // In the batch's order: each planned name is found after the previous one.
    auto member = batch->items().begin();
    for (const auto& op : plan) {
        while (member != batch->items().end() && member.key() != op.name) ++member;
        check(member != batch->items().end());
        ++member;
        if (op.name == "opentmpfile" || op.name == "printtmpfile") {
            check(op.serverPath.starts_with("zvtmp/"));
            check(zv::isPlainFileName(op.serverPath.substr(6)));
        }
    }
    return 0;
}

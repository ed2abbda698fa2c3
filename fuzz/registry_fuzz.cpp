// libFuzzer target for the registry of checked-out documents: any bytes are a registry file.
// Reading never crashes; the lines read survive a write and a read unchanged; a parsed line
// written again from its fields parses to the same fields; and any field survives its escaping.
//
// Build and run: scripts/fuzz-smoke.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/documents/SyncRegistry.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto lines = zv::SyncRegistry::decode(bytes);
    check(zv::SyncRegistry::decode(zv::SyncRegistry::encode(lines)) == lines);
    for (const auto& l : lines) {
        const auto entry = zv::SyncRegistry::parse(l);
        if (!entry || entry->fieldCount < 4)
            continue;
        const auto again = zv::SyncRegistry::parse(
            zv::SyncRegistry::line(entry->serverPath, entry->stamp, entry->cid, entry->localPath));
        check(again.has_value());
        check(again->serverPath == entry->serverPath && again->stamp == entry->stamp &&
              again->cid == entry->cid && again->localPath == entry->localPath);
    }
    const std::string field(bytes);
    check(zv::SyncRegistry::unescapeField(zv::SyncRegistry::escapeField(field)) == field);
    return 0;
}

#pragma once
// The words shown with a running transfer: what moves, how much of it, and how long it may
// still take ("Downloading “Offer (345).docx” · 1.2 MB of 3.4 MB · about 5 s left").
#include <cstdint>
#include <string>

namespace zv {

// A size the way the desktop shows sizes: bytes, kB, MB, GB (powers of 1000), one decimal.
std::string formatBytes(std::uint64_t bytes);

// `total` 0 means not known yet (the service has not said how large the document is).
// `elapsedSeconds` is the time since the transfer began; no estimate is given in its first
// second or before any byte has arrived.
std::string transferProgressText(const std::string& verb, const std::string& name,
                                 std::uint64_t done, std::uint64_t total, double elapsedSeconds);

}  // namespace zv

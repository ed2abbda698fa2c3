#pragma once
// A small writer of ZIP archives with stored (uncompressed) entries: enough for the demo
// documents and the client installer that the service hands out.
#include <cstdint>
#include <string>
#include <vector>

namespace zvs {

struct ZipEntry {
    std::string name;  // "dir/" for a folder
    std::string data;
    unsigned mode = 0644;  // Unix permission bits
};

std::string makeZip(const std::vector<ZipEntry>& entries);
uint32_t crc32(const std::string& data);

}  // namespace zvs

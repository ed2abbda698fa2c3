/*
 * Builds a whole ZIP archive in one string. For each entry the local header, name and bytes go
 * straight to the output, while its central directory record collects in a second string that is
 * appended after the last entry and closed by the end record. The checksum and size are computed
 * before the header is written, so nothing has to be patched afterwards.
 */
#include "Zip.h"

#include <array>

namespace zvs {
namespace {

void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

// Low byte first, as the ZIP format demands: 0x04034b50 comes out as the bytes 50 4b 03 04, the
// "PK" signature.
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

const std::array<uint32_t, 256>& crcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Eight shift steps per byte value with the reflected CRC-32 polynomial; the lambda
            // runs once, on the first call.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

}  // namespace

uint32_t crc32(const std::string& data) {
    uint32_t c = 0xffffffffu;
    for (unsigned char b : data) c = crcTable()[(c ^ b) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

std::string makeZip(const std::vector<ZipEntry>& entries) {
    // A fixed time stamp (1980-01-01 00:00) keeps the archives identical from run to run.
    constexpr unsigned kDosTime = 0;
    // Years since 1980 sit from bit 9, the month from bit 5 and the day below, which gives 33
    // here.
    constexpr unsigned kDosDate = (0 << 9) | (1 << 5) | 1;
    std::string out;
    std::string central;
    for (const auto& e : entries) {
        // Taken before the header is appended, because the central record must point at the
        // header's first byte.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = crc32(e.data);
        const uint32_t size = static_cast<uint32_t>(e.data.size());
        const bool folder = !e.name.empty() && e.name.back() == '/';
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0);
        put16(out, kDosTime);
        put16(out, kDosDate);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<unsigned>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;

        // The high half of the attributes holds the Unix type and permissions (a file with 0644
        // gives 0100644), the low half the DOS folder flag 0x10.
        const uint32_t unixMode = (folder ? 0040000u : 0100000u) | (e.mode & 07777u);
        put32(central, 0x02014b50);
        put16(central, (3 << 8) | 20);  // made by Unix, so the permission bits count
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, kDosTime);
        put16(central, kDosDate);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<unsigned>(e.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, (unixMode << 16) | (folder ? 0x10u : 0u));
        put32(central, offset);
        central += e.name;
    }
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(entries.size()));
    put16(out, static_cast<unsigned>(entries.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

}  // namespace zvs

#pragma once
// Windows-1252 text, the encoding of the registry file. Decoding never fails: the five bytes
// that the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of
// the same number, as the platforms that wrote such files do, so that any file read and written
// back unchanged comes out byte for byte the same. A small table is used instead of iconv because
// iconv refuses those five bytes and would make a registry that holds one of them unreadable.
#include <optional>
#include <string>
#include <string_view>

namespace zv {

// The UTF-8 text of Windows-1252 bytes.
std::string cp1252ToUtf8(std::string_view bytes);

// The Windows-1252 bytes of UTF-8 text, or nothing when the text holds a character that the code
// page cannot hold (or is not well-formed UTF-8).
std::optional<std::string> utf8ToCp1252(std::string_view text);

// True when utf8ToCp1252 would succeed.
bool fitsCp1252(std::string_view text);

}  // namespace zv

#pragma once
// Text helpers shared by the whole client: splitting and joining, the strict percent-escaping of
// URL query values, Base64 (RFC 4648) and a UTF-8 validity test.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// Splits at every occurrence of `separator` (non-empty), left to right, keeping empty parts:
// "a::::b" split at "::" gives "a", "", "b"; the empty text gives one empty part.
std::vector<std::string> split(std::string_view text, std::string_view separator);

std::string join(const std::vector<std::string>& parts, std::string_view separator);

// Every byte except the letters, the digits and the marks - . _ ~ ! ' ( ) * [ ] becomes "%" and
// two upper-case hexadecimal digits; a character of several UTF-8 bytes gives one escape per byte.
std::string stringWithPercentEscape(std::string_view text);

// Standard Base64 of the bytes: alphabet A-Z a-z 0-9 + /, padded with "=", no line breaks.
std::string base64(std::string_view bytes);

// The bytes of Base64 text, or nothing when the text holds a character outside the alphabet,
// padding anywhere but at the end, or a length that no encoding gives. Padding may be left out.
std::optional<std::string> base64Decode(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

// ASCII lower case; other bytes are kept.
std::string toLowerAscii(std::string_view text);

}  // namespace zv

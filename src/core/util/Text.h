#pragma once
// Text helpers shared by the whole client: splitting and joining, the strict percent-escaping of
// URL query values, Base64 (RFC 4648) and a UTF-8 validity test.
#include <cstddef>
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

// The small text operations every layer uses, in a namespace of their own so that they never
// meet a file's private helper of the same name.
namespace text {

// The length of the well-formed UTF-8 sequence that starts at text[i] (1 to 4), or 0 when the
// bytes there are not one (overlong forms, surrogates and values above U+10FFFF are not).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

char asciiLower(char c);
// Equal when ASCII letters are folded; other bytes must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b);

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
// Whether `needle` occurs in the text with ASCII letters folded (an empty needle does).
bool containsNoCase(std::string_view text, std::string_view needle);

// Every occurrence of `from` replaced by `to`, left to right, the replacements not searched
// again; an empty `from` changes nothing.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

// The value of a hexadecimal digit (either case), or -1.
int hexDigitValue(char c);

}  // namespace text

}  // namespace zv

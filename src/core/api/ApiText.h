#pragma once
// Small text rules shared by the REST client and the file transfer: how the service's numbers
// in text are read, how query components are escaped, and the path pieces the transfer uses.
#include <cstdint>
#include <string>
#include <string_view>

namespace zv::api {

// The leading integer of a text, read the way the service's answers have always been read:
// leading blanks skipped, an optional sign, then decimal digits up to the first other character.
// No digits gives 0; values beyond the 64-bit range saturate.
std::int64_t leadingInteger(std::string_view text);

// The leading decimal number of a text (blanks, sign, digits, an optional fraction); 0 when none.
double leadingDecimal(std::string_view text);

// Percent-encodes everything except the unreserved characters A-Z a-z 0-9 - . _ ~, so that a
// value can never end its query item or start another one.
std::string percentEncodeQueryComponent(std::string_view text);

// The last component of a path ("a/b/c.docx" -> "c.docx"; trailing slashes are ignored).
std::string lastPathComponent(std::string_view path);

// The last component without its extension ("a/offer.dotx" -> "offer").
std::string lastComponentWithoutExtension(std::string_view path);

// Bytes read one character per byte (ISO 8859-1), written as UTF-8: the refusal texts of the
// download answers, which may be cut in the middle of a multi-byte character.
std::string latin1ToUtf8(std::string_view bytes);

// The number of characters (code points) of UTF-8 text.
std::size_t characterCount(std::string_view utf8);

}  // namespace zv::api

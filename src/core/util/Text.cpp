/*
 * Converts text and bytes between the forms that the client exchanges, in functions that keep no
 * state. The encoders accept any bytes, while the Base64 decoder rejects bad input as a whole and
 * returns no partial result. Character classes are tested by explicit ASCII ranges, so the process
 * locale has no influence.
 */
#include "core/util/Text.h"

#include <openssl/evp.h>


namespace zv {

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    std::string_view::size_type start = 0;
    for (;;) {
        // An empty separator would be found at the same place for ever and the loop would not end,
        // hence the rule that it is non-empty.
        const auto pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            // The rest after the last separator is a part too, even when empty: "a." split at "."
            // gives "a" and "".
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, pos - start));
        start = pos + separator.size();
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

namespace {

bool passesUnescaped(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-': case '.': case '_': case '~': case '!': case '\'':
        case '(': case ')': case '*': case '[': case ']':
            return true;
        default:
            return false;
    }
}

constexpr char kHex[] = "0123456789ABCDEF";

// Gives the 6-bit value of a Base64 character, or -1 for one outside the alphabet, including "=".
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string stringWithPercentEscape(std::string_view text) {
    std::string out;
    // Room for the worst case, in which each byte becomes three characters.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (passesUnescaped(c)) {
            out += ch;
        } else {
            out += '%';
            // High half first: the byte C3 becomes %C3.
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string base64(std::string_view bytes) {
    if (bytes.empty()) return {};
    // Each started group of 3 bytes gives 4 characters, and the extra one is for the NUL that
    // EVP_EncodeBlock appends. Two bytes need 4 * (4 / 3) + 1 = 5; the call returns 4, and the
    // resize drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    std::size_t dataLength = text.size();
    while (dataLength > 0 && text[dataLength - 1] == '=') --dataLength;
    const std::size_t padding = text.size() - dataLength;
    if (padding > 2) return std::nullopt;
    // Padded text must fill whole groups of four; text without padding skips this test.
    if (padding > 0 && text.size() % 4 != 0) return std::nullopt;
    // A single character left over carries 6 bits, too few for a byte.
    if (dataLength % 4 == 1) return std::nullopt;

    std::string out;
    out.reserve(dataLength * 3 / 4);
    unsigned int buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < dataLength; ++i) {
        const int v = base64Value(text[i]);
        if (v < 0) return std::nullopt;
        // Old bits shift out at the top of the unsigned buffer, which does no harm, as only the
        // newest bits are read. For "TWE=", T and W give 19 * 64 + 22 = 1238 with 12 bits; shifted
        // right by 4 that is 77, "M". E then completes "a", and the 2 bits left are dropped.
        buffer = (buffer << 6) | static_cast<unsigned int>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t extra = 0;
        unsigned int code = 0;
        if (c < 0x80) {
            ++i;
            // Lead bytes C0 and C1 fall through to the refusal below, because they could only
            // begin overlong two-byte forms.
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The sum is the index of the last byte of the sequence, so it must lie inside the text.
        if (i + extra >= bytes.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            code = (code << 6) | (cc & 0x3F);
        }
        // Two-byte forms need no test here, since their lead byte already settles it; E0 80 80
        // decodes to 0 and is refused as overlong.
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (auto& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

}  // namespace zv

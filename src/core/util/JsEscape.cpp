#include "core/util/JsEscape.h"

#include <cstdint>

namespace zv {
namespace {

// Length of the valid UTF-8 sequence that starts at s[i], or 0 when the bytes there are not one
// (overlong forms, surrogates and values above U+10FFFF are not valid).
size_t utf8SequenceLength(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return 1;
    size_t len = 0;
    std::uint32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is rejected here, before the loop reads its
    // continuation bytes.
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // A longer form than needed is refused: C0 80 has length 2 but decodes to 0, below 0x80.
    const bool overlong =
        (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// The two-character escapes of the characters that could end a literal or a line.
const char* shortEscape(char c) {
    switch (c) {
        case '\\':
            return "\\\\";
        case '\'':
            return "\\'";
        case '"':
            return "\\\"";
        case '`':
            return "\\`";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            return nullptr;
    }
}

void appendHexEscape(std::string& out, unsigned value) {
    static const char* digits = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xF];
}

}  // namespace

std::string jsEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (const char* escaped = shortEscape(c)) {
            out += escaped;
            ++i;
            continue;
        }
        if (c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
            out += "<\\/";
            i += 2;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            appendHexEscape(out, byte);
            ++i;
            continue;
        }
        const size_t len = utf8SequenceLength(text, i);
        // Only one byte is consumed, so reading resumes at the next one: a text ending in E2 80
        // gives two U+FFFD.
        if (len == 0) {
            appendHexEscape(out, 0xFFFD);
            ++i;
            continue;
        }
        if (len == 3 && byte == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            if (b2 == 0xA8 || b2 == 0xA9) {
                appendHexEscape(out, 0x2000u + (b2 - 0x80u));
                i += 3;
                continue;
            }
        }
        out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

std::string jsStringLiteral(std::string_view text) {
    std::string out = "'";
    out += jsEscape(text);
    out += '\'';
    return out;
}

std::string jsCall(std::string_view function, std::initializer_list<std::string_view> args) {
    std::string out(function);
    out += '(';
    bool first = true;
    for (const auto arg : args) {
        if (!first)
            out += ',';
        first = false;
        out += jsStringLiteral(arg);
    }
    out += ");";
    return out;
}

}  // namespace zv

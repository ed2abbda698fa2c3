#include "core/util/JsEscape.h"

#include "core/util/Text.h"

#include <cstdint>

namespace zv {
namespace {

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
        const size_t len = text::utf8SequenceLength(text, i);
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

#include "core/documents/SyncRegistry.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>

#include "core/documents/Cp1252.h"
#include "core/util/Text.h"

namespace zv {
namespace {

// Empty parts are kept, so field positions never shift: "a\t\tb" gives three parts. Empty text
// gives one empty part, which is why an empty file decodes to one empty line and not to none.
std::vector<std::string> splitChar(std::string_view text, char sep) {
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        const auto at = text.find(sep, pos);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(pos));
            return parts;
        }
        parts.emplace_back(text.substr(pos, at - pos));
        pos = at + 1;
    }
}

bool needsEscape(const std::string& field) {
    if (field.compare(0, SyncRegistry::kEscapeMarker.size(), SyncRegistry::kEscapeMarker) == 0) {
        return true;
    }
    if (field.find_first_of("\t\n\r") != std::string::npos)
        return true;
    return !fitsCp1252(field);
}

}  // namespace

namespace {

bool contentsBlank(const std::vector<std::string>& lines) {
    for (const auto& l : lines) {
        for (const char c : l) {
            if (!std::isspace(static_cast<unsigned char>(c)))
                return false;
        }
    }
    return true;
}

}  // namespace

bool SyncRegistry::Shared::blank() const {
    return contentsBlank(*lines);
}

bool SyncRegistry::Contents::blank() const {
    return contentsBlank(lines);
}

namespace {

// Lines read this long after the file's last change are kept: far more than the coarse tick of
// the file system's clock.
constexpr std::int64_t kSettledNs = 1000000000;

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

std::int64_t wallClockNs() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

}  // namespace

SyncRegistry::Contents SyncRegistry::read(const std::string& path) const {
    const Shared shared = readShared(path);
    Contents c;
    c.status = shared.status;
    c.lines = *shared.lines;
    return c;
}

std::shared_ptr<const std::string> SyncRegistry::Shared::text() const {
    auto joined = std::make_shared<std::string>();
    size_t size = 0;
    for (const auto& l : *lines) size += l.size() + 1;
    joined->reserve(size);
    for (size_t i = 0; i < lines->size(); ++i) {
        if (i)
            *joined += '\n';
        *joined += (*lines)[i];
    }
    return joined;
}

std::optional<std::shared_ptr<const std::string>> SyncRegistry::text(
    const std::string& path) const {
    const Shared shared = readShared(path);
    if (shared.status != Status::Ok)
        return std::nullopt;
    if (shared.lines != cache_.lines)
        return shared.text();
    if (!cache_.text)
        cache_.text = shared.text();
    return cache_.text;
}

SyncRegistry::Shared SyncRegistry::readShared(const std::string& path) const {
    static const auto kNone = std::make_shared<const std::vector<std::string>>();
    Shared c;
    c.lines = kNone;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return c;
    const Identity identity{
        static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
    if (cache_.lines && cache_.path == path && cache_.identity == identity) {
        c.status = Status::Ok;
        c.lines = cache_.lines;
        return c;
    }
    // Taken before the read: should the file change between the stat() and the read, the lines
    // kept are newer than the identity kept with them, and the next read finds the identity
    // changed and reads again.
    const std::int64_t readAt = wallClockNs();
    const auto bytes = readWholeFile(path);
    if (!bytes) {
        c.status = Status::Unreadable;
        return c;
    }
    c.status = Status::Ok;
    c.lines = std::make_shared<const std::vector<std::string>>(decode(*bytes));
    if (readAt - std::max(identity.ctimeNs, identity.mtimeNs) > kSettledNs) {
        cache_ = {path, identity, c.lines, nullptr};
    } else {
        cache_ = {};
    }
    return c;
}

bool SyncRegistry::write(const std::string& path, const std::vector<std::string>& lines) {
    cache_ = {};
    return writer_.writeAtomically(path, encode(lines));
}

bool SyncRegistry::remove(const std::string& path) {
    cache_ = {};
    return writer_.remove(path);
}

std::string SyncRegistry::escapeField(const std::string& field) {
    if (!needsEscape(field))
        return field;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out(kEscapeMarker);
    for (const char c : field) {
        const auto b = static_cast<unsigned char>(c);
        // The percent sign is escaped too, since a bare one followed by two hex digits would be
        // read back as a byte. A tab between a and b gives "%u8:a%09b".
        const bool plain = b > 0x20 && b < 0x7F && c != '%';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

std::string SyncRegistry::unescapeField(std::string_view field) {
    if (field.substr(0, kEscapeMarker.size()) != kEscapeMarker)
        return std::string(field);
    std::string out;
    for (size_t i = kEscapeMarker.size(); i < field.size(); ++i) {
        if (field[i] == '%' && i + 2 < field.size() && text::hexDigitValue(field[i + 1]) >= 0 &&
            text::hexDigitValue(field[i + 2]) >= 0) {
            out += static_cast<char>(text::hexDigitValue(field[i + 1]) * 16 +
                                     text::hexDigitValue(field[i + 2]));
            i += 2;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string SyncRegistry::line(const std::string& serverPath, const std::string& stamp,
                               const std::string& cid, const std::string& localPath) {
    return escapeField(serverPath) + "\t" + escapeField(stamp) + "\t" + escapeField(cid) + "\t" +
           escapeField(localPath);
}

std::optional<RegistryEntry> SyncRegistry::parse(std::string_view text) {
    // Views into the line: each field is copied once, by unescapeField.
    std::string_view fields[4];
    size_t count = 0;
    size_t pos = 0;
    for (;;) {
        const auto at = text.find('\t', pos);
        const auto field =
            text.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos);
        // Fields after the fourth are counted, not kept.
        if (count < 4)
            fields[count] = field;
        ++count;
        if (at == std::string_view::npos)
            break;
        pos = at + 1;
    }
    if (count < 3)
        return std::nullopt;
    RegistryEntry e;
    e.fieldCount = count;
    e.serverPath = unescapeField(fields[0]);
    e.stamp = unescapeField(fields[1]);
    e.cid = unescapeField(fields[2]);
    if (count >= 4)
        e.localPath = unescapeField(fields[3]);
    return e;
}

std::string SyncRegistry::encode(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += '\n';
        text += lines[i];
    }
    // Every stored line fits the code page: it was read from the file or built by line().
    if (auto bytes = utf8ToCp1252(text))
        return *bytes;
    // Should a caller ever hand in a line of its own, its fields are escaped one by one, which
    // keeps the line's shape.
    std::string fixed;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            fixed += '\n';
        const auto fields = splitChar(lines[i], '\t');
        for (size_t f = 0; f < fields.size(); ++f) {
            if (f)
                fixed += '\t';
            // A field already escaped is pure ASCII and passes unchanged; escaping it again would
            // add a second marker, and one unescape would no longer restore it.
            fixed += fitsCp1252(fields[f]) ? fields[f] : escapeField(fields[f]);
        }
    }
    return utf8ToCp1252(fixed).value_or(std::string());
}

std::vector<std::string> SyncRegistry::decode(std::string_view bytes) {
    return splitChar(cp1252ToUtf8(bytes), '\n');
}

// The length test comes first because std::equal takes no end for b and would read past a shorter
// one.
bool SyncRegistry::sameServerPath(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace zv

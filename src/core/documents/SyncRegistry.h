#pragma once
// The registry of checked-out documents ("sync.zv" in the documents folder): Windows-1252 text,
// one line per document, lines joined by "\n" with none after the last, four fields joined by
// "\t": server path, modification stamp "yyyyMMddHHmmss" of the local copy, company id, local
// path. Readers also accept three fields (the local path is then derived from the server path).
// At most one line per server path, compared ignoring case; the line written last comes first.
//
// A field that the code page cannot hold, or that holds a tab or a line break, is written as
// "%u8:" followed by its UTF-8 bytes percent-escaped (pure ASCII), so that the line keeps the
// registry's format and the document stays tracked. Every other field is written as it is, so a
// registry without such characters is byte for byte what it always was. A field that itself
// begins with "%u8:" is escaped as well, which keeps reading unambiguous.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/documents/DocumentFiles.h"

namespace zv {

struct RegistryEntry {
    std::string serverPath;
    std::string stamp;
    std::string cid;
    std::string localPath;  // as written; empty for a three-field line
    size_t fieldCount = 0;
};

class SyncRegistry {
  public:
    static constexpr std::string_view kEscapeMarker = "%u8:";

    enum class Status { Missing, Unreadable, Ok };
    struct Contents {
        Status status = Status::Missing;
        std::vector<std::string>
            lines;           // UTF-8 text of each line, as stored (fields still escaped)
        bool blank() const;  // nothing but white space and line feeds
    };

    // The file's lines. The path is passed in because it is only known from the session start on.
    // The lines of the last read are kept and given again while the file provably has not
    // changed since (see Identity), so that the passes, the snapshots and the lookups of one
    // pass pay for one stat() of the registry rather than for reading and splitting it again.
    Contents read(const std::string& path) const;
    // The same lines without a copy of them, and the file's text (the lines joined by "\n").
    struct Shared {
        Status status = Status::Missing;
        std::shared_ptr<const std::vector<std::string>> lines;  // never null
        std::shared_ptr<const std::string> text() const;
        bool blank() const;
        Contents contents() const { return {status, *lines}; }
    };
    Shared readShared(const std::string& path) const;
    // The file's text as UTF-8 (the lines joined by "\n"); nothing when the file is missing or
    // unreadable. Kept with the lines.
    std::optional<std::shared_ptr<const std::string>> text(const std::string& path) const;
    // Replaces the file atomically with the lines (which must have come from read() or line()).
    bool write(const std::string& path, const std::vector<std::string>& lines);
    bool remove(const std::string& path);

    // A line of the four fields, each escaped when it must be.
    static std::string line(const std::string& serverPath, const std::string& stamp,
                            const std::string& cid, const std::string& localPath);
    // The fields of a stored line; nothing with fewer than three fields.
    static std::optional<RegistryEntry> parse(std::string_view line);

    // Field escaping (exposed for the fuzz target and the tests).
    static std::string escapeField(const std::string& field);
    static std::string unescapeField(std::string_view field);

    // Text of the lines as stored in the file (Windows-1252), and back.
    static std::string encode(const std::vector<std::string>& lines);
    static std::vector<std::string> decode(std::string_view bytes);

    // Server paths compared ignoring letter case.
    static bool sameServerPath(std::string_view a, std::string_view b);

    FileWriter& writer() { return writer_; }

  private:
    // What stat() tells of the file. Any change to a file sets its change time (ctime) to the
    // time of the change, and no program can set it otherwise; the file system's clock moves in
    // coarse ticks, though, so two changes within one tick may leave the same ctime. Lines read
    // at a moment well past the file's ctime are therefore valid for as long as the identity
    // stays the same: a later change would carry a later ctime.
    struct Identity {
        std::uint64_t dev = 0, ino = 0, size = 0;
        std::int64_t mtimeNs = 0, ctimeNs = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Cache {
        std::string path;
        Identity identity;
        std::shared_ptr<const std::vector<std::string>> lines;
        std::shared_ptr<const std::string> text;  // made on the first ask
    };
    FileWriter writer_;
    mutable Cache cache_;
};

}  // namespace zv

#pragma once
// What the client wrote to each registered copy: its size, its modification time to the
// nanosecond and the SHA-256 of its content, recorded when the copy was registered (after a
// download, a check-in or a restore). The registry's stamp holds whole seconds only, so an
// application that saves within the second of the download leaves a copy the stamp calls
// unchanged; the record tells such a save apart.
//
// The records live in a file of their own beside the registry ("sync.zv.state", JSON), replaced
// atomically, so that the registry's lines stay exactly what other readers expect. A missing or
// unreadable record file only means that the registry's stamps are all there is to go by.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/documents/DocumentFiles.h"

namespace zv {

struct CopyRecord {
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;  // nanoseconds since the epoch
    std::string sha256;        // hexadecimal; "" when unknown
    bool operator==(const CopyRecord&) const = default;
};

// Size and modification time of a file as the file system has them now.
struct FileStat {
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
};
std::optional<FileStat> statFile(const std::string& path);

// The record of the file as it is now: its size and time, read before its content is hashed, so
// that a save during the hashing moves the time away from the record instead of hiding in it.
std::optional<CopyRecord> recordOfFile(const std::string& path);

class CopyRecords {
  public:
    static constexpr const char* kSuffix = ".state";  // beside the registry: "sync.zv.state"

    explicit CopyRecords(FileWriter& writer) : writer_(writer) {}

    // Reads the file once per path (the path is only known from the session start on).
    void load(const std::string& path);
    const CopyRecord* find(const std::string& localPath) const;
    void set(const std::string& localPath, CopyRecord record);
    void erase(const std::string& localPath);
    // Writes the records when they changed; answers false when the write failed (the records
    // stay in memory and the next save tries again).
    bool save();
    // Forgets every record and removes the file.
    void clear();
    const std::string& path() const { return path_; }
    size_t size() const { return records_.size(); }

    // A copy whose content was found equal to its record after the clock had moved past the
    // record's time: any later save moves its time, so the content need not be read again.
    bool verified(const std::string& localPath) const { return verified_.count(localPath) > 0; }
    void markVerified(const std::string& localPath) { verified_.insert(localPath); }

  private:
    FileWriter& writer_;
    std::string path_;
    bool loaded_ = false;
    bool dirty_ = false;
    std::unordered_map<std::string, CopyRecord> records_;
    std::unordered_set<std::string> verified_;
};

}  // namespace zv

#pragma once
// The service's state: one SQLite database in the data folder, and the document bytes in files
// under DIR/blobs whose names are database ids. All SQL uses prepared statements with bound
// parameters; no text from a request ever becomes part of a statement or of a path on disk.
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace zvs {

struct User {
    int64_t id = 0;
    std::string cid;
    std::string werk;
    std::string login;
    std::string name;
    std::string startCommand;  // "successlogin", "init" or "login"
    std::string passwordRecord;
};

// A stored document. Kinds: "file" (key = the numeric file id), "template" (key = the template
// id, its file name without extension), "temp" (key = the temporary file name) and "installer"
// (key = the client version it installs).
struct Document {
    std::string kind;
    std::string key;
    std::string cid;  // owning company; "" for documents every company may read
    std::string serverPath;
    std::string desc;
    std::string ext;
};

struct Version {
    int64_t id = 0;      // the version id of the API, also the blob's file name
    int64_t number = 0;  // 1, 2, ... per document
    int64_t size = 0;
    std::string sha256;
    std::string uploadedName;
    std::string at;
};

// Who holds a checked-out document.
struct Holder {
    std::string login;
    std::string user;
    std::string platform;
    std::string station;
};

enum class ImportOutcome { Ok, UnknownKey, WrongKind, Closed };

class Store {
  public:
    explicit Store(std::string dataDir);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& dataDir() const { return dataDir_; }
    std::string blobPath(int64_t versionId) const;
    // A fresh file name for bytes that are still arriving; it lives in DIR/tmp.
    std::string newTempPath() const;

    bool isEmpty();
    // Removes every row and every stored byte; the schema stays.
    void wipe();

    // Companies and users.
    void addCompany(const std::string& cid, const nlohmann::json& record);
    std::optional<nlohmann::json> companyRecord(const std::string& cid);
    std::vector<std::string> companyIds();
    void addUser(const User& user);
    std::vector<User> users();
    std::optional<User> userByLogin(const std::string& login);
    std::optional<User> userByCidWerk(const std::string& cid, const std::string& werk);

    // Menu descriptions per module.
    void setMenu(const std::string& module, const nlohmann::json& menu);
    std::optional<nlohmann::json> menu(const std::string& module);

    // Documents and their versions.
    void addDocument(const Document& doc);
    std::optional<Document> document(const std::string& kind, const std::string& key);
    // Files, templates and temporary files, ordered by kind and key; `cid` empty lists every
    // company's.
    std::vector<Document> documents(const std::string& cid);
    std::vector<Version> versions(const std::string& kind, const std::string& key);
    std::optional<Version> latestVersion(const std::string& kind, const std::string& key);
    std::optional<std::pair<Document, Version>> versionById(int64_t versionId);
    // Moves the finished file at `tempPath` into the store as the document's next version.
    Version addVersionFromFile(const std::string& kind, const std::string& key,
                               const std::string& tempPath, int64_t size, const std::string& sha256,
                               const std::string& uploadedName);
    Version addVersionBytes(const std::string& kind, const std::string& key,
                            const std::string& bytes, const std::string& uploadedName);

    // Check-outs.
    std::optional<Holder> holder(const std::string& fileId);
    void setHolder(const std::string& fileId, const std::optional<Holder>& holder);
    int clearStationHolds(const std::string& cid, const std::string& station);

    // What the service received, by kind ("activity", "file-log", "request", ...), oldest first.
    int64_t addEvent(const std::string& kind, const nlohmann::json& data);
    // Each kind of event keeps its newest `limit` entries (0: all).
    void setEventLimit(size_t limit) { eventLimit_ = limit; }
    nlohmann::json events(const std::string& kind, int64_t afterId);

    // Remote operations waiting for a station's fast heartbeat.
    // `operations` is the batch's JSON text, kept as given: its member order is the order in
    // which the station carries the operations out.
    int64_t queueOperations(const std::string& station, const std::string& operations);
    struct OperationBatch {
        int64_t id = 0;
        std::string text;  // the JSON text as queued
    };
    // The oldest batch not yet handed out for the station (the station's name as the client
    // reports it, compared exactly); it is marked as handed out in the same step.
    std::optional<OperationBatch> takeOperations(const std::string& station);
    // Puts a batch handed out with an answer that never reached the station back in its place.
    void returnOperations(int64_t id);

    // Batched imports.
    void announceImport(const std::string& key, const std::string& kind, const std::string& cid,
                        int64_t count);
    ImportOutcome collectImport(const std::string& key, const std::string& kind,
                                const std::string& cid, const nlohmann::json& items);
    ImportOutcome closeImport(const std::string& key, const std::string& kind,
                              const std::string& cid, int64_t count);
    std::optional<nlohmann::json> importState(const std::string& key);

    // Small named values of the service itself (the announced client version, ...).
    std::string setting(const std::string& key, const std::string& fallback);
    void setSetting(const std::string& key, const std::string& value);

  private:
    std::string dataDir_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    size_t eventLimit_ = 0;
};

std::string nowText();  // local time, "yyyy-MM-dd HH:mm:ss"

}  // namespace zvs

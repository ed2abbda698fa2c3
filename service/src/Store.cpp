#include "Store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Identity.h"

namespace zvs {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS companies(cid TEXT PRIMARY KEY, record TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users(
    id INTEGER PRIMARY KEY, cid TEXT NOT NULL, werk TEXT NOT NULL,
    login TEXT NOT NULL UNIQUE COLLATE NOCASE, name TEXT NOT NULL,
    start_command TEXT NOT NULL, password TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS menus(module TEXT PRIMARY KEY, description TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS documents(
    kind TEXT NOT NULL, key TEXT NOT NULL, cid TEXT NOT NULL, server_path TEXT NOT NULL,
    description TEXT NOT NULL, ext TEXT NOT NULL, PRIMARY KEY(kind, key));
CREATE TABLE IF NOT EXISTS versions(
    id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, key TEXT NOT NULL,
    number INTEGER NOT NULL, size INTEGER NOT NULL, sha256 TEXT NOT NULL,
    uploaded_name TEXT NOT NULL, at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS versions_by_doc ON versions(kind, key, number);
CREATE TABLE IF NOT EXISTS holders(
    file_id TEXT PRIMARY KEY, login TEXT NOT NULL, user TEXT NOT NULL,
    platform TEXT NOT NULL, station TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS events(
    id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, at TEXT NOT NULL,
    data TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS events_by_kind ON events(kind, id);
CREATE TABLE IF NOT EXISTS operations(
    id INTEGER PRIMARY KEY AUTOINCREMENT, station TEXT NOT NULL,
    operations TEXT NOT NULL, handed_out INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS imports(
    import_key TEXT PRIMARY KEY, kind TEXT NOT NULL, cid TEXT NOT NULL,
    announced INTEGER, closed INTEGER NOT NULL DEFAULT 0, closed_count INTEGER,
    batches INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS import_items(
    id INTEGER PRIMARY KEY AUTOINCREMENT, import_key TEXT NOT NULL, item TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS import_items_by_key ON import_items(import_key, id);
CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
)SQL";

// JSON text of anything a client sent: invalid UTF-8 is replaced rather than refused, so that a
// record of what arrived never fails.
std::string dumpJson(const json& j) {
    // The indent of -1 gives compact one-line text. The default error handler would throw on
    // invalid UTF-8.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// One prepared statement for a single use: parameters are bound from left to right, then the rows
// are stepped through. Nothing resets it, so running the SQL again takes a new Stmt.
class Stmt {
  public:
    Stmt(sqlite3* db, const char* sql) : db_(db) {
        // When prepare fails SQLite leaves stmt_ null, so nothing leaks although the destructor
        // does not run after a throwing constructor.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("sql prepare: ") + sqlite3_errmsg(db));
        }
    }
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(const std::string& v) {
        // SQLite numbers parameters from 1, hence the increment before use. SQLITE_TRANSIENT makes
        // SQLite copy the bytes, so a temporary string, such as the one made by the const char*
        // overload, may be gone before step().
        check(sqlite3_bind_text(stmt_, ++index_, v.data(), static_cast<int>(v.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& bind(const char* v) { return bind(std::string(v)); }
    Stmt& bind(int64_t v) {
        check(sqlite3_bind_int64(stmt_, ++index_, v));
        return *this;
    }
    Stmt& bind(int v) { return bind(static_cast<int64_t>(v)); }
    Stmt& bindNull() {
        check(sqlite3_bind_null(stmt_, ++index_));
        return *this;
    }
    // The comma fold runs from left to right, so bindAll(cid, werk) fills the first placeholder
    // with cid and the second with werk. The order of arguments must follow the order of the
    // question marks.
    template <typename... A>
    Stmt& bindAll(const A&... args) {
        (bind(args), ...);
        return *this;
    }

    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // Constraint violations end up here, for instance a login that is already taken, and so
        // does a database still locked once the busy timeout has passed.
        throw std::runtime_error(std::string("sql step: ") + sqlite3_errmsg(db_));
    }
    // Steps until SQLite reports the end and drops any rows; without a step a prepared INSERT or
    // DELETE would do nothing.
    void run() {
        while (step()) {
        }
    }

    std::string text(int col) const {
        // A NULL column gives a null pointer and is returned as an empty string. The byte count is
        // asked for after the text, so that it is the length of the UTF-8 form.
        const auto* p = sqlite3_column_text(stmt_, col);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
                 : std::string();
    }
    // Columns count from 0, unlike parameters. NULL reads as 0, so a caller that must tell the two
    // apart asks isNull first.
    int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

  private:
    void check(int rc) {
        if (rc != SQLITE_OK)
            throw std::runtime_error(std::string("sql bind: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    // Number of the placeholder filled last; 0 means none yet.
    int index_ = 0;
};

// For SQL without parameters; one string may hold several statements, as kSchema does.
void execute(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied and then freed before the throw.
        std::string msg = err ? err : "unknown";
        sqlite3_free(err);
        throw std::runtime_error("sql: " + msg);
    }
}

// Rolls back unless committed.
class Transaction {
  public:
    // IMMEDIATE takes the write lock at the start, so what a method reads inside the transaction
    // cannot be changed by another writer before it writes. SQLite does not nest BEGIN, so a
    // connection can have only one Transaction open at a time.
    explicit Transaction(sqlite3* db) : db_(db) { execute(db_, "BEGIN IMMEDIATE"); }
    ~Transaction() {
        // Calls SQLite directly because execute() can throw, and a destructor may be running while
        // another exception unwinds. The result is ignored.
        if (!done_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        execute(db_, "COMMIT");
        // Set only after COMMIT has succeeded; if it throws, the destructor still rolls back.
        done_ = true;
    }

  private:
    sqlite3* db_;
    bool done_ = false;
};

// The column numbers follow the SELECT list in kUserColumns; the two must change together.
User readUser(const Stmt& s) {
    User u;
    u.id = s.integer(0);
    u.cid = s.text(1);
    u.werk = s.text(2);
    u.login = s.text(3);
    u.name = s.text(4);
    u.startCommand = s.text(5);
    u.passwordRecord = s.text(6);
    return u;
}

// Ends in a space because callers append their WHERE or ORDER BY clause directly.
constexpr const char* kUserColumns =
    "SELECT id, cid, werk, login, name, start_command, password FROM users ";

// Fills the fields by position, so each query read with it must select kind, key, cid,
// server_path, description and ext first and in this order.
Document readDocument(const Stmt& s) {
    return Document{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5)};
}

// first is the column where the version's six values begin: 0 when they stand alone, 6 in
// versionById, where the document's six columns come before them and sha256 is therefore column 9.
Version readVersion(const Stmt& s, int first) {
    Version v;
    v.id = s.integer(first);
    v.number = s.integer(first + 1);
    v.size = s.integer(first + 2);
    v.sha256 = s.text(first + 3);
    v.uploadedName = s.text(first + 4);
    v.at = s.text(first + 5);
    return v;
}

}  // namespace

// Local time without a zone, 19 characters long, so the buffer has room to spare. The text can
// repeat or go backwards when the clock changes, which is why events are ordered by id and not by
// time.
std::string nowText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // The _r form fills the caller's own tm, so threads do not share a result buffer.
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

Store::Store(std::string dataDir) : dataDir_(std::move(dataDir)) {
    // Creates the data folder as well when it is missing, and throws if that fails. It must come
    // before the open, since SQLite creates the database file but not its folder.
    fs::create_directories(dataDir_ + "/blobs");
    fs::create_directories(dataDir_ + "/tmp");
    ::chmod(dataDir_.c_str(), 0700);
    // Bytes of uploads that never finished are of no use after a restart.
    std::error_code ec;
    // remove with an error_code does not throw, so a leftover that cannot be deleted does not stop
    // the start.
    for (const auto& e : fs::directory_iterator(dataDir_ + "/tmp", ec)) fs::remove(e.path(), ec);

    const std::string dbPath = dataDir_ + "/service.db";
    if (sqlite3_open_v2(dbPath.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually returns a handle even when the open fails; it carries the message and
        // still has to be closed. The message is copied first, and the close happens here because
        // ~Store does not run after a throwing constructor.
        const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open " + dbPath + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 5000);
    execute(db_, "PRAGMA journal_mode=WAL");
    // With WAL, NORMAL syncs less often: a power cut may lose the latest commits but does not
    // corrupt the database.
    execute(db_, "PRAGMA synchronous=NORMAL");
    execute(db_, "PRAGMA foreign_keys=ON");
    execute(db_, kSchema);
}

Store::~Store() {
    // SQLite refuses to close while statements are open; each Stmt lives only inside a method, so
    // none is left by now.
    sqlite3_close(db_);
}

// Version ids are unique across all documents, so one flat folder is enough: version 7 is blobs/7,
// whatever its kind or key.
std::string Store::blobPath(int64_t versionId) const {
    return dataDir_ + "/blobs/" + std::to_string(versionId);
}

// Only makes up a name; the caller creates the file. tmp and blobs share the data folder, so that
// the later rename can move the file without copying it.
std::string Store::newTempPath() const {
    return dataDir_ + "/tmp/" + randomText(24, kLettersAndDigits) + ".part";
}

bool Store::isEmpty() {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT COUNT(*) FROM companies");
    // Only companies count: users or documents alone still leave the store empty.
    return s.step() && s.integer(0) == 0;
}

void Store::wipe() {
    std::lock_guard lock(mutex_);
    {
        Transaction tx(db_);
        // Names every table in kSchema; a table added there must be added here too, or its rows
        // survive a wipe.
        for (const char* table : {"companies", "users", "menus", "documents", "versions", "holders",
                                  "events", "operations", "imports", "import_items", "settings"}) {
            execute(db_, (std::string("DELETE FROM ") + table).c_str());
        }
        // Ids start again at 1, so that a restored seed has the same version ids as the first.
        execute(db_, "DELETE FROM sqlite_sequence");
        tx.commit();
    }
    // Files go only after the commit, so a failed wipe leaves the rows with their bytes.
    std::error_code ec;
    for (const char* dir : {"/blobs", "/tmp"}) {
        for (const auto& e : fs::directory_iterator(dataDir_ + dir, ec)) fs::remove(e.path(), ec);
    }
}

void Store::addCompany(const std::string& cid, const json& record) {
    std::lock_guard lock(mutex_);
    Stmt(db_, "INSERT OR REPLACE INTO companies(cid, record) VALUES(?, ?)")
        .bindAll(cid, dumpJson(record))
        .run();
}

std::optional<json> Store::companyRecord(const std::string& cid) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT record FROM companies WHERE cid = ?");
    s.bind(cid);
    if (!s.step())
        return std::nullopt;
    // Parses strictly and throws on text that is not JSON, whereas events() falls back to an empty
    // object.
    return json::parse(s.text(0));
}

std::vector<std::string> Store::companyIds() {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT cid FROM companies ORDER BY cid");
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
}

void Store::addUser(const User& u) {
    std::lock_guard lock(mutex_);
    // A plain INSERT, so a login already in use throws instead of replacing that user. The id in u
    // is ignored; the database assigns one.
    Stmt(db_,
         "INSERT INTO users(cid, werk, login, name, start_command, password) "
         "VALUES(?, ?, ?, ?, ?, ?)")
        .bindAll(u.cid, u.werk, u.login, u.name, u.startCommand, u.passwordRecord)
        .run();
}

std::vector<User> Store::users() {
    std::lock_guard lock(mutex_);
    Stmt s(db_, (std::string(kUserColumns) + "ORDER BY id").c_str());
    std::vector<User> out;
    while (s.step()) out.push_back(readUser(s));
    return out;
}

std::optional<User> Store::userByLogin(const std::string& login) {
    std::lock_guard lock(mutex_);
    // The column's NOCASE collation applies here, so "ANNA" finds "anna".
    Stmt s(db_, (std::string(kUserColumns) + "WHERE login = ?").c_str());
    s.bind(login);
    if (!s.step())
        return std::nullopt;
    return readUser(s);
}

std::optional<User> Store::userByCidWerk(const std::string& cid, const std::string& werk) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, (std::string(kUserColumns) + "WHERE cid = ? AND werk = ?").c_str());
    s.bindAll(cid, werk);
    if (!s.step())
        return std::nullopt;
    return readUser(s);
}

void Store::setMenu(const std::string& module, const json& menu) {
    std::lock_guard lock(mutex_);
    Stmt(db_, "INSERT OR REPLACE INTO menus(module, description) VALUES(?, ?)")
        .bindAll(module, dumpJson(menu))
        .run();
}

std::optional<json> Store::menu(const std::string& module) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT description FROM menus WHERE module = ?");
    s.bind(module);
    if (!s.step())
        return std::nullopt;
    return json::parse(s.text(0));
}

void Store::addDocument(const Document& d) {
    std::lock_guard lock(mutex_);
    // Replaces only the row for this kind and key. Versions sit in their own table under the same
    // pair, so an existing history stays attached.
    Stmt(db_,
         "INSERT OR REPLACE INTO documents(kind, key, cid, server_path, description, ext) "
         "VALUES(?, ?, ?, ?, ?, ?)")
        .bindAll(d.kind, d.key, d.cid, d.serverPath, d.desc, d.ext)
        .run();
}

std::optional<Document> Store::document(const std::string& kind, const std::string& key) {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "SELECT kind, key, cid, server_path, description, ext FROM documents "
           "WHERE kind = ? AND key = ?");
    s.bindAll(kind, key);
    if (!s.step())
        return std::nullopt;
    return readDocument(s);
}

std::vector<Document> Store::documents(const std::string& cid) {
    std::lock_guard lock(mutex_);
    // cid is bound twice: an empty cid lists all companies, any other lists that company's
    // documents plus those with no cid. Kinds outside the three named are left out. The CAST sorts
    // keys as numbers, so "9" comes before "10"; keys that do not start with a number count as 0
    // and are then sorted as text.
    Stmt s(db_,
           "SELECT kind, key, cid, server_path, description, ext FROM documents "
           "WHERE kind IN ('file', 'template', 'temp') AND (? = '' OR cid = ? OR cid = '') "
           "ORDER BY kind, CAST(key AS INTEGER), key");
    s.bindAll(cid, cid);
    std::vector<Document> out;
    while (s.step()) out.push_back(readDocument(s));
    return out;
}

std::vector<Version> Store::versions(const std::string& kind, const std::string& key) {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "SELECT id, number, size, sha256, uploaded_name, at FROM versions "
           "WHERE kind = ? AND key = ? ORDER BY number");
    s.bindAll(kind, key);
    std::vector<Version> out;
    while (s.step()) out.push_back(readVersion(s, 0));
    return out;
}

std::optional<Version> Store::latestVersion(const std::string& kind, const std::string& key) {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "SELECT id, number, size, sha256, uploaded_name, at FROM versions "
           "WHERE kind = ? AND key = ? ORDER BY number DESC LIMIT 1");
    s.bindAll(kind, key);
    if (!s.step())
        return std::nullopt;
    return readVersion(s, 0);
}

std::optional<std::pair<Document, Version>> Store::versionById(int64_t versionId) {
    std::lock_guard lock(mutex_);
    // The inner join needs both rows, so a version without a document row gives nullopt.
    Stmt s(db_,
           "SELECT d.kind, d.key, d.cid, d.server_path, d.description, d.ext, "
           "v.id, v.number, v.size, v.sha256, v.uploaded_name, v.at "
           "FROM versions v JOIN documents d ON d.kind = v.kind AND d.key = v.key "
           "WHERE v.id = ?");
    s.bind(versionId);
    if (!s.step())
        return std::nullopt;
    return std::make_pair(readDocument(s), readVersion(s, 6));
}

// Takes over the file at tempPath: on success it has been moved into blobs. Size and hash are
// stored as passed, not worked out again from the file.
Version Store::addVersionFromFile(const std::string& kind, const std::string& key,
                                  const std::string& tempPath, int64_t size,
                                  const std::string& sha256, const std::string& uploadedName) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    int64_t number = 1;
    {
        // MAX over no rows is NULL, which COALESCE turns into 0, so the first version gets 1;
        // after versions 1 and 2 the next is 3. The open transaction keeps another writer from
        // taking the same number.
        Stmt s(db_, "SELECT COALESCE(MAX(number), 0) + 1 FROM versions WHERE kind = ? AND key = ?");
        s.bindAll(kind, key);
        if (s.step())
            number = s.integer(0);
    }
    Version v;
    v.number = number;
    v.size = size;
    v.sha256 = sha256;
    v.uploadedName = uploadedName;
    v.at = nowText();
    Stmt(db_,
         "INSERT INTO versions(kind, key, number, size, sha256, uploaded_name, at) "
         "VALUES(?, ?, ?, ?, ?, ?, ?)")
        .bindAll(kind, key, v.number, v.size, v.sha256, v.uploadedName, v.at)
        .run();
    // The blob's name is this id, so the INSERT has to come before the rename.
    v.id = sqlite3_last_insert_rowid(db_);
    // The row only becomes visible together with its bytes: if the rename fails, the
    // transaction rolls back.
    if (std::rename(tempPath.c_str(), blobPath(v.id).c_str()) != 0) {
        throw std::runtime_error("cannot store the document bytes");
    }
    tx.commit();
    return v;
}

// Goes through a temp file so that bytes in memory are stored in the same way as an upload. It
// takes no lock itself, because addVersionFromFile does.
Version Store::addVersionBytes(const std::string& kind, const std::string& key,
                               const std::string& bytes, const std::string& uploadedName) {
    const std::string tmp = newTempPath();
    {
        // The inner block closes the stream, which writes out its buffer, before the file is
        // renamed.
        std::ofstream out(tmp, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + tmp);
    }
    return addVersionFromFile(kind, key, tmp, static_cast<int64_t>(bytes.size()), sha256Hex(bytes),
                              uploadedName);
}

std::optional<Holder> Store::holder(const std::string& fileId) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT login, user, platform, station FROM holders WHERE file_id = ?");
    s.bind(fileId);
    if (!s.step())
        return std::nullopt;
    return Holder{s.text(0), s.text(1), s.text(2), s.text(3)};
}

void Store::setHolder(const std::string& fileId, const std::optional<Holder>& h) {
    std::lock_guard lock(mutex_);
    // No holder means release; deleting a hold that does not exist is no error.
    if (!h) {
        Stmt(db_, "DELETE FROM holders WHERE file_id = ?").bind(fileId).run();
        return;
    }
    // file_id is the primary key, so a file has at most one holder, and a new one replaces the
    // former without a check.
    Stmt(db_,
         "INSERT OR REPLACE INTO holders(file_id, login, user, platform, station) "
         "VALUES(?, ?, ?, ?, ?)")
        .bindAll(fileId, h->login, h->user, h->platform, h->station)
        .run();
}

int Store::clearStationHolds(const std::string& cid, const std::string& station) {
    std::lock_guard lock(mutex_);
    Stmt(db_,
         "DELETE FROM holders WHERE station = ? AND file_id IN "
         "(SELECT key FROM documents WHERE kind = 'file' AND cid = ?)")
        .bindAll(station, cid)
        .run();
    return sqlite3_changes(db_);
}

int64_t Store::addEvent(const std::string& kind, const json& data) {
    std::lock_guard lock(mutex_);
    Stmt(db_, "INSERT INTO events(kind, at, data) VALUES(?, ?, ?)")
        .bindAll(kind, nowText(), dumpJson(data))
        .run();
    const int64_t id = sqlite3_last_insert_rowid(db_);
    // Each list keeps its newest entries only, so that a service left running holds steady.
    if (eventLimit_ > 0) {
        Stmt(db_,
             "DELETE FROM events WHERE kind = ?1 AND id < (SELECT id FROM events WHERE kind = ?1 "
             "ORDER BY id DESC LIMIT 1 OFFSET ?2)")
            .bindAll(kind, static_cast<int64_t>(eventLimit_) - 1)
            .run();
    }
    return id;
}

json Store::events(const std::string& kind, int64_t afterId) {
    std::lock_guard lock(mutex_);
    // afterId is exclusive: a caller passes the last id it has seen, or 0 for everything, as ids
    // start at 1.
    Stmt s(db_, "SELECT id, at, data FROM events WHERE kind = ? AND id > ? ORDER BY id");
    s.bindAll(kind, afterId);
    json out = json::array();
    while (s.step()) {
        // This form of parse does not throw; data that is unreadable or not an object becomes an
        // empty object, so the event still appears with its id and time.
        json e = json::parse(s.text(2), nullptr, false);
        if (!e.is_object())
            e = json::object();
        // Set after parsing, so the row's own id and time win over keys of the same name in the
        // data.
        e["id"] = s.integer(0);
        e["at"] = s.text(1);
        out.push_back(std::move(e));
    }
    return out;
}

int64_t Store::queueOperations(const std::string& station, const std::string& operations) {
    std::lock_guard lock(mutex_);
    Stmt(db_, "INSERT INTO operations(station, operations) VALUES(?, ?)")
        .bindAll(station, operations)
        .run();
    return sqlite3_last_insert_rowid(db_);
}

void Store::returnOperations(int64_t id) {
    std::lock_guard lock(mutex_);
    Stmt(db_, "UPDATE operations SET handed_out = 0 WHERE id = ?").bind(id).run();
}

std::optional<Store::OperationBatch> Store::takeOperations(const std::string& station) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    Stmt s(db_,
           "SELECT id, operations FROM operations WHERE station = ? AND handed_out = 0 "
           "ORDER BY id LIMIT 1");
    s.bind(station);
    if (!s.step())
        return std::nullopt;
    OperationBatch batch{s.integer(0), s.text(1)};
    Stmt(db_, "UPDATE operations SET handed_out = 1 WHERE id = ?").bind(batch.id).run();
    tx.commit();
    return batch;
}

void Store::announceImport(const std::string& key, const std::string& kind, const std::string& cid,
                           int64_t count) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    // Announcing a key again starts that import afresh.
    Stmt(db_, "DELETE FROM import_items WHERE import_key = ?").bind(key).run();
    // Replacing the row also reopens a closed import and sets its batches back to 0. It shares a
    // transaction with the delete above, so old items never appear under the new announcement.
    Stmt(db_,
         "INSERT OR REPLACE INTO imports(import_key, kind, cid, announced, closed, closed_count, "
         "batches) VALUES(?, ?, ?, ?, 0, NULL, 0)")
        .bindAll(key, kind, cid, count)
        .run();
    tx.commit();
}

namespace {
// Callers hold mutex_ and an open transaction, so the answer still applies when they write.
ImportOutcome checkImport(sqlite3* db, const std::string& key, const std::string& kind,
                          const std::string& cid) {
    Stmt s(db, "SELECT kind, cid, closed FROM imports WHERE import_key = ?");
    s.bind(key);
    // A key that belongs to another cid gives the same answer as one that does not exist. The row
    // is read only if step() found one.
    if (!s.step() || s.text(1) != cid)
        return ImportOutcome::UnknownKey;
    if (s.text(0) != kind)
        return ImportOutcome::WrongKind;
    if (s.integer(2) != 0)
        return ImportOutcome::Closed;
    return ImportOutcome::Ok;
}
}  // namespace

ImportOutcome Store::collectImport(const std::string& key, const std::string& kind,
                                   const std::string& cid, const json& items) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    const auto outcome = checkImport(db_, key, kind, cid);
    // Returning without a commit rolls back; nothing has been written yet.
    if (outcome != ImportOutcome::Ok)
        return outcome;
    // All items of a batch are stored or none, since one failing insert undoes the transaction. An
    // empty batch still counts: batches of 3 and 0 items leave 3 items and batches at 2.
    for (const auto& item : items) {
        Stmt(db_, "INSERT INTO import_items(import_key, item) VALUES(?, ?)")
            .bindAll(key, dumpJson(item))
            .run();
    }
    Stmt(db_, "UPDATE imports SET batches = batches + 1 WHERE import_key = ?").bind(key).run();
    tx.commit();
    return ImportOutcome::Ok;
}

ImportOutcome Store::closeImport(const std::string& key, const std::string& kind,
                                 const std::string& cid, int64_t count) {
    std::lock_guard lock(mutex_);
    Transaction tx(db_);
    const auto outcome = checkImport(db_, key, kind, cid);
    if (outcome != ImportOutcome::Ok)
        return outcome;
    // The count is only recorded beside the announced one, not compared with the stored items.
    // From here on collecting or closing gives Closed until the key is announced again.
    Stmt(db_, "UPDATE imports SET closed = 1, closed_count = ? WHERE import_key = ?")
        .bindAll(count, key)
        .run();
    tx.commit();
    return ImportOutcome::Ok;
}

std::optional<json> Store::importState(const std::string& key) {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "SELECT kind, cid, announced, closed, closed_count, batches FROM imports "
           "WHERE import_key = ?");
    s.bind(key);
    if (!s.step())
        return std::nullopt;
    // closed_count is NULL until the import is closed and is shown as JSON null, which keeps it
    // apart from a count of 0.
    json state = {{"import_key", key},
                  {"kind", s.text(0)},
                  {"cid", s.text(1)},
                  {"announced", s.isNull(2) ? json(nullptr) : json(s.integer(2))},
                  {"closed", s.integer(3) != 0},
                  {"closed_count", s.isNull(4) ? json(nullptr) : json(s.integer(4))},
                  {"batches", s.integer(5)}};
    json items = json::array();
    // Ids rise with each insert, so items come back in the order they arrived. Both queries run
    // under one lock, so the items match the state above.
    Stmt i(db_, "SELECT item FROM import_items WHERE import_key = ? ORDER BY id");
    i.bind(key);
    while (i.step()) items.push_back(json::parse(i.text(0), nullptr, false));
    state["items"] = std::move(items);
    return state;
}

std::string Store::setting(const std::string& key, const std::string& fallback) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT value FROM settings WHERE key = ?");
    s.bind(key);
    // The fallback applies only when the key has no row; a stored empty string is returned as it
    // is.
    return s.step() ? s.text(0) : fallback;
}

void Store::setSetting(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    Stmt(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)").bindAll(key, value).run();
}

}  // namespace zvs

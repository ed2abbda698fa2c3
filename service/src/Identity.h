#pragma once
// Who is calling: the instance's shared secrets, the hashes that identify a user to the REST API
// and to the legacy pages, and the small cryptographic helpers they are built from.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zvs {

// Lower-case hexadecimal digests of the bytes of `data`.
std::string md5Hex(std::string_view data);
std::string sha256Hex(std::string_view data);

// Incremental SHA-256, for document bytes that are streamed rather than held in memory.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(const void* data, size_t size);
    std::string finishHex();

  private:
    void* ctx_;
};

// Text of `length` characters drawn uniformly from `alphabet` with the system's CSPRNG.
std::string randomText(size_t length, std::string_view alphabet);
extern const std::string_view kLettersAndDigits;
extern const std::string_view kLetters;

// Comparison whose time does not depend on where the texts differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

// Salted PBKDF2-SHA256 password records ("salt$hash", both hexadecimal).
std::string hashPassword(std::string_view password);
bool verifyPassword(std::string_view password, const std::string& record);

// The values this instance shares with its clients. Generated once per data folder and kept in it
// (file mode 0600), so a client configured for the folder keeps working across restarts.
struct InstanceSecrets {
    std::string apiKey;           // 64 letters and digits
    std::string apiSecret;        // 64 letters and digits
    std::string hashKey;          // 32 letters and digits
    std::string legacyWord;       // 4 letters
    std::string heartbeatLabel1;  // 26 letters
    std::string heartbeatLabel2;  // 10 letters
    std::string adminToken;       // 48 letters and digits, also written to DIR/admin-token

    // Reads DIR/secrets.json, or generates and writes it when it is missing or incomplete.
    static InstanceSecrets loadOrCreate(const std::string& dataDir);
};

// The hashes of one user, as the client derives them at login.
struct UserHashes {
    std::string userHash;         // md5(K + werk)
    std::string companyUserHash;  // md5(K + cid + "User" + werk)
    std::string checkHash;        // md5(userHash + companyUserHash)
    std::string legacyUserHash;   // md5(cid + W + werk)
};
UserHashes deriveHashes(const InstanceSecrets& secrets, const std::string& cid,
                        const std::string& werk);

// Writes `text` to `path` through a temporary file and a rename, with the given mode.
bool writeFileAtomically(const std::string& path, const std::string& text, unsigned mode);

}  // namespace zvs

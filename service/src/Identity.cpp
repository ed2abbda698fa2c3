/*
 * Makes and checks the values that prove who is calling, on top of OpenSSL's digest, key
 * derivation and random functions. loadOrCreate yields the instance's secrets, read from the data
 * folder or drawn with randomText, and saves them through writeFileAtomically; deriveHashes then
 * mixes those secrets with a user's cid and werk through md5Hex. Password records are independent
 * of the secrets, since each carries its own salt. The free functions keep no state between calls,
 * while a Sha256 object carries its context from construction through the updates to one closing
 * finishHex.
 */
#include "Identity.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace zvs {

const std::string_view kLettersAndDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

namespace {

// The high half of each byte comes first and leading zeros stay, so 0x0a becomes "0a" and the text
// is exactly twice as long as the data.
std::string toHex(const unsigned char* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0f];
    }
    return out;
}

std::string digestHex(const EVP_MD* md, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    // OpenSSL sets the real length: 16 bytes for MD5, giving 32 digits, and 32 bytes for SHA-256,
    // giving 64.
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) != 1) {
        throw std::runtime_error("digest failed");
    }
    return toHex(out, len);
}

// Text of odd length gives an empty result, which verifyPassword treats as a bad record; "0aff"
// gives the bytes 10 and 255.
std::vector<unsigned char> fromHex(const std::string& hex) {
    std::vector<unsigned char> out;
    if (hex.size() % 2 != 0)
        return out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// The count is not stored in the password record, so changing it makes existing records fail to
// verify.
constexpr int kPbkdf2Iterations = 20000;

std::string pbkdf2Hex(std::string_view password, const std::vector<unsigned char>& salt) {
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), kPbkdf2Iterations, EVP_sha256(),
                          sizeof out, out) != 1) {
        throw std::runtime_error("password hashing failed");
    }
    return toHex(out, sizeof out);
}

}  // namespace

std::string md5Hex(std::string_view data) {
    return digestHex(EVP_md5(), data);
}
std::string sha256Hex(std::string_view data) {
    return digestHex(EVP_sha256(), data);
}

// The context is kept as a void pointer so that Identity.h needs no OpenSSL header; each method
// casts it back.
Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("sha256 init failed");
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void Sha256::update(const void* data, size_t size) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, size);
}

// Closes the digest: the context takes no more data afterwards, so one object serves one stream.
// Feeding "ab" and then "c" gives the same digits as sha256Hex("abc").
std::string Sha256::finishHex() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out, &len);
    return toHex(out, len);
}

// The alphabet must hold 1 to 256 characters, because each one is picked by a single random byte.
std::string randomText(size_t length, std::string_view alphabet) {
    // Rejection sampling keeps every character equally likely.
    const unsigned limit = 256 - (256 % alphabet.size());
    std::string out;
    out.reserve(length);
    while (out.size() < length) {
        unsigned char buf[64];
        if (RAND_bytes(buf, sizeof buf) != 1)
            throw std::runtime_error("no random bytes");
        for (unsigned char b : buf) {
            // With 62 characters the limit is 248, so bytes 248 to 255 are dropped; otherwise the
            // first 8 characters would come up more often. With 52 letters the limit is 208.
            if (b >= limit)
                continue;
            out += alphabet[b % alphabet.size()];
            if (out.size() == length)
                break;
        }
    }
    return out;
}

// CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must agree first; a
// difference in length returns at once.
bool constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hashPassword(std::string_view password) {
    std::vector<unsigned char> salt(16);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        throw std::runtime_error("no random bytes");
    }
    // 32 digits of salt, "$" and 64 digits of hash. The salt is new on each call, so equal
    // passwords get different records.
    return toHex(salt.data(), salt.size()) + "$" + pbkdf2Hex(password, salt);
}

// Repeats the derivation with the salt from the record. A record without "$" or with an empty salt
// matches no password.
bool verifyPassword(std::string_view password, const std::string& record) {
    const auto sep = record.find('$');
    if (sep == std::string::npos)
        return false;
    const auto salt = fromHex(record.substr(0, sep));
    if (salt.empty())
        return false;
    return constantTimeEquals(pbkdf2Hex(password, salt), record.substr(sep + 1));
}

bool writeFileAtomically(const std::string& path, const std::string& text, unsigned mode) {
    const std::string tmp = path + ".tmp";
    // The mode given to open is cut by the umask and ignored for a file that exists already, hence
    // the fchmod that follows.
    const int fd =
        ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return false;
    ::fchmod(fd, static_cast<mode_t>(mode));
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        // A write may take only part of the text, so the next one goes on from here.
        done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    // The temporary file lies beside the target, so the rename replaces it in one step and a
    // reader finds either the old text or the new.
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

InstanceSecrets InstanceSecrets::loadOrCreate(const std::string& dataDir) {
    const std::string path = dataDir + "/secrets.json";
    InstanceSecrets s;
    bool complete = false;
    {
        std::ifstream in(path);
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            // Parsing without exceptions turns broken JSON into a value that is no object, which
            // then counts as a missing file.
            const auto j = nlohmann::json::parse(ss.str(), nullptr, false);
            if (j.is_object()) {
                auto get = [&j](const char* key) {
                    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>()
                                                                 : std::string();
                };
                s.apiKey = get("api_key");
                s.apiSecret = get("api_secret");
                s.hashKey = get("hash_key");
                s.legacyWord = get("legacy_word");
                s.heartbeatLabel1 = get("heartbeat_label1");
                s.heartbeatLabel2 = get("heartbeat_label2");
                s.adminToken = get("admin_token");
                // Only lengths are checked. One missing or wrongly sized value makes the set
                // incomplete, and then all seven are drawn anew, so clients need the new values.
                complete = s.apiKey.size() == 64 && s.apiSecret.size() == 64 &&
                           s.hashKey.size() == 32 && s.legacyWord.size() == 4 &&
                           s.heartbeatLabel1.size() == 26 && s.heartbeatLabel2.size() == 10 &&
                           s.adminToken.size() == 48;
            }
        }
    }
    if (!complete) {
        s.apiKey = randomText(64, kLettersAndDigits);
        s.apiSecret = randomText(64, kLettersAndDigits);
        s.hashKey = randomText(32, kLettersAndDigits);
        s.legacyWord = randomText(4, kLetters);
        s.heartbeatLabel1 = randomText(26, kLetters);
        s.heartbeatLabel2 = randomText(10, kLetters);
        s.adminToken = randomText(48, kLettersAndDigits);
        const nlohmann::json j = {{"api_key", s.apiKey},
                                  {"api_secret", s.apiSecret},
                                  {"hash_key", s.hashKey},
                                  {"legacy_word", s.legacyWord},
                                  {"heartbeat_label1", s.heartbeatLabel1},
                                  {"heartbeat_label2", s.heartbeatLabel2},
                                  {"admin_token", s.adminToken}};
        if (!writeFileAtomically(path, j.dump(2) + "\n", 0600)) {
            throw std::runtime_error("cannot write " + path);
        }
    }
    // The admin token file is what tests and operators read; it is rewritten on every start so
    // that it always matches the secrets in use.
    if (!writeFileAtomically(dataDir + "/admin-token", s.adminToken + "\n", 0600)) {
        throw std::runtime_error("cannot write " + dataDir + "/admin-token");
    }
    return s;
}

// The user hash leaves out the cid, so users with the same werk in two companies share it and the
// company hash tells them apart. For cid "12" and werk "7" the latter covers the hash key followed
// by "12User7". The check hash is taken over the two hexadecimal texts, not their raw bytes.
UserHashes deriveHashes(const InstanceSecrets& secrets, const std::string& cid,
                        const std::string& werk) {
    UserHashes h;
    h.userHash = md5Hex(secrets.hashKey + werk);
    h.companyUserHash = md5Hex(secrets.hashKey + cid + "User" + werk);
    h.checkHash = md5Hex(h.userHash + h.companyUserHash);
    h.legacyUserHash = md5Hex(cid + secrets.legacyWord + werk);
    return h;
}

}  // namespace zvs

#include "UpdateSigning.h"

#include "Identity.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zvs {
namespace {

constexpr std::size_t kSeedBytes = 32;

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::string encode(const unsigned char* bytes, std::size_t size) {
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes,
                                  static_cast<int>(size));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The seed's bytes, or empty when the text is no Base64 of 32 bytes.
std::vector<unsigned char> decodeSeed(const std::string& text) {
    if (text.size() != 44)
        return {};
    std::vector<unsigned char> out(33);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    // 44 characters with one "=" of padding decode to 33 bytes, the last one padding.
    if (n != 33 || text.back() != '=' || text[42] == '=')
        return {};
    out.resize(kSeedBytes);
    return out;
}

std::unique_ptr<EVP_PKEY, PkeyFree> keyOf(const std::string& seedBase64) {
    const auto seed = decodeSeed(seedBase64);
    if (seed.empty())
        return nullptr;
    return std::unique_ptr<EVP_PKEY, PkeyFree>(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
}

}  // namespace

std::string loadOrCreateUpdateKey(const std::string& dataDir) {
    const std::string path = dataDir + "/update-signing-key";
    {
        std::ifstream in(path);
        std::string seed;
        if (in && std::getline(in, seed) && keyOf(seed))
            return seed;
    }
    unsigned char seed[kSeedBytes];
    if (RAND_bytes(seed, sizeof seed) != 1)
        throw std::runtime_error("no random bytes for a key");
    const std::string text = encode(seed, sizeof seed);
    if (!writeFileAtomically(path, text + "\n", 0600))
        throw std::runtime_error("cannot write " + path);
    return text;
}

std::string updatePublicKey(const std::string& seedBase64) {
    const auto key = keyOf(seedBase64);
    if (!key)
        return {};
    unsigned char raw[32];
    std::size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key.get(), raw, &size) != 1)
        return {};
    return encode(raw, size);
}

std::string signFile(const std::string& seedBase64, const std::string& path) {
    const auto key = keyOf(seedBase64);
    std::ifstream in(path, std::ios::binary);
    if (!key || !in)
        return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return {};
    unsigned char signature[64];
    std::size_t size = sizeof signature;
    if (EVP_DigestSign(ctx.get(), signature, &size,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
        return {};
    }
    return encode(signature, size);
}

}  // namespace zvs

#pragma once
// The key with which the service signs the client update archives it hands out: an Ed25519 key
// kept as the Base64 of its 32-byte seed in DIR/update-signing-key (made at the first start,
// mode 0600). The client checks each archive's detached signature with the public half, which
// the service writes into the client settings file as UpdatePublicKey.
#include <string>

namespace zvs {

// The seed (Base64) from DIR/update-signing-key, made and written when it is missing or bad.
std::string loadOrCreateUpdateKey(const std::string& dataDir);

// The Base64 of the raw 32-byte public key of the seed; "" when the seed is bad.
std::string updatePublicKey(const std::string& seedBase64);

// The Base64 of the 64-byte Ed25519 signature over the file's bytes; "" when it cannot be read.
std::string signFile(const std::string& seedBase64, const std::string& path);

}  // namespace zvs

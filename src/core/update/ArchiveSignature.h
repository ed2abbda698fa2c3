#pragma once
// The integrity proof of an update archive: a detached Ed25519 signature over the archive's
// bytes, checked against the public key the deployment configures (UpdatePublicKey). Both the
// key and the signature travel as Base64 text: the key as its 32 raw bytes, the signature as
// its 64 bytes.
#include <string>

namespace zv {

struct SignatureCheck {
    bool ok = false;
    std::string reason;  // why the archive is refused, when !ok
};

// Verifies `signatureText` (Base64, surrounding white space ignored) over the file at
// `archivePath` with `publicKeyText`. Any doubt (no key, a key or signature of the wrong
// length, an unreadable or empty file, a mismatch) refuses.
SignatureCheck verifyArchiveSignature(const std::string& archivePath,
                                      const std::string& signatureText,
                                      const std::string& publicKeyText);

}  // namespace zv

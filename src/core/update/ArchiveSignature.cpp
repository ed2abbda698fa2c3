#include "core/update/ArchiveSignature.h"

#include "core/util/Text.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace zv {
namespace {

constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The whole file mapped read-only: Ed25519 signs the message in one piece, and an update
// archive is better not copied into memory.
class MappedFile {
  public:
    explicit MappedFile(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
            return;
        size_ = static_cast<std::size_t>(st.st_size);
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (p == MAP_FAILED) {
            size_ = 0;
            return;
        }
        data_ = p;
    }
    ~MappedFile() {
        if (data_)
            ::munmap(data_, size_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* data() const { return static_cast<const unsigned char*>(data_); }
    std::size_t size() const { return size_; }
    bool ok() const { return data_ != nullptr; }

  private:
    int fd_ = -1;
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

SignatureCheck refuse(std::string reason) {
    return {false, std::move(reason)};
}

}  // namespace

SignatureCheck verifyArchiveSignature(const std::string& archivePath,
                                      const std::string& signatureText,
                                      const std::string& publicKeyText) {
    const auto key = base64Decode(trimmed(publicKeyText));
    if (!key || key->size() != kPublicKeyBytes)
        return refuse("UpdatePublicKey is not the Base64 text of an Ed25519 public key");
    const auto signature = base64Decode(trimmed(signatureText));
    if (!signature || signature->size() != kSignatureBytes)
        return refuse("the signature is not the Base64 text of an Ed25519 signature");

    const MappedFile file(archivePath);
    if (!file.ok())
        return refuse("the archive cannot be read or is empty");

    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->data()),
        key->size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx)
        return refuse("the signature check could not be prepared");
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return refuse("the signature check could not be prepared");
    const int rc =
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                         signature->size(), file.data(), file.size());
    if (rc != 1)
        return refuse("the signature does not match the archive");
    return {true, {}};
}

}  // namespace zv

#include "core/util/Sha256.h"

#include <openssl/evp.h>

namespace zv {

struct Sha256::State {
    EVP_MD_CTX* ctx = nullptr;
    bool ok = false;
    ~State() {
        if (ctx)
            EVP_MD_CTX_free(ctx);
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->ctx = EVP_MD_CTX_new();
    state_->ok = state_->ctx && EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
    if (state_ && state_->ok && !bytes.empty())
        state_->ok = EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()) == 1;
}

std::string Sha256::finish() {
    if (!state_ || !state_->ok)
        return "";
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    state_->ok = false;
    if (EVP_DigestFinal_ex(state_->ctx, md, &len) != 1)
        return "";
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        hex += kHex[md[i] >> 4];
        hex += kHex[md[i] & 0xF];
    }
    return hex;
}

}  // namespace zv

#pragma once
// SHA-256 of bytes that arrive in pieces (a download as it streams to disk), as lower-case
// hexadecimal text.
#include <memory>
#include <string>
#include <string_view>

namespace zv {

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::string_view bytes);
    // The digest of everything given so far; "" when the digest could not be computed.
    // update() may not be called after it.
    std::string finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zv

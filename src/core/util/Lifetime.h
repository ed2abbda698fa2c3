#pragma once
// The lifetime of an object that completions on other threads call back into. The owner keeps a
// Lifetime; every completion it hands out keeps a Lifetime::Token and runs its body through
// Token::run(). Once the owner has called end() (its destructor does), no body runs any more, and
// end() waits for a body that is running at that moment, so a completion can never touch an owner
// that is being destroyed or is gone.
//
// Bodies run one at a time per lifetime and must be short (they set flags and queue values); a
// body may itself run another guarded body of the same lifetime on its own thread.
#include <memory>
#include <mutex>
#include <utility>

namespace zv {

class Lifetime {
    struct Core {
        std::recursive_mutex mutex;
        bool alive = true;
    };

  public:
    class Token {
      public:
        Token() = default;
        // Runs `body` when the owner is still alive; answers whether it ran.
        template <typename Body>
        bool run(Body&& body) const {
            const std::shared_ptr<Core> core = core_.lock();
            if (!core)
                return false;
            std::lock_guard lock(core->mutex);
            if (!core->alive)
                return false;
            std::forward<Body>(body)();
            return true;
        }
        bool alive() const {
            const std::shared_ptr<Core> core = core_.lock();
            if (!core)
                return false;
            std::lock_guard lock(core->mutex);
            return core->alive;
        }

      private:
        friend class Lifetime;
        explicit Token(std::weak_ptr<Core> core) : core_(std::move(core)) {}
        std::weak_ptr<Core> core_;
    };

    Lifetime() = default;
    ~Lifetime() { end(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    Token token() const { return Token(core_); }
    // From here on no guarded body runs; waits for one that is running now (on another thread).
    void end() {
        std::lock_guard lock(core_->mutex);
        core_->alive = false;
    }

  private:
    std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

}  // namespace zv

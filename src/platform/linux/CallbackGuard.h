#pragma once
// C libraries call back into our code through plain function pointers; an exception that
// unwound through them would tear down the process. Every such entry point runs its body
// through guarded(), which logs "[zv] NAME exception: REASON" and carries on.
#include "core/util/Log.h"

#include <exception>
#include <utility>

namespace zv {

template <typename F>
void guarded(const char* operation, F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (const std::exception& e) {
        logException(operation, e.what());
    } catch (...) {
        logException(operation, "unknown exception");
    }
}

}  // namespace zv

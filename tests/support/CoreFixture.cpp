#include "CoreFixture.h"

namespace zv {
namespace {

Settings makeSettings(const TempDir& temp, const std::function<void(Settings&)>& adjust) {
    Settings s = testSettings(temp / "Zorvane");
    if (adjust)
        adjust(s);
    return s;
}

}  // namespace

Settings testSettings(const std::string& localRoot) {
    return Settings::defaults(localRoot);
}

CoreFixture::CoreFixture(const std::function<void(Settings&)>& adjust)
    : ctx(makeSettings(temp, adjust), fakes.platform) {}

}  // namespace zv

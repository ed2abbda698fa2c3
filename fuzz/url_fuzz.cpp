// libFuzzer target for addresses from pages and the service: any bytes are parsed as a URL and,
// when they parse, checked for the properties the origin tests rely on: a host never holds a
// character that would end it or change what follows, the port is in range, an origin parsed
// again from its own text is the same origin, and an address is always at or below itself.
//
// Build (not part of the default build):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I src \
//       fuzz/url_fuzz.cpp src/core/util/Url.cpp -luriparser -lidn2 -o url_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/util/Url.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto url = zv::Url::parse(text);
    if (!url || !url->hasHost())
        return 0;
    for (const char c : url->host()) check(c != '/' && c != '@' && c != '?' && c != '#');
    check(url->port() >= 0 && url->port() <= 65535);
    if (url->hasUserInfo())
        return 0;
    check(zv::urlHasPrefix(*url, *url));
    const auto again = zv::Url::parse(url->origin().text());
    if (again && !url->host().empty())
        check(again->origin() == url->origin());
    return 0;
}

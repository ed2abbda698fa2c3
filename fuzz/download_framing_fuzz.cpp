// libFuzzer target for the download framing: any bytes are an answer body. The answer whole,
// cut into pieces at places the input chooses, and fed byte by byte must give the same state,
// refusal texts, announced size and document bytes; the document bytes of an accepted answer
// are exactly what follows its header.
//
// Build and run: scripts/fuzz-smoke (or see it for the compiler line).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/DownloadFraming.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

struct Outcome {
    zv::DownloadFraming::State state;
    std::string text, message, body;
    bool hasMessage;
    std::int64_t size;
    bool operator==(const Outcome&) const = default;
};

Outcome run(const std::vector<std::string_view>& pieces) {
    zv::DownloadFraming f;
    std::string body;
    const auto sink = [&body](std::string_view b) { body.append(b); };
    for (const auto piece : pieces) f.feed(piece, sink);
    f.end(sink);
    return {f.state(), f.refusalText(),       f.refusalMessage(),
            body,      f.refusalHasMessage(), f.announcedSize()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses the cuts; the rest is the answer.
    const unsigned seed = data[0];
    const std::string_view answer(reinterpret_cast<const char*>(data + 1), size - 1);
    const Outcome whole = run({answer});

    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    unsigned step = seed;
    while (at < answer.size()) {
        step = step * 1103515245u + 12345u;
        const std::size_t n = 1 + (step >> 16) % 40;
        pieces.push_back(answer.substr(at, n));
        at += n;
    }
    check(run(pieces) == whole);
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < answer.size(); ++i) bytes.push_back(answer.substr(i, 1));
    check(run(bytes) == whole);

    if (whole.state == zv::DownloadFraming::State::Body) {
        check(answer.starts_with("OK_|"));
        check(answer.ends_with(whole.body));
    } else {
        check(whole.body.empty());
    }
    return 0;
}

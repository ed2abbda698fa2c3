#include "core/api/DownloadFraming.h"

#include "core/api/ApiText.h"

#include <algorithm>
#include <vector>

namespace zv {
namespace {

// Empty parts are kept, so "OK_||" gives three. The views point into the given text and must not
// outlive it.
std::vector<std::string_view> splitAtBar(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto bar = text.find('|', start);
        if (bar == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

// Whether the header can be judged on what has arrived. Only an accepted header ends early, at
// its second "|": a refusal is always judged on the whole window (or the whole answer, when it
// is shorter), so that its text does not depend on where the network cut the answer.
bool headerComplete(std::string_view held) {
    const auto window = held.substr(0, DownloadFraming::kHeaderWindow);
    if (window.size() == DownloadFraming::kHeaderWindow)
        return true;
    return window.starts_with("OK_|") && std::count(window.begin(), window.end(), '|') >= 2;
}

}  // namespace

DownloadFraming::State DownloadFraming::feed(std::string_view chunk, const BodySink& sink) {
    switch (state_) {
        case State::Body:
            if (!chunk.empty())
                sink(chunk);
            break;
        case State::Header:
            held_.append(chunk);
            if (headerComplete(held_))
                judge(sink);
            break;
        case State::Refused:
            break;
    }
    return state_;
}

DownloadFraming::State DownloadFraming::end(const BodySink& sink) {
    if (state_ == State::Header)
        judge(sink);
    return state_;
}

void DownloadFraming::judge(const BodySink& sink) {
    const std::string_view held(held_);
    const std::string_view window = held.substr(0, kHeaderWindow);
    const auto parts = splitAtBar(window);
    if (parts.size() >= 3 && parts[0] == "OK_") {
        size_ = api::leadingInteger(parts[1]);
        state_ = State::Body;
        // Three bytes of "OK_" plus two bars make the 5: in "OK_|120|abc" the body starts at 3 + 5
        // = 8, and "abc" is passed on at once.
        const std::size_t offset = parts[1].size() + 5;
        if (held.size() > offset)
            sink(held.substr(offset));
    } else {
        // Without a second "|" in the window an "OK_" header announces no size that could be
        // trusted; it is refused like any other answer, but it carries no message to show.
        state_ = State::Refused;
        refusalText_ = api::latin1ToUtf8(window);
        refusalHasMessage_ = parts.size() >= 2 && parts[0] != "OK_";
        if (refusalHasMessage_)
            refusalMessage_ = api::latin1ToUtf8(parts[1]);
    }
    // Cleared last, because the views used above point into this buffer.
    held_.clear();
    held_.shrink_to_fit();
}

}  // namespace zv

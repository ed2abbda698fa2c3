#pragma once
// The framing of every download answer: "OK_", "|", the file size in decimal digits, "|", then
// the file's bytes. Anything else is a refusal; by the service's convention a refusal is a code,
// "|" and a message, and the message is shown to the user.
//
// The header is judged on the first 35 bytes of the body, whichever way the network splits them:
// bytes are held until an "OK_" header's second "|" has arrived, 35 bytes have arrived, or the
// answer has ended. The same answer gives the same result however it is cut into pieces.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zv {

class DownloadFraming {
  public:
    static constexpr std::size_t kHeaderWindow = 35;
    enum class State { Header, Body, Refused };
    using BodySink = std::function<void(std::string_view bytes)>;

    // Takes the next piece of the answer. The file's bytes it carries go to `sink`, in order.
    State feed(std::string_view chunk, const BodySink& sink);
    // The answer has ended: a header still open is judged on what arrived (an empty or short
    // answer is a refusal).
    State end(const BodySink& sink);

    State state() const { return state_; }
    // The size the header announced (0 when it announced none or an unreadable one).
    std::int64_t announcedSize() const { return size_; }
    // For a refusal: the up to 35 bytes of the header window, one character per byte.
    const std::string& refusalText() const { return refusalText_; }
    // For a refusal in the code|message form: the message (the text between the first and the
    // second "|" of the window); empty when the refusal is not in that form.
    const std::string& refusalMessage() const { return refusalMessage_; }
    bool refusalHasMessage() const { return refusalHasMessage_; }

  private:
    void judge(const BodySink& sink);

    State state_ = State::Header;
    std::string held_;
    std::int64_t size_ = 0;
    std::string refusalText_;
    std::string refusalMessage_;
    bool refusalHasMessage_ = false;
};

}  // namespace zv

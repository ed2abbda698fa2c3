#pragma once
// The texts of the client's own windows, by their "ZV_LNG_" keys. The pages' texts are session
// captions instead (SessionState).
#include <string>
#include <string_view>

namespace zv {

// The text of a key; an unknown key is answered with the key itself, so that a missing text
// shows up plainly instead of as an empty label.
std::string localizedText(std::string_view key);

}  // namespace zv

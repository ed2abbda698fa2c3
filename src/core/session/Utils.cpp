#include "core/session/Utils.h"

#include "core/util/Log.h"
#include "core/util/Text.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>

namespace zv {

void Utils::alert(AppContext& ctx, const std::string& message, const std::string& title) {
    ctx.platform.dialogs.alert(title, message, captionText(ctx.state.okCaption));
}

int Utils::confirm(AppContext& ctx, const std::string& question, const std::string& title) {
    const auto& s = ctx.state;
    return ctx.platform.dialogs.question(title, question,
                                         {captionText(s.yesCaption), captionText(s.noCaption)});
}

int Utils::confirm3(AppContext& ctx, const std::string& question, const std::string& title) {
    const auto& s = ctx.state;
    return ctx.platform.dialogs.question(
        title, question,
        {captionText(s.yesCaption), captionText(s.noCaption), captionText(s.cancelCaption)});
}

namespace {

// A member's value as text: strings as they are, numbers and other values in their JSON form
// (pages send item ids as numbers as often as strings); absent or null gives nothing.
std::optional<std::string> memberText(const Json& object, const char* name) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    return it->dump();
}

}  // namespace

void Utils::notification(AppContext& ctx, const std::string& description) {
    if (!isValidUtf8(description))
        return;
    const Json parsed = Json::parse(description, nullptr, /*allow_exceptions=*/false);

    Notification n;
    n.title = memberText(parsed, "line1").value_or("Zorvane");
    n.subtitle = memberText(parsed, "line2").value_or("");
    n.body = memberText(parsed, "line3").value_or("");
    for (const char* key : {"itemID", "type", "nawID"}) {
        n.userInfo[key] = memberText(parsed, key).value_or("");
    }
    ctx.platform.notifications.deliver(n);
}

std::string Utils::MD5(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 digest failed");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

std::string Utils::getVersionFormatted(const std::string& version) {
    switch (split(version, ".").size()) {
        case 1:
            return version + ".0.0";
        case 2:
            return version + ".0";
        default:
            return version;
    }
}

namespace {

// An integer as a number reader takes it: an optional sign, then at least one digit.
bool readsAsInteger(std::string_view part) {
    if (!part.empty() && (part.front() == '-' || part.front() == '+'))
        part.remove_prefix(1);
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool Utils::isPrivateIPAddress(std::string_view address) {
    const auto parts = split(address, ".");
    if (!std::all_of(parts.begin(), parts.end(), readsAsInteger))
        return true;
    if (address == "127.0.0.1")
        return true;
    if (parts[0] == "10")
        return true;
    if (parts.size() < 2)
        return false;
    if (parts[0] == "172" && parts[1] == "16")
        return true;
    if (parts[0] == "192" && parts[1] == "168")
        return true;
    if (parts[0] == "169" && parts[1] == "254")
        return true;
    return false;
}

std::string Utils::getLocalIPAddress(const Host& host) {
    try {
        auto addresses = host.addresses();
        std::stable_sort(addresses.begin(), addresses.end(),
                         [](const std::string& a, const std::string& b) {
                             return toLowerAscii(a) < toLowerAscii(b);
                         });
        std::vector<std::string> kept;
        for (const auto& a : addresses) {
            if (!isPrivateIPAddress(a))
                kept.push_back(a);
        }
        return join(kept, "|");
    } catch (const std::exception& e) {
        logException("getLocalIPAddress", e.what());
        return {};
    }
}

void openFile(Desktop& desktop, const std::string& path) {
    if (!desktop.openFile(path))
        log("can't open file: {}", path);
}

}  // namespace zv

#pragma once
// Utils: the modal alerts and questions, desktop notifications, the MD5 text digest, version
// texts and the station's IP address tests that many parts of the client share.
#include "core/session/AppContext.h"

#include <string>
#include <string_view>

namespace zv {

struct Utils {
    // A modal alert with the one button okCaption: `title` is the bold first line, `message` the
    // informative text. Returns when the user has dismissed it.
    static void alert(AppContext& ctx, const std::string& message, const std::string& title);

    // A modal question with the buttons yesCaption and noCaption: kFirstButton (1000) for yes,
    // kSecondButton (1001) for no.
    static int confirm(AppContext& ctx, const std::string& question, const std::string& title);

    // As confirm, with cancelCaption as a third button answering kThirdButton (1002).
    static int confirm3(AppContext& ctx, const std::string& question, const std::string& title);

    // Shows a desktop notification described by JSON text with the optional members "line1"
    // (title, "Zorvane" when absent), "line2" (subtitle), "line3" (body), "itemID", "type" and
    // "nawID" (the user info handed back on a click). Text that is not JSON still gives a
    // notification with every member absent; text that is not UTF-8 gives none.
    static void notification(AppContext& ctx, const std::string& description);

    // 32 lower-case hexadecimal digits of the MD5 digest of the bytes.
    static std::string MD5(std::string_view text);

    // "7" -> "7.0.0", "7.1" -> "7.1.0"; any other number of "."-separated parts is kept as it is.
    static std::string getVersionFormatted(const std::string& version);

    // True for addresses that are never reported as the station's own: anything whose
    // "."-separated parts are not all integers (so every IPv6 address, host name and the empty
    // text), 127.0.0.1, 10.x, 172.16.x, 192.168.x and 169.254.x. Other addresses of the
    // 127/8 and 172.16/12 blocks count as public: the service expects exactly these rules.
    static bool isPrivateIPAddress(std::string_view address);

    // The host's addresses that are not private, sorted ignoring case and joined by "|"; the
    // empty text when there are none or the host cannot tell.
    static std::string getLocalIPAddress(const Host& host);

    // The HTTP stack and the embedded web view are linked into the program: when it runs, both
    // are there. Kept as tests so that the start window's checks read as they always have.
    static bool isURLLoadingAvailable() { return true; }
    static bool isWebKitAvailable() { return true; }
};

// Opens the file with the user's default application for its type; a refusal is logged.
void openFile(Desktop& desktop, const std::string& path);

}  // namespace zv

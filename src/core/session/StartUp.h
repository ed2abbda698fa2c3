#pragma once
// The start window's pieces that are pure or nearly so: the device record and the login URL,
// the start window's size and place, and the station identity read before the login page is
// requested.
#include "core/platform/Windows.h"
#include "core/session/AppContext.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zv {

// What the start-up asks of services outside the start window. Every hook may be left empty,
// which answers "nothing" (the service is not asked; the defaults apply).
struct StartUpHooks {
    // The "size" value of the service's login-size answer ("W|H"), or nothing.
    std::function<std::optional<std::string>()> loginSize;
    // The start-up version check; it may set SessionState::updating and start a download.
    // `failed` runs when that update gives up later on, and gives the start window back.
    std::function<void(std::function<void()> failed)> checkForUpdate;
    // The page command "direct_download": fetches and installs the version that the version
    // path names; `failed` as above.
    std::function<void(const std::string& versionPath, std::function<void()> failed)>
        downloadVersion;
    // The start window's first page has finished loading: the client has started.
    std::function<void()> startWindowLoaded;
    // The station's address as seen from outside, asked only when the host has no public
    // address of its own; "" when unknown.
    std::function<std::string()> externalIps;
};

inline constexpr const char* kDeviceRecordSeparator = "#^^~|~^^#";

// How the client names its platform to the service: "MAC" followed by the OS version number.
std::string osText(const Host& host);

// The 15 fields of the device record joined by kDeviceRecordSeparator: station, account name,
// local root, version, "_", OS text, country, first preferred language (also logged), local
// date and time now, the UTC offset in whole hours (truncated toward zero), "", full name,
// short date pattern, "1"/"0" for a 24-/12-hour clock, "1".
std::string buildDeviceRecord(const AppContext& ctx);

// The login page URL: LegacyWebRoot + "/ZorvLogin" + "/login.php?small=1&addr=A&ips=I&usr=U
// &wk=1&c=C", with A, I and U the Base64 of macAddress, netIps and the "LastZVUser" default
// ("" when unset), and C the Base64 of the device record, percent-escaped.
std::string buildLoginUrl(const AppContext& ctx, const std::string& deviceRecord);

struct WindowSize {
    double width = 0;
    double height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The start window's size: the service's "W|H" value when it is not empty, has at most 9
// characters and holds two positive numbers around its first "|"; else the default.
WindowSize loginWindowSize(const std::optional<std::string>& sizeValue, WindowSize defaultSize);

// The start window's frame, centred on the first screen: x = (W - width) * 0.5 and
// y = (H - height - menuBarHeight - 10) * 0.5, both from the screen's own origin.
Rect startWindowFrame(const std::vector<Rect>& screens, double menuBarHeight, WindowSize size);

// Six bytes as "%02x:%02x:%02x:%02x:%02x:%02x"; "" when fewer than six are given.
std::string formatMacAddress(const std::vector<unsigned char>& bytes);

// Reads macAddress and netIps into the session state (station is set with every document
// window) and logs "mac_address=…, ips=…".
void readStationIdentity(AppContext& ctx, const StartUpHooks& hooks);

}  // namespace zv

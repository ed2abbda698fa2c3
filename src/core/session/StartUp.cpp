#include "core/session/StartUp.h"

#include "core/session/Utils.h"
#include "core/util/Log.h"
#include "core/util/Text.h"
#include "core/util/Time.h"

#include <charconv>
#include <exception>

namespace zv {

std::string osText(const Host& host) {
    return "MAC" + host.osVersion();
}

std::string buildDeviceRecord(const AppContext& ctx) {
    const Host& host = ctx.platform.host;
    const SessionState& s = ctx.state;
    const long offset = host.timeZoneOffsetSeconds();
    const std::string language = host.preferredLanguage();
    log("preferredLanguage={}", language);

    const std::vector<std::string> fields{
        s.station,
        host.userName(),
        s.localRootPath,
        s.appVersion,
        "_",
        osText(host),
        host.localeCountry(),
        language,
        localDateTimeText(ctx.platform.loop.now(), offset),
        std::to_string(offset / 3600),  // integer division truncates toward zero
        "",
        host.fullUserName(),
        host.shortDatePattern(),
        host.uses24HourClock() ? "1" : "0",
        "1",
    };
    return join(fields, kDeviceRecordSeparator);
}

std::string buildLoginUrl(const AppContext& ctx, const std::string& deviceRecord) {
    const SessionState& s = ctx.state;
    const auto lastUser = ctx.platform.defaults.get("LastZVUser");
    const std::string usr = (lastUser && !lastUser->empty()) ? base64(*lastUser) : "";
    return fmt::format("{}{}?small=1&addr={}&ips={}&usr={}&wk=1&c={}", ctx.settings.loginRoot(),
                       "/login.php", base64(s.macAddress), base64(s.netIps), usr,
                       stringWithPercentEscape(base64(deviceRecord)));
}

namespace {

std::optional<double> positiveNumber(std::string_view text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !(value > 0))
        return std::nullopt;
    return value;
}

}  // namespace

WindowSize loginWindowSize(const std::optional<std::string>& sizeValue, WindowSize defaultSize) {
    if (!sizeValue || sizeValue->empty() || sizeValue->size() > 9)
        return defaultSize;
    const auto parts = split(*sizeValue, "|");
    if (parts.size() < 2)
        return defaultSize;
    // A part that is no positive number would give a window nobody can see or use.
    const auto width = positiveNumber(parts[0]);
    const auto height = positiveNumber(parts[1]);
    if (!width || !height)
        return defaultSize;
    return {*width, *height};
}

Rect startWindowFrame(const std::vector<Rect>& screens, double menuBarHeight, WindowSize size) {
    const Rect screen = screens.empty() ? Rect{} : screens.front();
    const double x = (screen.width - size.width) * 0.5;
    const double y = (screen.height - size.height - menuBarHeight - 10) * 0.5;
    return {screen.x + x, screen.y + y, size.width, size.height};
}

std::string formatMacAddress(const std::vector<unsigned char>& b) {
    if (b.size() < 6)
        return {};
    return fmt::format("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", b[0], b[1], b[2], b[3], b[4],
                       b[5]);
}

void readStationIdentity(AppContext& ctx, const StartUpHooks& hooks) {
    SessionState& s = ctx.state;
    try {
        s.macAddress = formatMacAddress(ctx.platform.host.primaryMacAddress());
    } catch (const std::exception& e) {
        logException("GetMacAddress:getAddress", e.what());
        s.macAddress.clear();
    }
    s.netIps = Utils::getLocalIPAddress(ctx.platform.host);
    if (s.netIps.empty() && hooks.externalIps) {
        try {
            s.netIps = hooks.externalIps();
        } catch (const std::exception& e) {
            logException("windowcontrollerdidloadnib:QueryExternalIp", e.what());
        }
    }
    log("mac_address={}, ips={}", s.macAddress, s.netIps);
}

}  // namespace zv

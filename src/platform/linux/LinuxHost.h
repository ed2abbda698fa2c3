#pragma once
// Facts about this computer and its user from the C library, /etc/os-release, /proc and /sys.
#include "core/platform/Host.h"

namespace zv {

class LinuxHost final : public Host {
  public:
    std::string hostName() const override;
    std::string userName() const override;
    std::string fullUserName() const override;
    std::string homeFolder() const override;
    std::string osVersion() const override;
    std::string localeCountry() const override;
    std::string preferredLanguage() const override;
    std::string shortDatePattern() const override;
    bool uses24HourClock() const override;
    long timeZoneOffsetSeconds() const override;
    std::vector<unsigned char> primaryMacAddress() const override;
    std::vector<std::string> addresses() const override;

    // VERSION_ID of an os-release text ("12" for Debian 12), unquoted; "" when absent.
    static std::string versionIdFromOsRelease(const std::string& text);
};

}  // namespace zv

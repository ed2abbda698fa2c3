#pragma once
// A computer and its user with fixed, plausible values that tests may change. With
// addressesError or macAddressError set, that call throws a std::runtime_error with the text.
#include "core/platform/Host.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zv {

class FakeHost final : public Host {
  public:
    std::string hostName() const override { return host; }
    std::string userName() const override { return user; }
    std::string fullUserName() const override { return fullName; }
    std::string homeFolder() const override { return home; }
    std::string osVersion() const override { return os; }
    std::string localeCountry() const override { return country; }
    std::string preferredLanguage() const override { return language; }
    std::string shortDatePattern() const override { return datePattern; }
    bool uses24HourClock() const override { return clock24; }
    long timeZoneOffsetSeconds() const override { return utcOffset; }
    std::vector<unsigned char> primaryMacAddress() const override {
        if (macAddressError)
            throw std::runtime_error(*macAddressError);
        return mac;
    }
    std::vector<std::string> addresses() const override {
        if (addressesError)
            throw std::runtime_error(*addressesError);
        return hostAddresses;
    }

    std::string host = "station-7";
    std::string user = "jdevries";
    std::string fullName = "Jan de Vries";
    std::string home = "/home/jdevries";
    std::string os = "12";
    std::string country = "NL";
    std::string language = "nl-NL";
    std::string datePattern = "dd-MM-y";
    bool clock24 = true;
    // One hour, independent of country: changing one leaves the other as it was.
    long utcOffset = 3600;
    std::vector<unsigned char> mac{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    std::vector<std::string> hostAddresses{"127.0.0.1", "192.168.1.20", "fe80::1"};
    std::optional<std::string> addressesError;
    std::optional<std::string> macAddressError;
};

}  // namespace zv

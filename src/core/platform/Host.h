#pragma once
// Facts about this computer and its user.
#include <string>
#include <vector>

namespace zv {

class Host {
  public:
    virtual ~Host() = default;
    virtual std::string hostName() const = 0;
    virtual std::string userName() const = 0;  // short account name
    virtual std::string fullUserName() const = 0;
    virtual std::string homeFolder() const = 0;
    virtual std::string osVersion() const = 0;          // the distribution's version number
    virtual std::string localeCountry() const = 0;      // e.g. "NL"
    virtual std::string preferredLanguage() const = 0;  // e.g. "nl-NL"
    virtual std::string shortDatePattern() const = 0;   // e.g. "dd-MM-y"
    virtual bool uses24HourClock() const = 0;
    virtual long timeZoneOffsetSeconds() const = 0;  // local offset from UTC now
    // The primary Ethernet interface's hardware address as six bytes, or empty when none.
    virtual std::vector<unsigned char> primaryMacAddress() const = 0;
    // Every address of this host (IPv4 and IPv6) as text.
    virtual std::vector<std::string> addresses() const = 0;
};

}  // namespace zv

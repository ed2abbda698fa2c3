/*
 * Answers questions about the machine and its user by asking the system afresh on each call;
 * nothing is cached here. Locale and route questions are split in two: this code fetches the raw
 * text or hands over an environment lookup, and locale_facts interprets it. Most failures come
 * back as an empty string or list, or a zero offset, so callers must be ready for those.
 */
#include "platform/linux/LinuxHost.h"

#include "core/util/Log.h"
#include "platform/linux/LocaleFacts.h"

#include <glib.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <langinfo.h>
#include <locale.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace zv {
namespace {

const char* envGet(const char* name) {
    return std::getenv(name);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return "";
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The result points into storage that the C library reuses on the next lookup, so callers copy the
// fields they need at once. Null when the user has no account entry.
const passwd* currentUser() {
    return getpwuid(getuid());
}

// A langinfo item of the user's time locale (LC_ALL, LC_TIME, LANG), read through a locale
// object of its own so that the answer does not depend on whether setlocale() has run.
std::string timeLangInfo(nl_item item) {
    // Fails when the environment names a locale that is not installed; the "C" locale then gives
    // the answer.
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (!loc)
        loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    if (!loc)
        return "";
    const char* v = nl_langinfo_l(item, loc);
    // Copied before freelocale(), which may invalidate the string v points to.
    std::string out = v ? v : "";
    freelocale(loc);
    return out;
}

// The kernel adds a "device" link only for interfaces backed by a device, so bridges and tunnels
// fail this test. The name becomes part of a path, hence the refusal of "/", "." and "..".
bool isPhysical(const std::string& iface) {
    if (iface.empty() || iface.find('/') != std::string::npos || iface == "." || iface == "..")
        return false;
    struct stat st {};
    return stat(("/sys/class/net/" + iface + "/device").c_str(), &st) == 0;
}

}  // namespace

std::string LinuxHost::hostName() const {
    // One byte more than gethostname() may fill, so that even a truncated name ends in NUL.
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0)
        return "";
    return buf;
}

std::string LinuxHost::userName() const {
    if (const passwd* pw = currentUser(); pw && pw->pw_name)
        return pw->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

std::string LinuxHost::fullUserName() const {
    const passwd* pw = currentUser();
    if (pw && pw->pw_gecos) {
        std::string gecos = pw->pw_gecos;
        // The full name is the part of the GECOS field before the first comma: "Full Name,Room 5"
        // gives "Full Name". Without a comma the whole field is taken.
        gecos = gecos.substr(0, gecos.find(','));
        if (!gecos.empty())
            return gecos;
    }
    // Like the desktop's own account dialogs: without a full name, the account name stands in.
    return userName();
}

std::string LinuxHost::homeFolder() const {
    const char* home = g_get_home_dir();
    return home ? home : "";
}

std::string LinuxHost::versionIdFromOsRelease(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VERSION_ID=", 0) != 0)
            continue;
        // 11 is the length of "VERSION_ID=". For VERSION_ID="12" the rest is "12" with its quotes,
        // four characters, and the middle two remain. The size test keeps a lone quote from
        // counting as a pair.
        std::string v = line.substr(11);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
            v = v.substr(1, v.size() - 2);
        }
        return v;
    }
    return "";
}

std::string LinuxHost::osVersion() const {
    std::string text = readFile("/etc/os-release");
    if (text.empty())
        text = readFile("/usr/lib/os-release");
    return versionIdFromOsRelease(text);
}

std::string LinuxHost::localeCountry() const {
    return locale_facts::country(envGet);
}

std::string LinuxHost::preferredLanguage() const {
    return locale_facts::preferredLanguage(envGet);
}

std::string LinuxHost::shortDatePattern() const {
    return locale_facts::datePatternFromStrftime(timeLangInfo(D_FMT));
}

bool LinuxHost::uses24HourClock() const {
    return locale_facts::timeFormatIs24Hour(timeLangInfo(T_FMT));
}

long LinuxHost::timeZoneOffsetSeconds() const {
    // localtime_r() is not required to read the time zone settings itself, so they are loaded
    // first.
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local))
        return 0;
    // Seconds east of UTC, including daylight saving time in force now: 3600 for UTC+1, negative
    // west of Greenwich.
    return local.tm_gmtoff;
}

std::vector<unsigned char> LinuxHost::primaryMacAddress() const {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    std::map<std::string, std::vector<unsigned char>> ethernet;  // by interface name
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || !a->ifa_name || a->ifa_addr->sa_family != AF_PACKET)
            continue;
        if (a->ifa_flags & IFF_LOOPBACK)
            continue;
        // Copied into a local of the right type rather than read through a cast pointer;
        // addresses() does the same.
        sockaddr_ll ll{};
        std::memcpy(&ll, a->ifa_addr, sizeof ll);
        // Wi-Fi adapters normally pass too, as Linux reports them with the Ethernet type. The
        // length test guarantees the six bytes copied below.
        if (ll.sll_hatype != ARPHRD_ETHER || ll.sll_halen != 6)
            continue;
        if (!isPhysical(a->ifa_name))
            continue;
        ethernet[a->ifa_name] = std::vector<unsigned char>(ll.sll_addr, ll.sll_addr + 6);
    }
    freeifaddrs(list);
    if (ethernet.empty())
        return {};
    // The interface of the default route is the primary one; without a default route (or when
    // it goes through a virtual interface), the first physical Ethernet interface by name.
    const std::string routed = locale_facts::defaultRouteInterface(readFile("/proc/net/route"));
    if (const auto it = ethernet.find(routed); it != ethernet.end())
        return it->second;
    // The map is sorted by name, so "enp3s0" would win over "wlp2s0" whatever order the system
    // listed them in.
    return ethernet.begin()->second;
}

// Lists IPv4 and IPv6 addresses in the system's order, loopback included.
std::vector<std::string> LinuxHost::addresses() const {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        log("getifaddrs failed: {}", std::strerror(errno));
        return {};
    }
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr)
            continue;
        char buf[INET6_ADDRSTRLEN] = {};
        const char* text = nullptr;
        if (a->ifa_addr->sa_family == AF_INET) {
            sockaddr_in in{};
            std::memcpy(&in, a->ifa_addr, sizeof in);
            text = inet_ntop(AF_INET, &in.sin_addr, buf, sizeof buf);
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            sockaddr_in6 in6{};
            std::memcpy(&in6, a->ifa_addr, sizeof in6);
            text = inet_ntop(AF_INET6, &in6.sin6_addr, buf, sizeof buf);
        }
        // An address found on two interfaces is listed once; entries of other families leave text
        // null and are skipped.
        if (text && seen.insert(text).second)
            out.emplace_back(text);
    }
    freeifaddrs(list);
    return out;
}

}  // namespace zv

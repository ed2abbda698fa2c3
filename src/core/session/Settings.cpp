#include "core/session/Settings.h"

#include "core/util/Log.h"

#include <fmt/format.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

namespace zv {
namespace {

constexpr const char* kGroup = "zorvane";
constexpr const char* kLocalService = "http://127.0.0.1:8765";

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Key-file escapes: \s space, \n, \t, \r, \\ and, inside lists, \; for a literal ";".
std::string unescape(const std::string& v, bool keepListSeparators) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char c = v[++i];
        switch (c) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += keepListSeparators ? "\\\\" : "\\";
                break;
            case ';':
                out += keepListSeparators ? "\\;" : ";";
                break;
            default:
                out += '\\';
                out += c;
                break;
        }
    }
    return out;
}

std::string escape(const std::string& v, bool list) {
    // The reader trims blanks around a value: a space at either end is written as "\s", so that
    // a value read back is the value written.
    const size_t lastKept = v.find_last_not_of(' ');
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == ';' && list)
            out += "\\;";
        else if (c == ' ' && (i == 0 || lastKept == std::string::npos || i > lastKept))
            out += "\\s";
        else
            out += c;
    }
    return out;
}

std::vector<std::string> splitList(const std::string& raw) {
    // raw still carries "\;" and "\\" so that separators can be told from escaped ones.
    std::vector<std::string> items;
    std::string cur;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            cur += raw[++i];
        } else if (raw[i] == ';') {
            if (!cur.empty())
                items.push_back(cur);
            cur.clear();
        } else {
            cur += raw[i];
        }
    }
    if (!cur.empty())
        items.push_back(cur);
    return items;
}

std::string joinList(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& it : items) {
        out += escape(it, true);
        out += ';';
    }
    return out;
}

struct Field {
    std::function<void(Settings&, const std::string& raw)> set;
    std::function<std::string(const Settings&)> get;
};

const std::map<std::string, Field>& fields() {
    static const std::map<std::string, Field> table = [] {
        std::map<std::string, Field> t;
        auto text = [&t](const char* key, std::string Settings::*member) {
            t[key] = Field{
                [member](Settings& s, const std::string& raw) { s.*member = unescape(raw, false); },
                [member](const Settings& s) { return escape(s.*member, false); }};
        };
        auto list = [&t](const char* key, std::vector<std::string> Settings::*member) {
            t[key] = Field{[member](Settings& s, const std::string& raw) {
                               s.*member = splitList(unescape(raw, true));
                           },
                           [member](const Settings& s) { return joinList(s.*member); }};
        };
        text("AppApiRoot", &Settings::appApiRoot);
        text("LaravelApiRootTemplate", &Settings::laravelApiRootTemplate);
        text("ApiKey", &Settings::apiKey);
        text("ApiSecret", &Settings::apiSecret);
        text("HashKey", &Settings::hashKey);
        text("LegacyWord", &Settings::legacyWord);
        text("LegacyWebRoot", &Settings::legacyWebRoot);
        text("ZoneRoot", &Settings::zoneRoot);
        text("WebLoginPage", &Settings::webLoginPage);
        text("ServiceWebRoot", &Settings::serviceWebRoot);
        text("CloudWebRoot", &Settings::cloudWebRoot);
        text("ServiceDomain", &Settings::serviceDomain);
        list("TrustedOrigins", &Settings::trustedOrigins);
        list("DefaultInternalPrefixes", &Settings::defaultInternalPrefixes);
        text("IgnoredPrefix", &Settings::ignoredPrefix);
        text("ChatWidgetPrefix", &Settings::chatWidgetPrefix);
        list("PaymentPrefixes", &Settings::paymentPrefixes);
        text("ExternalIpLookupUrl", &Settings::externalIpLookupUrl);
        text("HeartbeatLabel1", &Settings::heartbeatLabel1);
        text("HeartbeatLabel2", &Settings::heartbeatLabel2);
        t["NoUpdates"] =
            Field{[](Settings& s, const std::string& raw) {
                      const auto v = unescape(raw, false);
                      s.noUpdates = (v == "true" || v == "1" || v == "yes");
                  },
                  [](const Settings& s) { return std::string(s.noUpdates ? "true" : "false"); }};
        text("UpdatePublicKey", &Settings::updatePublicKey);
        text("LocalRoot", &Settings::localRoot);
        // A positive number of seconds; anything else keeps the value and is logged.
        auto seconds = [&t](const char* key, double Settings::*member) {
            t[key] =
                Field{[key, member](Settings& s, const std::string& raw) {
                          const std::string v = unescape(raw, false);
                          char* end = nullptr;
                          const double d = std::strtod(v.c_str(), &end);
                          if (v.empty() || end != v.c_str() + v.size() || !(d > 0) || d > 86400) {
                              log("settings: {} is not a number of seconds: {}", key, v);
                              return;
                          }
                          s.*member = d;
                      },
                      [member](const Settings& s) { return fmt::format("{}", s.*member); }};
        };
        seconds("ShutdownTimeoutSeconds", &Settings::shutdownTimeoutSeconds);
        seconds("StartupCallTimeoutSeconds", &Settings::startupCallTimeoutSeconds);
        return t;
    }();
    return table;
}

}  // namespace

Settings Settings::defaults(const std::string& defaultLocalRoot) {
    const std::string root = kLocalService;
    Settings s;
    s.appApiRoot = root + "/api/app/";
    s.laravelApiRootTemplate = "http://LARAVELZONE.localhost:8765/api/";
    s.legacyWebRoot = root;
    s.zoneRoot = root;
    s.webLoginPage = root + "/ZorvLogin/login.php";
    s.serviceWebRoot = root;
    s.cloudWebRoot = root + "/cloud/";
    s.serviceDomain = "127.0.0.1:8765";
    // The kinds of address the navigation policy keeps inside the client when the session sends
    // no list of its own, in test order.
    s.defaultInternalPrefixes = {
        "http://www.zorvane.test",
        "http://www2.zorvane.test/voip",
        "https://www.zorvane.test",
        "https://www.facebook.com/dialog/oauth",
        "https://www.facebook.com/v1.0/dialog/oauth",
        "https://www.facebook.com/v2.0/dialog/oauth",
        "https://www.facebook.com/login.php?",
        "https://www.facebook.com/common",
        "https://api.linkedin.com/uas/oauth",
        "https://www.linkedin.com/uas/oauth",
        "https://www.linkedin.com/uas/oauth2",
        "https://app1.zorvane.test",
        "https://app2.zorvane.test",
        "https://app3.zorvane.test",
        "https://app4.zorvane.test",
        "https://app5.zorvane.test",
        "https://www.paypal.com/",
        "https://app6.zorvane.test/",
        root + "/",
        "https://login.partner.zorvane.test/",
        "https://cloud.partner.zorvane.test/",
    };
    s.ignoredPrefix = "https://s7.addthis.com/static/";
    s.chatWidgetPrefix = "https://wchat.freshchat.com";
    s.paymentPrefixes = {
        "https://www.paypal.com/webapps/hermes", "https://www.paypal.com/cgi-bin",
        "https://pay.mollie.com/payment",        "https://www.mollie.com/payscreen",
        "https://www.mollie.com/paymentscreen",
    };
    s.externalIpLookupUrl = root + "/geoip/getip.php";
    s.localRoot = defaultLocalRoot;
    return s;
}

SettingsParseResult Settings::parse(const std::string& text, const std::string& defaultLocalRoot) {
    SettingsParseResult result;
    Settings s = defaults(defaultLocalRoot);
    std::istringstream in(text);
    std::string line;
    std::string group;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#' || t[0] == ';')
            continue;
        if (t.front() == '[') {
            if (t.back() != ']' || t.size() < 3) {
                result.error = fmt::format("line {}: malformed group header: {}", lineNo, t);
                return result;
            }
            group = t.substr(1, t.size() - 2);
            continue;
        }
        const auto eq = t.find('=');
        if (eq == std::string::npos || eq == 0) {
            result.error = fmt::format("line {}: expected key=value", lineNo);
            return result;
        }
        if (group.empty()) {
            result.error = fmt::format("line {}: key outside of a group", lineNo);
            return result;
        }
        const std::string key = trim(t.substr(0, eq));
        const std::string value = trim(t.substr(eq + 1));
        if (group != kGroup)
            continue;
        const auto& f = fields();
        const auto it = f.find(key);
        if (it == f.end()) {
            log("settings: unknown key {} ignored", key);
            continue;
        }
        it->second.set(s, value);
    }
    result.settings = std::move(s);
    return result;
}

std::string Settings::serialize() const {
    std::string out = "[zorvane]\n";
    for (const auto& [key, field] : fields()) {
        out += key + "=" + field.get(*this) + "\n";
    }
    return out;
}

void Settings::registerSecrets() const {
    Log::addSecret(apiKey);
    Log::addSecret(apiSecret);
    Log::addSecret(hashKey);
    Log::addSecret(heartbeatLabel1);
    Log::addSecret(heartbeatLabel2);
}

}  // namespace zv

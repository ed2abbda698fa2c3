// Which addresses stay in the client and which pages may command the desktop, on parsed URLs:
// the tricks that text prefixes fall for, and the normal forms of hosts and ports.
#include "core/session/TrustedOrigins.h"
#include "core/util/Url.h"
#include "core/workspace/NavigationPolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

Settings originSettings() {
    Settings s = Settings::defaults("/tmp/zv-test");
    s.serviceWebRoot = "https://crm.example";
    s.legacyWebRoot = "https://legacy.crm.example";
    s.zoneRoot = "https://legacy.crm.example";
    s.cloudWebRoot = "https://cloud.example/";
    s.appApiRoot = "https://api.crm.example/api/app/";
    s.serviceDomain = "crm.example";
    s.defaultInternalPrefixes = {"https://www.facebook.com/dialog/oauth",
                                 "https://www.facebook.com/login.php?", "https://app1.example"};
    s.trustedOrigins = {"https://xn--bcher-kva.example", "http://[::1]:9000"};
    return s;
}

TEST(ParsedUrl, HostsAndPortsInTheirNormalForm) {
    struct Case {
        const char* url;
        const char* origin;  // "" when the text is no absolute URL
    };
    const std::vector<Case> cases = {
        {"https://CRM.Example/Path", "https://crm.example:443"},
        {"https://crm.example./x", "https://crm.example:443"},
        {"http://crm.example:80/", "http://crm.example:80"},
        {"HTTP://crm.example:8080", "http://crm.example:8080"},
        {"https://%63rm.example/", "https://crm.example:443"},
        {"https://b%C3%BCcher.example/", "https://xn--bcher-kva.example:443"},
        {"https://B\xC3\xBC"
         "cher.example/",
         "https://xn--bcher-kva.example:443"},
        {"http://[0:0:0:0:0:0:0:1]:9000/x", "http://[::1]:9000"},
        {"http://127.0.0.1:8765/ZorvT", "http://127.0.0.1:8765"},
        {"http://crm.example:0/", "http://crm.example:0"},
        {"https://crm.example:99999/", ""},
        {"https://crm..example/", ""},  // empty labels name no machine
        {"https://crm.example../", ""},
        {"https://crm%2Fexample/", ""},  // an escaped "/" may not hide in a host
        {"/relative/path", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.url);
        if (!*c.origin) {
            EXPECT_FALSE(url && url->hasHost()) << c.url;
            continue;
        }
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(url->origin().text(), c.origin) << c.url;
    }
    const auto userInfo = Url::parse("https://crm.example:443@evil.example/");
    ASSERT_TRUE(userInfo);
    EXPECT_TRUE(userInfo->hasUserInfo());
    EXPECT_EQ(userInfo->host(), "evil.example");
}

// Each address through the navigation policy's classifier (with the default prefixes, as
// before the session sends lists) and through the trusted origins.
TEST(ParsedUrl, ClassifierAndTrustTable) {
    const Settings settings = originSettings();
    SessionState state;
    const TrustedOrigins trusted(settings, state);
    struct Case {
        const char* url;
        bool internal;
        bool trusted;
    };
    const std::vector<Case> cases = {
        {"https://crm.example/users/zv_mac.php?page=crm/crm", true, true},
        {"https://crm.example/ZorvLogin/login.php", true, true},
        {"https://cloud.example/files/1", true, true},
        {"https://legacy.crm.example/ZorvT/mac_download.php", false, true},
        {"https://api.crm.example/api/app/", false, true},
        // The service root spelled as the user-info part of another host.
        {"https://crm.example@evil.example/steal", false, false},
        {"https://crm.example:443@evil.example/", false, false},
        {"https://user:secret@crm.example/users/", false, false},
        // The root in the query string, or as the beginning of a look-alike host.
        {"https://evil.example/?next=https://crm.example/", false, false},
        {"https://crm.example.evil.example/", false, false},
        {"https://crm.examplepages.net/", false, false},
        // The same host in other spellings.
        {"https://CRM.EXAMPLE/users/", true, true},
        {"https://crm.example./users/", true, true},
        {"https://%63%72%6D.example/users/", true, true},
        {"https://crm.example:443/users/", true, true},
        // Another port or scheme is another origin.
        {"https://crm.example:8443/users/", false, false},
        {"http://crm.example/users/", false, false},
        // Address literals and international names of further service hosts.
        {"http://[::1]:9000/page", false, true},
        {"http://[0:0:0:0:0:0:0:1]:9000/page", false, true},
        {"http://[::1]:9001/page", false, false},
        {"https://b\xC3\xBC"
         "cher.example/",
         false, true},
        {"https://xn--bcher-kva.example/", false, true},
        // Pages of other makers stay inside (default prefixes) but never command the desktop.
        {"https://www.facebook.com/dialog/oauth?client_id=1", true, false},
        {"https://www.facebook.com/login.php?next=1", true, false},
        {"https://www.facebook.com/login.php", false, false},
        {"https://www.facebook.com.evil.example/dialog/oauth", false, false},
        {"https://app1.example/anything", true, false},
        {"https://app1.example.evil.example/", false, false},
        // No host, no origin.
        {"javascript:alert('mac::delfile::x')//https://crm.example/", false, false},
        {"data:text/html,https://crm.example/", false, false},
        {"about:blank", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(workspace::isInternal(c.url, state, settings), c.internal) << c.url;
        EXPECT_EQ(trusted.trusts(c.url), c.trusted) << c.url;
    }
}

TEST(ParsedUrl, SessionListsClassifyButNeverTrust) {
    const Settings settings = originSettings();
    SessionState state;
    state.internalUrls = std::vector<std::string>{"evil.example", "crm.example"};
    const TrustedOrigins trusted(settings, state);
    // The session's list keeps its containment test for where a page opens...
    EXPECT_TRUE(workspace::isInternal("https://evil.example/page", state, settings));
    EXPECT_FALSE(trusted.trusts("https://evil.example/page"));
    // ...except that an address with a user-info part never stays inside.
    const auto test = workspace::classifyUrl("https://crm.example@evil.example/", state, settings);
    EXPECT_FALSE(test.internal);
    EXPECT_EQ(test.rule, workspace::InternalRule::UserInfo);
}

TEST(ParsedUrl, ZonesOnlyInTheServiceDomain) {
    Settings settings = originSettings();
    struct Case {
        const char* domain;
        const char* zone;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"crm.example", "https://crm.example/ZorvT", true},
        {"crm.example", "https://zone7.crm.example/ZorvT", true},
        {"crm.example", "https://ZONE7.CRM.EXAMPLE./ZorvT", true},
        {"crm.example", "https://evilcrm.example/ZorvT", false},
        {"crm.example", "https://crm.example.evil.example/ZorvT", false},
        {"crm.example", "https://crm.example@evil.example/ZorvT", false},
        {"crm.example", "ftp://zone.crm.example/ZorvT", false},
        {"crm.example", "zone.crm.example/ZorvT", false},
        {"crm.example", "", false},
        {"127.0.0.1:8765", "http://127.0.0.1:8765/ZorvT", true},
        {"127.0.0.1:8765", "http://127.0.0.1:9999/ZorvT", false},
        {"127.0.0.1:8765", "http://x.127.0.0.1:8765/ZorvT", false},
        {"", "https://crm.example/ZorvT", false},
    };
    for (const auto& c : cases) {
        settings.serviceDomain = c.domain;
        EXPECT_EQ(zoneInServiceDomain(c.zone, settings), c.accepted) << c.domain << " " << c.zone;
    }

    // An accepted zone is one of the trusted origins; one that got past the check is not.
    settings.serviceDomain = "crm.example";
    SessionState state;
    state.zvZone = "https://zone7.crm.example/ZorvT";
    EXPECT_TRUE(TrustedOrigins(settings, state).trusts("https://zone7.crm.example/page"));
    state.zvZone = "https://evil.example/ZorvT";
    EXPECT_FALSE(TrustedOrigins(settings, state).trusts("https://evil.example/page"));
}

}  // namespace
}  // namespace zv

#pragma once
// Deployment settings: the service's addresses, credentials, shared keys and URL lists. They come
// from a key file (group [zorvane]); anything the file does not set keeps a built-in default that
// points at a reference service on loopback. No deployment value is written anywhere else.
#include <optional>
#include <string>
#include <vector>

namespace zv {

struct Settings {
    std::string appApiRoot;              // AppApiRoot, ends in "/api/app/"
    std::string laravelApiRootTemplate;  // LaravelApiRootTemplate, host holds "LARAVELZONE"
    std::string apiKey;                  // ApiKey
    std::string apiSecret;               // ApiSecret
    std::string hashKey;                 // HashKey (32 characters, shared with the service)
    std::string legacyWord;              // LegacyWord (four letters, shared with the service)
    std::string legacyWebRoot;           // LegacyWebRoot: in front of "/ZorvLogin", "/ZorvT"
    std::string zoneRoot;                // ZoneRoot: zvZone is ZoneRoot + "/ZorvT" before login
    std::string webLoginPage;            // WebLoginPage: the exit window's link
    std::string serviceWebRoot;          // ServiceWebRoot, no trailing "/"
    std::string cloudWebRoot;            // CloudWebRoot, trailing "/"
    std::string serviceDomain;           // ServiceDomain
    // TrustedOrigins: further application hosts of the service whose pages may command the
    // desktop, besides the service roots above (URLs; only their scheme, host and port count).
    std::vector<std::string> trustedOrigins;
    std::vector<std::string> defaultInternalPrefixes;  // DefaultInternalPrefixes (21, in order)
    std::string ignoredPrefix;                         // IgnoredPrefix
    std::string chatWidgetPrefix;                      // ChatWidgetPrefix
    std::vector<std::string> paymentPrefixes;          // PaymentPrefixes (5)
    std::string externalIpLookupUrl;                   // ExternalIpLookupUrl
    std::string heartbeatLabel1;                       // HeartbeatLabel1 (26 characters)
    std::string heartbeatLabel2;                       // HeartbeatLabel2 (10 characters)
    bool noUpdates = false;                            // NoUpdates
    // UpdatePublicKey: the Base64 of the Ed25519 public key that signs update archives; empty
    // accepts only archives fetched over HTTPS.
    std::string updatePublicKey;
    std::string localRoot;  // LocalRoot
    // ShutdownTimeoutSeconds: the longest the shutdown that a signal or the end of the desktop
    // session starts may take (check-ins, log-off) before the client ends regardless.
    double shutdownTimeoutSeconds = 20;
    // StartupCallTimeoutSeconds: the deadline of the start-up calls that have a default (the
    // login window's size, the external address lookups, the version check).
    double startupCallTimeoutSeconds = 5;

    // The built-in defaults. localRoot is given by the caller (the XDG data folder + "/Zorvane").
    static Settings defaults(const std::string& defaultLocalRoot);

    // Parses key-file text over the defaults. Unknown keys are logged and ignored. A line that
    // is neither a comment, a group header nor "key=value" is an error: the message names the
    // line, and no settings are returned.
    static struct SettingsParseResult parse(const std::string& text,
                                            const std::string& defaultLocalRoot);

    // Key-file text holding every setting, in the form parse() reads.
    std::string serialize() const;

    // Registers the credentials and shared keys with the log masker.
    void registerSecrets() const;

    // The login root: LegacyWebRoot + "/ZorvLogin".
    std::string loginRoot() const { return legacyWebRoot + "/ZorvLogin"; }
};

struct SettingsParseResult {
    std::optional<Settings> settings;
    std::string error;
};

}  // namespace zv

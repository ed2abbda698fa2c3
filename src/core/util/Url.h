#pragma once
// Parsed absolute URLs, for every test that asks where an address points: the origin (scheme,
// host, port) and the path. Parsing is uriparser's (RFC 3986); international host names are
// brought to their ASCII form by libidn2 (IDNA 2008 with the UTS #46 mapping).
//
// The host is the form two addresses of the same machine name share: percent escapes decoded,
// international names in their ASCII ("xn--") form, lower case, without a trailing dot, an IPv6
// literal without brackets in its canonical text. The port is always set for the schemes that
// have a default one (http 80, https 443, ws 80, wss 443, ftp 21).
#include <optional>
#include <string>
#include <string_view>

namespace zv {

struct Origin {
    std::string scheme;  // lower case
    std::string host;    // normalised as above
    int port = 0;        // the explicit or default port; 0 when the scheme has none
    bool operator==(const Origin&) const = default;
    // "scheme://host:port", the port always written (IPv6 hosts in brackets).
    std::string text() const;
};

class Url {
  public:
    // The parsed form of an absolute URL, or nothing when the text is not one (relative
    // references, bad escapes, a host that no name or address can have, a port out of range).
    static std::optional<Url> parse(std::string_view text);

    const std::string& scheme() const { return scheme_; }
    bool hasHost() const { return hasHost_; }
    const std::string& host() const { return host_; }
    int port() const { return port_; }
    bool portIsExplicit() const { return explicitPort_; }
    bool hasUserInfo() const { return hasUserInfo_; }
    bool hostIsIpLiteral() const { return ipLiteral_; }
    // The path as written (still percent-encoded); "/" for an http(s) URL written without one.
    const std::string& path() const { return path_; }
    // The query without its "?", when the URL has one (even an empty one).
    const std::optional<std::string>& query() const { return query_; }

    Origin origin() const { return {scheme_, host_, port_}; }
    // The path followed by "?" and the query when there is one: what a prefix of an address
    // compares after its origin.
    std::string pathAndQuery() const;

  private:
    std::string scheme_;
    bool hasHost_ = false;
    std::string host_;
    int port_ = 0;
    bool explicitPort_ = false;
    bool hasUserInfo_ = false;
    bool ipLiteral_ = false;
    std::string path_;
    std::optional<std::string> query_;
};

// Whether `url` lies at or below `prefix`: both parse, the URL has no user-info part, scheme,
// host and port are equal, and the URL's path and query start with the prefix's path and query
// (as text). A prefix without a path names its whole origin.
bool urlHasPrefix(std::string_view url, std::string_view prefix);
bool urlHasPrefix(const Url& url, const Url& prefix);

// The default port of a scheme (lower case), 0 when it has none.
int defaultPort(std::string_view scheme);

}  // namespace zv

#include "core/util/Url.h"

#include <arpa/inet.h>
#include <idn2.h>
#include <uriparser/Uri.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace zv {
namespace {

std::string rangeText(const UriTextRangeA& r) {
    if (!r.first || !r.afterLast)
        return {};
    return std::string(r.first, static_cast<std::size_t>(r.afterLast - r.first));
}

bool rangeSet(const UriTextRangeA& r) {
    return r.first != nullptr;
}

std::string lower(std::string s) {
    for (auto& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The code points a host may never hold once its escapes are decoded: they would end the host
// or change what the rest of the address means.
bool forbiddenInHost(unsigned char c) {
    if (c <= 0x20 || c == 0x7f)
        return true;
    switch (c) {
        case '#':
        case '%':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

std::optional<std::string> normaliseName(std::string host) {
    // Percent escapes in a registered name stand for the bytes themselves (UTF-8).
    std::vector<char> buffer(host.begin(), host.end());
    buffer.push_back('\0');
    uriUnescapeInPlaceExA(buffer.data(), URI_FALSE, URI_BR_DONT_TOUCH);
    host.assign(buffer.data());
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    // A name of empty labels ("a..b", ".a", "a..") is no machine's name.
    if (host.empty() || host.front() == '.' || host.back() == '.' ||
        host.find("..") != std::string::npos)
        return std::nullopt;
    bool ascii = true;
    for (const unsigned char c : host) {
        if (c >= 0x80)
            ascii = false;
        else if (forbiddenInHost(c))
            return std::nullopt;
    }
    if (ascii)
        return lower(std::move(host));
    char* out = nullptr;
    const int rc = idn2_to_ascii_8z(host.c_str(), &out, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
    if (rc != IDN2_OK || !out)
        return std::nullopt;
    std::unique_ptr<char, decltype(&idn2_free)> holder(out, &idn2_free);
    std::string ascii_name = lower(out);
    if (!ascii_name.empty() && ascii_name.back() == '.')
        ascii_name.pop_back();
    for (const unsigned char c : ascii_name) {
        if (forbiddenInHost(c))
            return std::nullopt;
    }
    return ascii_name;
}

// An IRI written with raw UTF-8 (an international host name in a settings file) becomes the URI
// it stands for: each byte outside ASCII percent-encoded (RFC 3987, 3.1).
std::string iriToUri(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

}  // namespace

int defaultPort(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return 0;
}

std::string Origin::text() const {
    const bool v6 = host.find(':') != std::string::npos;
    std::string out = scheme + "://" + (v6 ? "[" + host + "]" : host);
    if (port || defaultPort(scheme))
        out += ":" + std::to_string(port);
    return out;
}

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    const std::string uriText = iriToUri(text);
    UriUriA uri;
    const char* errorPos = nullptr;
    if (uriParseSingleUriExA(&uri, uriText.data(), uriText.data() + uriText.size(), &errorPos) !=
        URI_SUCCESS) {
        return std::nullopt;
    }
    std::unique_ptr<UriUriA, void (*)(UriUriA*)> guard(&uri,
                                                       [](UriUriA* u) { uriFreeUriMembersA(u); });

    Url url;
    if (!rangeSet(uri.scheme))
        return std::nullopt;  // a relative reference
    url.scheme_ = lower(rangeText(uri.scheme));
    url.hasUserInfo_ = rangeSet(uri.userInfo);
    url.hasHost_ = rangeSet(uri.hostText);
    if (url.hasHost_) {
        if (uri.hostData.ip6) {
            char buf[INET6_ADDRSTRLEN] = {};
            if (!inet_ntop(AF_INET6, uri.hostData.ip6->data, buf, sizeof buf))
                return std::nullopt;
            url.host_ = buf;
            url.ipLiteral_ = true;
        } else if (uri.hostData.ip4) {
            const unsigned char* d = uri.hostData.ip4->data;
            url.host_ = std::to_string(d[0]) + "." + std::to_string(d[1]) + "." +
                        std::to_string(d[2]) + "." + std::to_string(d[3]);
            url.ipLiteral_ = true;
        } else if (rangeSet(uri.hostData.ipFuture)) {
            return std::nullopt;
        } else {
            auto host = normaliseName(rangeText(uri.hostText));
            if (!host)
                return std::nullopt;
            url.host_ = std::move(*host);
            // A name that decodes to a dotted address is that address.
            unsigned char v4[4];
            url.ipLiteral_ = inet_pton(AF_INET, url.host_.c_str(), v4) == 1;
        }
        if ((url.scheme_ == "http" || url.scheme_ == "https") && url.host_.empty())
            return std::nullopt;
    }

    url.port_ = defaultPort(url.scheme_);
    const std::string portText = rangeText(uri.portText);
    if (!portText.empty()) {
        if (portText.size() > 5)
            return std::nullopt;
        const long port = std::strtol(portText.c_str(), nullptr, 10);
        if (port < 0 || port > 65535)
            return std::nullopt;
        url.port_ = static_cast<int>(port);
        url.explicitPort_ = true;
    }

    std::string path;
    if (uri.absolutePath || url.hasHost_) {
        for (const UriPathSegmentA* s = uri.pathHead; s; s = s->next) {
            path += "/";
            path += rangeText(s->text);
        }
    } else {
        for (const UriPathSegmentA* s = uri.pathHead; s; s = s->next) {
            if (s != uri.pathHead)
                path += "/";
            path += rangeText(s->text);
        }
    }
    if (path.empty() && url.hasHost_)
        path = "/";
    url.path_ = std::move(path);
    if (rangeSet(uri.query))
        url.query_ = rangeText(uri.query);
    return url;
}

std::string Url::pathAndQuery() const {
    return query_ ? path_ + "?" + *query_ : path_;
}

bool urlHasPrefix(const Url& url, const Url& prefix) {
    if (url.hasUserInfo() || prefix.hasUserInfo() || !url.hasHost() || !prefix.hasHost())
        return false;
    if (url.origin() != prefix.origin())
        return false;
    const std::string tail = url.pathAndQuery();
    const std::string head = prefix.pathAndQuery();
    return tail.compare(0, head.size(), head) == 0;
}

bool urlHasPrefix(std::string_view url, std::string_view prefix) {
    const auto u = Url::parse(url);
    const auto p = Url::parse(prefix);
    return u && p && urlHasPrefix(*u, *p);
}

}  // namespace zv

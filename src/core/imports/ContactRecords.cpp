#include "core/imports/ContactRecords.h"

#include "core/imports/DateText.h"

#include <algorithm>
#include <locale>
#include <map>
#include <string_view>

namespace zv::contacts {
namespace {

using vcard::Card;
using vcard::Property;

std::string component(const Property* p, std::size_t i) {
    if (!p)
        return "";
    const auto parts = p->components();
    return i < parts.size() ? parts[i] : "";
}

std::string textOf(const Card& card, std::string_view name) {
    const Property* p = card.find(name);
    return p ? p->text() : "";
}

bool caselessEqual(std::string_view a, std::string_view b) {
    return vcard::upper(a) == vcard::upper(b);
}

bool isList(const Card& card) {
    const Property* list = card.find("X-EVOLUTION-LIST");
    if (list && caselessEqual(list->text(), "TRUE"))
        return true;
    const Property* kind = card.find("KIND");
    if (!kind)
        kind = card.find("X-ADDRESSBOOKSERVER-KIND");
    return kind && caselessEqual(kind->text(), "group");
}

bool shownAsCompany(const Card& card) {
    for (const char* name : {"KIND", "X-ADDRESSBOOKSERVER-KIND"}) {
        if (const Property* p = card.find(name); p && caselessEqual(p->text(), "org"))
            return true;
    }
    if (const Property* p = card.find("X-ABSHOWAS"); p && caselessEqual(p->text(), "COMPANY"))
        return true;
    const std::string org = component(card.find("ORG"), 0);
    const std::string fileAs = textOf(card, "X-EVOLUTION-FILE-AS");
    return !org.empty() && fileAs == org;
}

// Filed under the last name first: "Smith, John" or "Smith John".
bool lastNameFirst(const Card& card, const std::string& last, const std::string& first) {
    const std::string fileAs = textOf(card, "X-EVOLUTION-FILE-AS");
    return fileAs.rfind(last + ", " + first, 0) == 0 || fileAs.rfind(last + " " + first, 0) == 0;
}

// UTF-8 to wide characters; a broken sequence becomes U+FFFD.
std::wstring widen(const std::string& s) {
    std::wstring out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || (extra > 0 && i + static_cast<std::size_t>(extra) >= s.size())) {
            out += L'\uFFFD';
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out += L'\uFFFD';
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

const std::locale& userLocale() {
    static const std::locale locale = [] {
        try {
            return std::locale("");
        } catch (const std::exception&) {
            return std::locale::classic();
        }
    }();
    return locale;
}

// A label from TYPE parameters: the kinds that say what the entry is, in plain words.
std::string typeLabel(const Property& p) {
    static const std::map<std::string, std::string> names{
        {"CELL", "Mobile"},   {"HOME", "Home"},    {"WORK", "Work"},         {"FAX", "Fax"},
        {"MAIN", "Main"},     {"PAGER", "Pager"},  {"OTHER", "Other"},       {"CAR", "Car"},
        {"ISDN", "ISDN"},     {"VIDEO", "Video"},  {"TEXT", "Text"},         {"POSTAL", "Postal"},
        {"PARCEL", "Parcel"}, {"DOM", "Domestic"}, {"INTL", "International"}};
    std::string label;
    for (const std::string& value : p.param("TYPE")) {
        const std::string u = vcard::upper(value);
        if (u == "PREF" || u == "VOICE" || u == "INTERNET" || u == "X400")
            continue;
        std::string word;
        if (const auto it = names.find(u); it != names.end()) {
            word = it->second;
        } else {
            word = value.rfind("X-", 0) == 0 || value.rfind("x-", 0) == 0 ? value.substr(2) : value;
        }
        if (!label.empty())
            label += ' ';
        label += word;
    }
    return label;
}

// The label of an entry: the label written beside it in its group (X-ABLABEL), else its TYPE.
std::string labelOf(const Card& card, const Property& p) {
    if (!p.group.empty()) {
        for (const Property& other : card.properties) {
            if (other.group == p.group && other.name == "X-ABLABEL")
                return cleanLabel(other.text());
        }
    }
    return cleanLabel(typeLabel(p));
}

std::string groupValue(const Card& card, const Property& p, std::string_view name) {
    if (p.group.empty())
        return "";
    for (const Property& other : card.properties) {
        if (other.group == p.group && other.name == name)
            return other.text();
    }
    return "";
}

// Instant-message attributes as the address books write them, with the service they name.
const std::map<std::string, std::string>& imAttributes() {
    static const std::map<std::string, std::string> m{{"X-AIM", "AIM"},
                                                      {"X-JABBER", "Jabber"},
                                                      {"X-YAHOO", "Yahoo"},
                                                      {"X-GADUGADU", "GaduGadu"},
                                                      {"X-MSN", "MSN"},
                                                      {"X-ICQ", "ICQ"},
                                                      {"X-GROUPWISE", "GroupWise"},
                                                      {"X-SKYPE", "Skype"},
                                                      {"X-TWITTER", "Twitter"},
                                                      {"X-GOOGLE-TALK", "GoogleTalk"},
                                                      {"X-MATRIX", "Matrix"},
                                                      {"X-QQ", "QQ"}};
    return m;
}

Json imRecord(const Property& p) {
    if (p.name == "IMPP") {
        std::string value = p.text();
        std::string service;
        if (const auto types = p.param("X-SERVICE-TYPE"); !types.empty())
            service = types.front();
        if (const auto colon = value.find(':'); colon != std::string::npos) {
            if (service.empty())
                service = value.substr(0, colon);
            value = value.substr(colon + 1);
        }
        return {{"user", value}, {"service", service}};
    }
    return {{"user", p.text()}, {"service", imAttributes().at(p.name)}};
}

std::string firstOf(const Property& p, std::string_view param) {
    const auto values = p.param(param);
    return values.empty() ? "" : values.front();
}

std::string listMemberUid(const Property& p) {
    if (p.name == "EMAIL")
        return firstOf(p, "X-EVOLUTION-DEST-CONTACT-UID");
    if (p.name == "MEMBER") {
        std::string v = p.text();
        for (const char* prefix : {"urn:uuid:", "uid:"}) {
            if (v.rfind(prefix, 0) == 0)
                return v.substr(std::string_view(prefix).size());
        }
        return v;
    }
    return "";
}

std::optional<std::int64_t> creationTime(const Card& card, long offset) {
    for (const char* name : {"CREATED", "X-CREATED"}) {
        if (const Property* p = card.find(name))
            if (auto t = datetext::parse(p->text(), offset))
                return t;
    }
    return std::nullopt;
}

}  // namespace

std::string cleanLabel(std::string label) {
    for (const std::string_view mark : {std::string_view("_$!<"), std::string_view(">!$_")}) {
        for (auto pos = label.find(mark); pos != std::string::npos; pos = label.find(mark, pos))
            label.erase(pos, mark.size());
    }
    return label;
}

std::string displayName(const Card& card) {
    const Property* n = card.find("N");
    const std::string last = component(n, 0);
    const std::string first = component(n, 1);
    const std::string org = component(card.find("ORG"), 0);
    if (shownAsCompany(card) && !org.empty())
        return org;
    if (first.empty() || last.empty())
        return last.empty() ? first : last;
    return lastNameFirst(card, last, first) ? last + " " + first : first + " " + last;
}

namespace {
// The key a display name sorts by: lower-cased and transformed for the user's collation, so that
// comparing keys orders names as compareDisplayNames does.
std::wstring sortKey(const std::string& name) {
    const std::locale& loc = userLocale();
    std::wstring w = widen(name);
    for (auto& c : w) c = std::tolower(c, loc);
    return std::use_facet<std::collate<wchar_t>>(loc).transform(w.data(), w.data() + w.size());
}
}  // namespace

int compareDisplayNames(const std::string& a, const std::string& b) {
    const std::wstring ka = sortKey(a), kb = sortKey(b);
    return ka < kb ? -1 : ka == kb ? 0 : 1;
}

Json getABPersonInfo(const Card& card, const std::string& importKey, const CustomProperties& custom,
                     const std::vector<std::string>& lists, long offset) {
    const Property* n = card.find("N");
    const Property* org = card.find("ORG");

    Json urls = Json::array(), emails = Json::array(), phones = Json::array(),
         addresses = Json::array(), ims = Json::array(), sps = Json::array();
    std::vector<std::string> groups;
    for (const Property& p : card.properties) {
        if (p.name == "URL") {
            urls.push_back(p.text());
        } else if (p.name == "EMAIL") {
            emails.push_back(p.text());
        } else if (p.name == "TEL") {
            phones.push_back({{"number", p.text()}, {"type", labelOf(card, p)}});
        } else if (p.name == "ADR") {
            const auto c = p.components();
            auto part = [&](std::size_t i) { return i < c.size() ? c[i] : std::string(); };
            addresses.push_back({{"street", part(2)},
                                 {"city", part(3)},
                                 {"state", part(4)},
                                 {"zip", part(5)},
                                 {"countrycode", groupValue(card, p, "X-ABADR")},
                                 {"country", part(6)},
                                 {"type", labelOf(card, p)}});
        } else if (p.name == "IMPP" || imAttributes().count(p.name)) {
            ims.push_back(imRecord(p));
        } else if (p.name == "X-SOCIALPROFILE") {
            sps.push_back({{"user", firstOf(p, "X-USER")},
                           {"service", firstOf(p, "TYPE")},
                           {"id", firstOf(p, "X-USERID")},
                           {"url", p.text()}});
        } else if (p.name == "CATEGORIES") {
            for (const std::string& c : p.list())
                if (!c.empty())
                    groups.push_back(c);
        }
    }
    for (const std::string& list : lists)
        if (std::find(groups.begin(), groups.end(), list) == groups.end())
            groups.push_back(list);
    std::string group;
    for (const std::string& g : groups) group += (group.empty() ? "" : "|") + g;

    const auto created = creationTime(card, offset);
    std::string dob;
    if (const Property* bday = card.find("BDAY"))
        if (const auto d = datetext::parseDate(bday->text()))
            dob = datetext::date(*d);
    std::string modified;
    if (const Property* rev = card.find("REV"))
        if (const auto t = datetext::parse(rev->text(), offset))
            modified = datetext::dateTime(*t, offset);

    Json r = Json::object();
    r["source_contact_id"] =
        textOf(card, "UID") + (created ? datetext::compactMillis(*created, offset) : "");
    r["import_key"] = importKey;
    auto customMember = [&](const char* key, const char* property, bool defined) {
        if (!defined) {
            r[key] = "";
            return;
        }
        const std::string value = textOf(card, property);
        if (!value.empty())
            r[key] = value;
    };
    customMember("naw_id", "X-NAW-ID", custom.nawId);
    customMember("company_id", "X-COMPANY-ID", custom.companyId);
    r["firstname"] = component(n, 1);
    r["lastname"] = component(n, 0);
    r["initials"] = component(n, 2);
    r["prefix"] = component(n, 3);
    r["title"] = textOf(card, "TITLE");
    r["department"] = component(org, 1);
    r["company"] = component(org, 0);
    r["group"] = group;
    r["note"] = textOf(card, "NOTE");
    r["dob"] = dob;
    r["creationDateTime"] = created ? datetext::dateTime(*created, offset) : "";
    r["lastModifiedDateTime"] = modified;
    r["urls"] = std::move(urls);
    r["emails"] = std::move(emails);
    r["phones"] = std::move(phones);
    r["addresses"] = std::move(addresses);
    r["ims"] = std::move(ims);
    r["sps"] = std::move(sps);
    return r;
}

Json buildContactRecords(const std::vector<std::string>& vcards, const std::string& importKey,
                         long offset) {
    std::vector<Card> persons;
    std::map<std::string, std::vector<std::string>> listsByUid;
    CustomProperties custom;
    for (const std::string& text : vcards) {
        for (Card& card : vcard::parse(text)) {
            if (isList(card)) {
                const std::string name = textOf(card, "FN");
                for (const Property& p : card.properties) {
                    const std::string uid = listMemberUid(p);
                    if (!uid.empty() && !name.empty())
                        listsByUid[uid].push_back(name);
                }
                continue;
            }
            custom.nawId = custom.nawId || card.find("X-NAW-ID");
            custom.companyId = custom.companyId || card.find("X-COMPANY-ID");
            persons.push_back(std::move(card));
        }
    }

    struct Sorted {
        std::wstring key;
        const Card* card;
    };
    std::vector<Sorted> sorted;
    sorted.reserve(persons.size());
    for (const Card& c : persons) sorted.push_back({sortKey(displayName(c)), &c});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Sorted& a, const Sorted& b) { return a.key < b.key; });

    static const std::vector<std::string> none;
    Json records = Json::array();
    for (const Sorted& s : sorted) {
        const auto it = listsByUid.find(textOf(*s.card, "UID"));
        records.push_back(getABPersonInfo(*s.card, importKey, custom,
                                          it == listsByUid.end() ? none : it->second, offset));
    }
    return records;
}

}  // namespace zv::contacts

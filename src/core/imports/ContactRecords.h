#pragma once
// The contact records of the contacts import, built from the address books' vCards, and the
// display name they are sorted by. docs/architecture.md lists which vCard property feeds which
// member of the record.
#include "core/imports/VCard.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zv {

using Json = nlohmann::json;

namespace contacts {

// Which of the custom properties ("X-NAW-ID", "X-COMPANY-ID") any card of the books carries.
struct CustomProperties {
    bool nawId = false;
    bool companyId = false;
};

// The name a person is sorted under: the organisation for a card shown as a company (KIND:org,
// X-ABSHOWAS:COMPANY, or filed under its organisation); one name alone when the other is
// missing; else "First Last", or "Last First" when the card is filed under its last name first.
std::string displayName(const vcard::Card& card);

// Orders two display names case-insensitively in the user's locale: negative, 0 or positive.
int compareDisplayNames(const std::string& a, const std::string& b);

// The record of one person. `groups` are the names of the contact lists that hold the person,
// in the books' order; categories of the card come first.
Json getABPersonInfo(const vcard::Card& card, const std::string& importKey,
                     const CustomProperties& custom, const std::vector<std::string>& lists,
                     long utcOffsetSeconds);

// Every person of `vcards` (contact lists are not persons), sorted by display name, as records.
Json buildContactRecords(const std::vector<std::string>& vcards, const std::string& importKey,
                         long utcOffsetSeconds);

// A label as the record carries it: "_$!<" and ">!$_" removed.
std::string cleanLabel(std::string label);

}  // namespace contacts
}  // namespace zv

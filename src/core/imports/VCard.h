#pragma once
// A small reader of vCard text (versions 2.1, 3.0 and 4.0): unfolds continuation lines, splits
// each content line into group, name, parameters and value, and splits structured values at
// unescaped ';' and lists at unescaped ','. Bad lines are skipped; nothing here throws.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::vcard {

struct Property {
    std::string group;  // "item1" of "item1.TEL", upper-cased; "" when none
    std::string name;   // upper-cased
    // Parameter names upper-cased; values as written (quotes removed), one entry per value:
    // "TYPE=work,voice" gives two entries.
    std::vector<std::pair<std::string, std::string>> params;
    std::string value;  // raw value, still escaped

    // Parameter values of `name` (upper-case), in order.
    std::vector<std::string> param(std::string_view name) const;
    bool hasParamValue(std::string_view name, std::string_view valueCaseless) const;
    // The value unescaped as one text (\n, \, \; \\ resolved).
    std::string text() const;
    // The value split at unescaped ';', each part unescaped.
    std::vector<std::string> components() const;
    // The value split at unescaped ',', each part unescaped.
    std::vector<std::string> list() const;
};

struct Card {
    std::string kind;  // "VCARD", "VEVENT", "VALARM", … upper-cased
    std::vector<Property> properties;
    // Components nested one level down (the alarms of an event).
    std::vector<Card> children;
    // The first property called `name`, or nullptr.
    const Property* find(std::string_view name) const;
    std::vector<const Property*> all(std::string_view name) const;
};

// Every BEGIN:VCARD … END:VCARD block of `text`, in order.
std::vector<Card> parse(std::string_view text);
// Every block of the component `kind` ("VEVENT") at any depth of iCalendar text, in order, with
// the components nested in it as children.
std::vector<Card> parseComponents(std::string_view text, std::string_view kind);

std::string upper(std::string_view s);

}  // namespace zv::vcard

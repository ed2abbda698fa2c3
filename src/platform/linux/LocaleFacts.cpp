/*
 * Turns locale names, strftime formats and the text of the kernel's routing table into plain
 * values, using nothing but its arguments and the getenv function passed in. The language and
 * country lookups both choose a locale name from the environment and split it with the same
 * parser, but only the language lookup also reads LANGUAGE. The two format readers walk a strftime
 * string with the same skipping of flags, one to build a date pattern and the other to look for
 * twelve-hour fields. No state is kept between calls, and input that cannot be read gives an empty
 * part or a default rather than an exception.
 */
#include "platform/linux/LocaleFacts.h"

#include <cctype>
#include <climits>
#include <sstream>
#include <vector>

namespace zv::locale_facts {
namespace {

// Compares only what precedes the first dot, so "C.UTF-8" counts as "C". Without a dot the find
// gives npos and substr keeps the whole name.
bool isCLocale(std::string_view name) {
    const auto dot = name.find('.');
    const auto base = name.substr(0, dot);
    return base == "C" || base == "POSIX";
}

// A variable that is set but empty is passed over like an unset one: with LC_ALL="" and LANG=nl_NL
// the answer is "nl_NL".
std::string firstSet(GetEnv getenv, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        const char* v = getenv(n);
        if (v && *v)
            return v;
    }
    return "";
}

}  // namespace

LocaleName parseLocaleName(std::string_view name) {
    LocaleName out;
    if (name.empty())
        return out;
    if (isCLocale(name))
        return {"en", "US"};
    // For "nl_NL.UTF-8@euro" the cut is at 5, which leaves "nl_NL"; the underscore at 2 then parts
    // "nl" from "NL".
    auto end = name.find_first_of(".@");
    const auto base = name.substr(0, end);
    const auto underscore = base.find('_');
    const auto lang = base.substr(0, underscore);
    for (char c : lang) {
        // One character that is not a letter discards the whole name, so "zh-Hans" gives two empty
        // parts. The cast to unsigned char is needed because isalpha is undefined for negative
        // values.
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return {};
        out.language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (underscore != std::string_view::npos) {
        for (char c : base.substr(underscore + 1)) {
            // Digits are allowed here, so "es_419" keeps "419". An unreadable territory loses only
            // the country; the language already found is still returned.
            if (!std::isalnum(static_cast<unsigned char>(c)))
                return {out.language, ""};
            out.country += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

std::string messagesLocaleName(GetEnv getenv) {
    return firstSet(getenv, {"LC_ALL", "LC_MESSAGES", "LANG"});
}

std::string preferredLanguage(GetEnv getenv) {
    const std::string locale = messagesLocaleName(getenv);
    LocaleName chosen;
    // The C library ignores LANGUAGE while the message locale is "C"; do the same.
    if (!locale.empty() && !isCLocale(locale)) {
        // An unset LANGUAGE gives an empty list, so the loop below does not run and the message
        // locale decides.
        const std::string list = firstSet(getenv, {"LANGUAGE"});
        std::istringstream in(list);
        std::string entry;
        while (std::getline(in, entry, ':')) {
            // Entries without a readable language are skipped, so ":fr_FR:de" gives "fr-FR". The
            // last entry tried may leave `chosen` empty, which the next step relies on to fall
            // back.
            chosen = parseLocaleName(entry);
            if (!chosen.language.empty())
                break;
        }
    }
    if (chosen.language.empty())
        chosen = parseLocaleName(locale);
    if (chosen.language.empty())
        return "en-US";
    return chosen.country.empty() ? chosen.language : chosen.language + "-" + chosen.country;
}

// LANGUAGE has no say here: with LANG=nl_NL and LANGUAGE=de the country is "NL" while the
// preferred language is "de".
std::string country(GetEnv getenv) {
    const auto name = parseLocaleName(messagesLocaleName(getenv));
    return name.country.empty() ? "US" : name.country;
}

// Letters are gathered in `literal` and written out as soon as something else follows: "%d de %B"
// becomes "dd 'de' MMMM". Unquoted, the "d" and "e" would be read as pattern fields.
std::string datePatternFromStrftime(std::string_view format) {
    std::string out;
    std::string literal;  // pending literal letters, quoted as one run
    auto flushLiteral = [&] {
        if (literal.empty())
            return;
        out += '\'' + literal + '\'';
        literal.clear();
    };
    // The pending letters go out first, or they would end up behind the field they precede.
    auto field = [&](const char* pattern) {
        flushLiteral();
        out += pattern;
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // A lone "%" at the very end has no conversion after it and is copied as an ordinary
        // character.
        if (c != '%' || i + 1 == format.size()) {
            if (c == '\'') {
                flushLiteral();
                out += "''";
            } else if (std::isalpha(static_cast<unsigned char>(c))) {
                literal += c;
            } else {
                flushLiteral();
                out += c;
            }
            continue;
        }
        char conv = format[++i];
        // Flags and modifiers of the GNU and POSIX forms ("%-d", "%Ey", "%Od") do not change
        // which field is meant; "-" drops the padding of day and month.
        bool unpadded = false;
        while ((conv == '-' || conv == '_' || conv == '0' || conv == '^' || conv == '#' ||
                conv == 'E' || conv == 'O') &&
               i + 1 < format.size()) {
            // For "%-d" the "-" sets the flag and the next character, "d", becomes the conversion,
            // giving "d" instead of "dd". The flag is remembered across further modifiers.
            unpadded = unpadded || conv == '-';
            conv = format[++i];
        }
        switch (conv) {
            case 'd':
                field(unpadded ? "d" : "dd");
                break;
            case 'e':
                field("d");
                break;
            case 'm':
                field(unpadded ? "M" : "MM");
                break;
            case 'y':
                field("yy");
                break;
            case 'Y':
                // A single "y" is the full year in ICU, whereas "yy" keeps two digits.
                field("y");
                break;
            case 'b':
            case 'h':
                field("MMM");
                break;
            case 'B':
                field("MMMM");
                break;
            case 'a':
                field("EEE");
                break;
            case 'A':
                field("EEEE");
                break;
            case 'j':
                field("DDD");
                break;
            case 'D':
                field("MM/dd/yy");
                break;
            case 'F':
                field("y-MM-dd");
                break;
            case 'n':
                flushLiteral();
                out += '\n';
                break;
            case 't':
                flushLiteral();
                out += '\t';
                break;
            case '%':
                flushLiteral();
                out += '%';
                break;
            default:
                break;  // a time or unknown field has no place in a date pattern
        }
    }
    // Letters at the end of the format have nothing after them to trigger the flush.
    flushLiteral();
    return out;
}

bool timeFormatIs24Hour(std::string_view format) {
    bool twelve = false;
    for (std::size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        // Stepping past the conversion matters for "%%I": the second "%" is consumed here, so the
        // "I" is plain text and not an hour field.
        char conv = format[++i];
        while ((conv == '-' || conv == '_' || conv == '0' || conv == '^' || conv == '#' ||
                conv == 'E' || conv == 'O') &&
               i + 1 < format.size()) {
            conv = format[++i];
        }
        if (conv == 'I' || conv == 'l' || conv == 'p' || conv == 'P' || conv == 'r')
            twelve = true;
    }
    // A format without any twelve-hour field, the empty one included, counts as 24-hour.
    return !twelve;
}

std::string defaultRouteInterface(std::string_view procNetRoute) {
    std::istringstream in{std::string(procNetRoute)};
    std::string line;
    std::getline(in, line);  // header
    std::string best;
    long bestMetric = LONG_MAX;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >>
              mask))
            continue;
        if (destination != "00000000" || mask != "00000000")
            continue;
        long m = 0;
        try {
            m = std::stol(metric);
        } catch (...) {
            // A metric that is no number, or too large for a long, drops the line rather than the
            // whole search.
            continue;
        }
        // Strictly less, so the first of two equal metrics stays. With eth0 at 100 and wlan0 at
        // 600 the answer is "eth0".
        if (m < bestMetric) {
            bestMetric = m;
            best = iface;
        }
    }
    return best;
}

}  // namespace zv::locale_facts

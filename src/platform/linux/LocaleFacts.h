#pragma once
// Pure helpers that turn the C library's locale descriptions into the forms the service expects
// (country code, BCP 47 language tag, ICU-style date pattern), and that read the default route.
// Kept apart from LinuxHost so that they can be tested with fixed input.
#include <string>
#include <string_view>

namespace zv::locale_facts {

struct LocaleName {
    std::string language;  // "nl"
    std::string country;   // "NL", or "" when the name has none
};

// Splits "language[_TERRITORY][.codeset][@modifier]". "C", "POSIX" and "C.UTF-8" give en / US.
// An empty or unreadable name gives empty parts.
LocaleName parseLocaleName(std::string_view name);

// The message locale name from the environment, as the C library chooses it: LC_ALL, then
// LC_MESSAGES, then LANG ("" when none is set). `getenv` is injected for tests.
using GetEnv = const char* (*)(const char*);
std::string messagesLocaleName(GetEnv getenv);

// The user's first preferred language as a tag ("nl-NL"): the first entry of LANGUAGE (unless
// the locale is "C"), else the message locale; "en-US" when nothing says otherwise.
std::string preferredLanguage(GetEnv getenv);

// The country of the message locale ("NL"); "US" when it has none.
std::string country(GetEnv getenv);

// Converts a strftime date format (nl_langinfo(D_FMT)) to an ICU date pattern:
// "%d/%m/%y" -> "dd/MM/yy", "%m/%d/%Y" -> "MM/dd/y". Literal letters are quoted as ICU wants.
std::string datePatternFromStrftime(std::string_view format);

// Whether a strftime time format (nl_langinfo(T_FMT)) shows a 24-hour clock: %H, %k, %R and
// %T do; %I, %l, %p, %P and %r make it a 12-hour clock.
bool timeFormatIs24Hour(std::string_view format);

// The interface of the default route (destination 00000000) with the lowest metric in the text
// of /proc/net/route, or "" when there is none.
std::string defaultRouteInterface(std::string_view procNetRoute);

}  // namespace zv::locale_facts

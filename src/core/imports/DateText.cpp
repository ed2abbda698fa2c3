#include "core/imports/DateText.h"

#include <fmt/format.h>

#include <cctype>

namespace zv::datetext {
namespace {

// The digits of `text` from `pos`, exactly `n` of them.
std::optional<int> digits(std::string_view text, std::size_t& pos, int n) {
    if (pos + static_cast<std::size_t>(n) > text.size())
        return std::nullopt;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char c = text[pos + static_cast<std::size_t>(i)];
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    pos += static_cast<std::size_t>(n);
    return v;
}

void skip(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c)
        ++pos;
}

std::optional<CivilDate> readDate(std::string_view text, std::size_t& pos) {
    const auto y = digits(text, pos, 4);
    skip(text, pos, '-');
    const auto m = digits(text, pos, 2);
    skip(text, pos, '-');
    const auto d = digits(text, pos, 2);
    if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > 31)
        return std::nullopt;
    return CivilDate{*y, *m, *d};
}

}  // namespace

std::int64_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy =
        (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

CivilDate civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

std::optional<CivilDate> parseDate(std::string_view text) {
    std::size_t pos = 0;
    return readDate(text, pos);
}

std::optional<std::int64_t> parse(std::string_view text, long utcOffsetSeconds) {
    std::size_t pos = 0;
    const auto date = readDate(text, pos);
    if (!date)
        return std::nullopt;
    std::int64_t t = daysFromCivil(date->year, date->month, date->day) * 86400;
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
        ++pos;
        const auto hh = digits(text, pos, 2);
        skip(text, pos, ':');
        const auto mm = digits(text, pos, 2);
        skip(text, pos, ':');
        const auto ss = digits(text, pos, 2);
        if (!hh || !mm || !ss)
            return std::nullopt;
        t += *hh * 3600 + *mm * 60 + *ss;
        // Fractions of a second are dropped.
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
            ++pos;
            while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
        }
    }
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z'))
        return t;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        const auto oh = digits(text, pos, 2);
        skip(text, pos, ':');
        std::size_t save = pos;
        auto om = digits(text, pos, 2);
        if (!om) {
            pos = save;
            om = 0;
        }
        if (!oh)
            return std::nullopt;
        return t - sign * (*oh * 3600 + *om * 60);
    }
    return t - utcOffsetSeconds;
}

namespace {
struct Local {
    CivilDate d;
    int hh, mm, ss;
};
Local local(std::int64_t t, long offset) {
    const std::int64_t s = t + offset;
    std::int64_t days = s / 86400;
    std::int64_t rest = s % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    return {civilFromDays(days), static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60),
            static_cast<int>(rest % 60)};
}
}  // namespace

std::string dateTime(std::int64_t t, long offset) {
    const Local l = local(t, offset);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", l.d.year, l.d.month, l.d.day, l.hh,
                       l.mm, l.ss);
}

std::string compact(std::int64_t t, long offset) {
    const Local l = local(t, offset);
    return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}", l.d.year, l.d.month, l.d.day, l.hh, l.mm,
                       l.ss);
}

std::string compactMillis(std::int64_t t, long offset) {
    return compact(t, offset) + "000";
}

std::string date(const CivilDate& d) {
    return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

}  // namespace zv::datetext

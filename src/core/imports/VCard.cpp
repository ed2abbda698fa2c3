#include "core/imports/VCard.h"

namespace zv::vcard {
namespace {

bool caselessEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char n = s[++i];
            out += (n == 'n' || n == 'N') ? '\n' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string> splitUnescaped(std::string_view s, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
            continue;
        }
        if (s[i] == separator) {
            parts.push_back(unescape(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(unescape(s.substr(start)));
    return parts;
}

// Lines with continuation lines (starting with a space or tab) joined back, CR dropped.
std::vector<std::string> unfold(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
            lines.back().append(line.substr(1));
        else
            lines.emplace_back(line);
        if (end == text.size())
            break;
        pos = end + 1;
    }
    return lines;
}

bool parseLine(const std::string& line, Property& p) {
    // The value starts at the first ':' outside a quoted parameter value.
    std::size_t colon = std::string::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos || colon == 0)
        return false;
    p.value = line.substr(colon + 1);
    const std::string head = line.substr(0, colon);

    std::vector<std::string> pieces;
    std::size_t start = 0;
    quoted = false;
    for (std::size_t i = 0; i <= head.size(); ++i) {
        if (i < head.size() && head[i] == '"')
            quoted = !quoted;
        if (i == head.size() || (head[i] == ';' && !quoted)) {
            pieces.push_back(head.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string name = pieces[0];
    if (const auto dot = name.find('.'); dot != std::string::npos) {
        p.group = upper(name.substr(0, dot));
        name = name.substr(dot + 1);
    }
    p.name = upper(name);
    if (p.name.empty())
        return false;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        const auto eq = piece.find('=');
        // vCard 2.1 allows a bare value ("TEL;CELL:…"): it is a TYPE.
        const std::string pname = eq == std::string::npos ? "TYPE" : upper(piece.substr(0, eq));
        const std::string values = eq == std::string::npos ? piece : piece.substr(eq + 1);
        std::size_t vs = 0;
        bool q = false;
        for (std::size_t j = 0; j <= values.size(); ++j) {
            if (j < values.size() && values[j] == '"')
                q = !q;
            if (j == values.size() || (values[j] == ',' && !q)) {
                std::string v = values.substr(vs, j - vs);
                if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                    v = v.substr(1, v.size() - 2);
                if (!v.empty())
                    p.params.emplace_back(pname, v);
                vs = j + 1;
            }
        }
    }
    return true;
}

}  // namespace

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::vector<std::string> Property::param(std::string_view n) const {
    std::vector<std::string> out;
    for (const auto& [key, val] : params)
        if (key == n)
            out.push_back(val);
    return out;
}

bool Property::hasParamValue(std::string_view n, std::string_view v) const {
    for (const auto& [key, val] : params)
        if (key == n && caselessEqual(val, v))
            return true;
    return false;
}

std::string Property::text() const {
    return unescape(value);
}
std::vector<std::string> Property::components() const {
    return splitUnescaped(value, ';');
}
std::vector<std::string> Property::list() const {
    return splitUnescaped(value, ',');
}

const Property* Card::find(std::string_view n) const {
    for (const auto& p : properties)
        if (p.name == n)
            return &p;
    return nullptr;
}

std::vector<const Property*> Card::all(std::string_view n) const {
    std::vector<const Property*> out;
    for (const auto& p : properties)
        if (p.name == n)
            out.push_back(&p);
    return out;
}

std::vector<Card> parseComponents(std::string_view text, std::string_view kind) {
    std::vector<Card> cards;
    const std::string wanted = upper(kind);
    // The stack of open components below the wanted one: 0 = outside it.
    std::vector<Card> open;
    for (const std::string& line : unfold(text)) {
        Property p;
        if (!parseLine(line, p))
            continue;
        if (p.name == "BEGIN") {
            const std::string k = upper(p.value);
            if (!open.empty() || k == wanted) {
                open.push_back({});
                open.back().kind = k;
            }
            continue;
        }
        if (p.name == "END") {
            if (open.empty())
                continue;
            Card done = std::move(open.back());
            open.pop_back();
            if (open.empty())
                cards.push_back(std::move(done));
            else if (open.size() == 1)
                open.back().children.push_back(std::move(done));
            continue;
        }
        // Properties of the wanted component and of its direct children are kept.
        if (open.size() == 1 || open.size() == 2)
            open.back().properties.push_back(std::move(p));
    }
    return cards;
}

std::vector<Card> parse(std::string_view text) {
    return parseComponents(text, "VCARD");
}

}  // namespace zv::vcard

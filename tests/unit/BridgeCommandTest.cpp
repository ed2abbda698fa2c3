#include "core/app/CommandTable.h"
#include "core/bridge/BridgeCommand.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zv {
namespace {

struct ParseCase {
    std::string message;
    std::optional<BridgeCommand> expected;
};

class ParseBridgeCommand : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseBridgeCommand, SplitsAtEverySeparator) {
    EXPECT_EQ(parseBridgeCommand(GetParam().message), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ParseBridgeCommand,
    ::testing::Values(
        // Fewer than three components: an ordinary alert text.
        ParseCase{"", std::nullopt}, ParseCase{"hello", std::nullopt},
        ParseCase{"mac::about", std::nullopt},
        // A command without arguments carries a trailing separator.
        ParseCase{"mac::about::", BridgeCommand{"mac", "about", "", "", "", "", ""}},
        // The tag is only read here; the channel decides what a foreign tag means.
        ParseCase{"pc::about::", BridgeCommand{"pc", "about", "", "", "", "", ""}},
        // Missing arguments read as "", empty ones are kept in place.
        ParseCase{"mac::login::12|x|7::extra",
                  BridgeCommand{"mac", "login", "12|x|7", "extra", "", "", ""}},
        ParseCase{"mac::x::::b::", BridgeCommand{"mac", "x", "", "b", "", "", ""}},
        // Components after the seventh are ignored.
        ParseCase{"mac::x::1::2::3::4::5::6::7",
                  BridgeCommand{"mac", "x", "1", "2", "3", "4", "5"}},
        // No escaping: an argument is cut at its own "::"; a lone ":" stays in its component.
        ParseCase{"mac::url::http://a::b",
                  BridgeCommand{"mac", "url", "http://a", "b", "", "", ""}},
        ParseCase{"mac:::x::", BridgeCommand{"mac", ":x", "", "", "", "", ""}},
        // Nothing is trimmed.
        ParseCase{"mac:: about::", BridgeCommand{"mac", " about", "", "", "", "", ""}}));

TEST(CommandTable, NamesAreUniqueAndFoundExactly) {
    std::set<std::string_view> names;
    for (const auto& row : CommandTable::rows()) {
        EXPECT_TRUE(names.insert(row.name).second) << "twice: " << row.name;
        EXPECT_NE(row.action, nullptr) << row.name;
        EXPECT_EQ(CommandTable::find(row.name), &row);
    }
    EXPECT_EQ(CommandTable::find("About"), nullptr);
    EXPECT_EQ(CommandTable::find("about "), nullptr);
    EXPECT_EQ(CommandTable::find(""), nullptr);
}

}  // namespace
}  // namespace zv

// The settings file: what is written is read back exactly, blanks at either end, escapes and
// list separators included.
#include "core/session/Settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

TEST(SettingsFile, ValuesSurviveAWriteAndARead) {
    const std::vector<std::string> values = {
        "plain", " leading",      "trailing ",         "  both  ",   " ",     "   ",
        "a\\sb", "back\\slash\\", "tab\tand\nnewline", "semi;colon", "x = y", "# not a comment",
    };
    for (const std::string& v : values) {
        SCOPED_TRACE("[" + v + "]");
        Settings s = Settings::defaults("/tmp/zv-settings-test");
        s.ignoredPrefix = v;
        s.paymentPrefixes = {v, "second;item", v + "|"};
        const auto read = Settings::parse(s.serialize(), "/tmp/zv-settings-test");
        ASSERT_TRUE(read.settings) << read.error;
        EXPECT_EQ(read.settings->ignoredPrefix, v);
        EXPECT_EQ(read.settings->paymentPrefixes, s.paymentPrefixes);
    }
}

}  // namespace
}  // namespace zv

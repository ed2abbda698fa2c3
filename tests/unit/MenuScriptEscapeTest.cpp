// The string literals of page calls: no value may end the literal or the script line early.
#include "core/util/JsEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

TEST(JsEscape, EscapesEverythingThatCouldEndTheLiteral) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The NUL row passes its length because a plain literal would stop at the NUL. "bad\xFF" is
    // split from "byte" because the hex escape would otherwise swallow the "b".
    const Case cases[] = {
        {"plain_id-1", "plain_id-1"},
        {"it's", "it\\'s"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"`tpl`", "\\`tpl\\`"},
        {"back\\slash", "back\\\\slash"},
        {"a\\'b", "a\\\\\\'b"},
        {"line\nbreak\r\ttab", "line\\nbreak\\r\\ttab"},
        {"sep\xE2\x80\xA8par\xE2\x80\xA9", "sep\\u2028par\\u2029"},
        {"</script><script>x()", "<\\/script><script>x()"},
        {"a<b", "a<b"},
        {std::string("nul\0x", 5), "nul\\u0000x"},
        {"\x01\x7F", "\\u0001\\u007f"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"bad\xFF"
         "byte",
         "bad\\ufffdbyte"},
        {"cut\xE2\x80", "cut\\ufffd\\ufffd"},
        {"overlong\xC0\xAF", "overlong\\ufffd\\ufffd"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsEscape(c.in), c.out) << c.in;
}

// Arguments are quoted and escaped one by one, then joined by commas without spaces.
TEST(JsEscape, BuildsCalls) {
    EXPECT_EQ(jsStringLiteral("crm"), "'crm'");
    EXPECT_EQ(jsCall("selected_screen", {"crm"}), "selected_screen('crm');");
    EXPECT_EQ(jsCall("f", {"a", "b'c"}), "f('a','b\\'c');");
    EXPECT_EQ(jsCall("f", {}), "f();");
}

}  // namespace
}  // namespace zv

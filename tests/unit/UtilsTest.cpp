#include "tests/support/CoreFixture.h"

#include "core/session/Utils.h"
#include "core/util/Queue.h"
#include "core/util/Text.h"
#include "core/util/Time.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(PercentEscape, KeepsOnlyLettersDigitsAndTheUnreservedMarks) {
    EXPECT_EQ(stringWithPercentEscape("a+b/c=d e"), "a%2Bb%2Fc%3Dd%20e");
    EXPECT_EQ(stringWithPercentEscape("AZaz09-._~!'()*[]"), "AZaz09-._~!'()*[]");

    // Runs through codes 32 to 126 in order, so a character that moves between the kept and the
    // escaped set shows up at its own place in the expected text. The square brackets stay, while
    // the backslash between them becomes %5C.
    std::string printable;
    for (char c = ' '; c < 127; ++c) printable += c;
    EXPECT_EQ(stringWithPercentEscape(printable),
              "%20!%22%23%24%25%26'()*%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40"
              "ABCDEFGHIJKLMNOPQRSTUVWXYZ[%5C]%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~");
    // Each UTF-8 byte of a character is escaped on its own; control characters too.
    EXPECT_EQ(stringWithPercentEscape("\xC3\xA9\t\n"), "%C3%A9%09%0A");
    EXPECT_EQ(stringWithPercentEscape(""), "");
}

TEST(Base64, EncodesPaddedWithoutLineBreaks) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\xFB\xFF\x00", 3), "+/8A"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64(bytes), text);
        EXPECT_EQ(base64Decode(text), bytes) << text;
    }
    const std::string long100(100, 'x');
    EXPECT_EQ(base64(long100).find('\n'), std::string::npos);
    EXPECT_EQ(base64Decode(base64(long100)), long100);
}

TEST(Base64, DecodingRefusesWhatNoEncodingGives) {
    EXPECT_EQ(base64Decode("Zm9v"), "foo");
    EXPECT_EQ(base64Decode("Zm8"), "fo");  // padding left out
    // In turn: a foreign character, a space inside, data after padding, a lone symbol holding only
    // 6 bits, a fifth symbol left over, and padding only half present. Padding may be missing
    // altogether, but not in part.
    for (const char* bad : {"Zm9v!", "Zm 9v", "Zg=a", "Z===", "Zm9vY", "Zg="}) {
        EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
    }
}

TEST(Md5, LowerCaseHexOfTheUtf8Bytes) {
    EXPECT_EQ(Utils::MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Utils::MD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Utils::MD5("The quick brown fox jumps over the lazy dog"),
              "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(Utils::MD5("\xC3\xA9"), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
}

TEST(VersionFormatted, PadsToThreeComponents) {
    // Short versions are filled with zeros and longer ones are not cut. Empty input counts as one
    // empty component, hence the leading dot in its result.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"3", "3.0.0"}, {"3.4", "3.4.0"}, {"3.4.5", "3.4.5"}, {"7.1.2.3", "7.1.2.3"}, {"", ".0.0"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(Utils::getVersionFormatted(in), out) << in;
}

TEST(PrivateAddress, FollowsTheServiceRules) {
    for (const char* address : {"10.1.2.3", "172.16.0.9", "192.168.1.1", "169.254.3.3", "127.0.0.1",
                                "fe80::1", "", "host.example", "1.2.3.x", "1..2.3"}) {
        EXPECT_TRUE(Utils::isPrivateIPAddress(address)) << address;
    }
    for (const char* address :
         {"172.20.0.1", "172.17.0.1", "8.8.8.8", "127.0.0.2", "203.0.113.7", "172", "192"}) {
        EXPECT_FALSE(Utils::isPrivateIPAddress(address)) << address;
    }
}

TEST(LocalAddress, KeepsPublicAddressesInSortedOrder) {
    FakeHost host;
    host.hostAddresses = {"127.0.0.1", "192.168.1.20", "fe80::1", "10.0.0.2"};
    EXPECT_EQ(Utils::getLocalIPAddress(host), "");

    // The public addresses are given in descending order, so the result shows both the sorting and
    // the | separator.
    host.hostAddresses = {"203.0.113.7", "192.168.1.20", "198.51.100.4", "::1"};
    EXPECT_EQ(Utils::getLocalIPAddress(host), "198.51.100.4|203.0.113.7");

    LogCapture log;
    // The public addresses set above are still in place, so the empty result comes from the
    // failure and not from an empty list.
    host.addressesError = "no interfaces";
    EXPECT_EQ(Utils::getLocalIPAddress(host), "");
    EXPECT_TRUE(log.has("[zv] getLocalIPAddress exception: no interfaces"));
}

class UtilsDialogs : public CoreTest {};

TEST_F(UtilsDialogs, AlertAndQuestionsUseTheCaptionsInButtonOrder) {
    ctx.state.yesCaption = "Ja";
    ctx.state.noCaption = "Nee";
    ctx.state.cancelCaption = "Annuleren";
    // Two answers serve three dialogs because the alert uses none. If it took one, confirm would
    // receive kThirdButton and the check below would fail.
    fakes.dialogs.answers = {kSecondButton, kThirdButton};

    Utils::alert(ctx, "The file was saved.", "Zorvane");
    EXPECT_EQ(Utils::confirm(ctx, "Close all tabs?", "Zorvane"), kSecondButton);
    EXPECT_EQ(Utils::confirm3(ctx, "Save as draft?", "Zorvane"), kThirdButton);

    const auto& asked = fakes.dialogs.asked;
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].title, "Zorvane");
    EXPECT_EQ(asked[0].text, "The file was saved.");
    EXPECT_EQ(asked[0].buttons, std::vector<std::string>{"Ok"});
    EXPECT_EQ(asked[1].text, "Close all tabs?");
    EXPECT_EQ(asked[1].buttons, (std::vector<std::string>{"Ja", "Nee"}));
    EXPECT_EQ(asked[2].buttons, (std::vector<std::string>{"Ja", "Nee", "Annuleren"}));
}

TEST_F(UtilsDialogs, NotificationTakesItsTextsAndUserInfoFromTheDescription) {
    struct Case {
        std::string description;
        std::string title, subtitle, body, itemID, type, nawID;
    };
    // The default title applies when line1 is absent or the description is not a JSON object. A
    // line1 that is present but empty gives an empty title. Null reads as empty text, the number
    // 12 becomes "12", and unknown keys are ignored.
    const std::vector<Case> cases{
        {"{}", "Zorvane", "", "", "", "", ""},
        {"not json at all", "Zorvane", "", "", "", "", ""},
        {"[1,2]", "Zorvane", "", "", "", "", ""},
        {R"({"line1":"Call","line2":"from Ann","line3":"at 10:00",)"
         R"("itemID":"77","type":"call","nawID":12})",
         "Call", "from Ann", "at 10:00", "77", "call", "12"},
        {R"({"line1":"","line2":null,"extra":"x"})", "", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        // The fake keeps notifications between rounds, so without clearing, the second row would
        // find two.
        fakes.notifications.delivered.clear();
        Utils::notification(ctx, c.description);
        ASSERT_EQ(fakes.notifications.delivered.size(), 1u) << c.description;
        const Notification& n = fakes.notifications.delivered[0];
        EXPECT_EQ(n.title, c.title) << c.description;
        EXPECT_EQ(n.subtitle, c.subtitle) << c.description;
        EXPECT_EQ(n.body, c.body) << c.description;
        // All three keys are expected every time, with empty values where the description lacks
        // them.
        EXPECT_EQ(n.userInfo, (std::map<std::string, std::string>{
                                  {"itemID", c.itemID}, {"type", c.type}, {"nawID", c.nawID}}))
            << c.description;
    }

    fakes.notifications.delivered.clear();
    Utils::notification(ctx, "{\"line1\":\"\xFF\"}");  // not UTF-8: nothing is shown
    EXPECT_TRUE(fakes.notifications.delivered.empty());
}

TEST(LocalTime, FollowsTheGivenOffset) {
    const auto t = FakeMainLoop::defaultStart();  // 2026-03-02 09:30:00 UTC
    EXPECT_EQ(localDateTimeText(t, 0), "2026-03-02 09:30:00");
    // Offsets are in seconds east of UTC: 19800 is 5 h 30 min, and -36000 is 10 hours back, which
    // crosses into the previous day.
    EXPECT_EQ(localDateTimeText(t, 19800), "2026-03-02 15:00:00");
    EXPECT_EQ(localDateTimeText(t, -36000), "2026-03-01 23:30:00");
    // The 999 milliseconds are dropped, not rounded up to the next second.
    EXPECT_EQ(localTimestamp(t + std::chrono::milliseconds(999), 3600), "20260302103000");
}

TEST(Queue, FirstInFirstOut) {
    Queue<std::string> q;
    EXPECT_EQ(q.dequeue(), std::nullopt);
    q.enqueue("a");
    q.enqueue("b");
    EXPECT_EQ(q.dequeue(), "a");
    // Adding while "b" still waits checks that order holds when calls are interleaved.
    q.enqueue("c");
    EXPECT_EQ(q.dequeue(), "b");
    EXPECT_EQ(q.dequeue(), "c");
    EXPECT_TRUE(q.empty());
}

TEST(Utf8, RejectsMalformedSequences) {
    EXPECT_TRUE(isValidUtf8("plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"));
    // In turn: a byte that never occurs in UTF-8, a lead byte alone, an overlong slash, the
    // surrogate U+D800, a three-byte sequence cut short, and U+110000, one past the last code
    // point.
    for (const char* bad :
         {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF4\x90\x80\x80"}) {
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
    }
}

TEST(Utf8, SequenceLengthStopsAtTheFirstMalformedByte) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC0\xAF";
    EXPECT_EQ(text::utf8SequenceLength(text, 0), 1u);
    EXPECT_EQ(text::utf8SequenceLength(text, 1), 2u);
    EXPECT_EQ(text::utf8SequenceLength(text, 3), 3u);
    EXPECT_EQ(text::utf8SequenceLength(text, 6), 4u);
    EXPECT_EQ(text::utf8SequenceLength(text, 10), 0u);       // an overlong "/"
    EXPECT_EQ(text::utf8SequenceLength("\xE2\x82", 0), 0u);  // cut short
}

TEST(TextHelpers, MatchAndReplaceAsPlainBytes) {
    EXPECT_TRUE(text::startsWith("zvtemplates/a", "zvtemplates"));
    EXPECT_FALSE(text::startsWith("zv", "zvtemp"));
    EXPECT_TRUE(text::endsWith("report.PDF", ".PDF"));
    EXPECT_FALSE(text::endsWith("f", ".pdf"));
    EXPECT_TRUE(text::containsNoCase("https://X/Inbox?x", "inBOX"));
    EXPECT_FALSE(text::containsNoCase("\xC3\xA9", "\xC3\x89"));  // only ASCII letters fold
    EXPECT_TRUE(text::equalsNoCase("E-Mail", "e-mail"));
    EXPECT_EQ(text::replaceAll("a &amp;&amp; b", "&amp;", "&"), "a && b");
    EXPECT_EQ(text::replaceAll("aa", "a", "aa"), "aaaa");  // replacements are not searched again
    EXPECT_EQ(text::replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(text::hexDigitValue('7'), 7);
    EXPECT_EQ(text::hexDigitValue('f'), 15);
    EXPECT_EQ(text::hexDigitValue('F'), 15);
    EXPECT_EQ(text::hexDigitValue('g'), -1);
}

}  // namespace
}  // namespace zv

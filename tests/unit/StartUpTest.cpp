#include "tests/support/CoreFixture.h"

#include "core/session/StartUp.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// The station of FakeHost with a fixed local root and version, so that whole records and URLs
// can be compared as text.
class DeviceRecord : public CoreTest {
  protected:
    // The Base64 text expected in the login URL test holds these three values, so changing one
    // here means encoding that text again.
    DeviceRecord() {
        ctx.state.station = "station-7";
        ctx.state.localRootPath = "/home/jdevries/.local/share/Zorvane";
        ctx.state.appVersion = "3.2.1";
    }
    std::vector<std::string> fields() {
        return split(buildDeviceRecord(ctx), kDeviceRecordSeparator);
    }
};

TEST_F(DeviceRecord, HoldsTheFifteenFieldsInOrder) {
    // The two separators in a row enclose field 10, which is empty but keeps its place so that
    // later positions hold.
    EXPECT_EQ(buildDeviceRecord(ctx),
              "station-7#^^~|~^^#jdevries#^^~|~^^#/home/jdevries/.local/share/Zorvane#^^~|~^^#3.2.1"
              "#^^~|~^^#_#^^~|~^^#MAC12#^^~|~^^#NL#^^~|~^^#nl-NL#^^~|~^^#2026-03-02 10:30:00"
              "#^^~|~^^#1#^^~|~^^##^^~|~^^#Jan de Vries#^^~|~^^#dd-MM-y#^^~|~^^#1#^^~|~^^#1");
    EXPECT_TRUE(log.has("[zv] preferredLanguage=nl-NL"));
}

TEST_F(DeviceRecord, OffsetIsInWholeHoursTruncatedTowardZero) {
    // 19800 s is 5.5 hours and gives 5; -12600 s is -3.5 and gives -3, where rounding down would
    // give -4. -1800 s must give 0 without a minus sign.
    const std::vector<std::pair<long, std::string>> cases{
        {0, "0"}, {19800, "5"}, {-12600, "-3"}, {-1800, "0"}, {-18000, "-5"}, {45900, "12"}};
    for (const auto& [offset, field] : cases) {
        fakes.host.utcOffset = offset;
        EXPECT_EQ(fields().at(9), field) << offset;
    }
    // The full record's 10:30 at one hour is 09:30 UTC; 5.5 hours more make 15:00, so the time
    // keeps the half hour that field 9 drops.
    fakes.host.utcOffset = 19800;
    EXPECT_EQ(fields().at(8), "2026-03-02 15:00:00");  // the local time follows the same offset
}

TEST_F(DeviceRecord, ClockFieldFollowsTheLocale) {
    fakes.host.clock24 = false;
    EXPECT_EQ(fields().at(13), "0");
}

TEST_F(DeviceRecord, LoginUrlCarriesTheStationAndTheEscapedRecord) {
    ctx.state.macAddress = "00:1a:2b:3c:4d:5e";
    ctx.state.netIps = "203.0.113.5";
    fakes.defaults.set("LastZVUser", "demo@zorvane.test");
    // addr, ips and usr keep the = of their Base64, while the Base64 in c is percent-escaped as
    // well, because a bare + in a query can be read as a space.
    const std::string expected =
        "http://127.0.0.1:8765/ZorvLogin/login.php?small=1&addr=MDA6MWE6MmI6M2M6NGQ6NWU="
        "&ips=MjAzLjAuMTEzLjU=&usr=ZGVtb0B6b3J2YW5lLnRlc3Q=&wk=1&c="
        "c3RhdGlvbi03I15efnx%2BXl4jamRldnJpZXMjXl5%2BfH5eXiMvaG9tZS9qZGV2cmllcy8ubG9jYWwvc2hh"
        "cmUvWm9ydmFuZSNeXn58fl5eIzMuMi4xI15efnx%2BXl4jXyNeXn58fl5eI01BQzEyI15efnx%2BXl4jTkwj"
        "Xl5%2BfH5eXiNubC1OTCNeXn58fl5eIzIwMjYtMDMtMDIgMTA6MzA6MDAjXl5%2BfH5eXiMxI15efnx%2BXl"
        "4jI15efnx%2BXl4jSmFuIGRlIFZyaWVzI15efnx%2BXl4jZGQtTU0teSNeXn58fl5eIzEjXl5%2BfH5eXiMx";
    EXPECT_EQ(buildLoginUrl(ctx, buildDeviceRecord(ctx)), expected);
}

TEST_F(DeviceRecord, LoginUrlLeavesUnknownValuesEmpty) {
    for (const auto& lastUser : std::vector<std::optional<std::string>>{std::nullopt, ""}) {
        if (lastUser)
            fakes.defaults.set("LastZVUser", *lastUser);
        const std::string url = buildLoginUrl(ctx, "r");
        EXPECT_NE(url.find("?small=1&addr=&ips=&usr=&wk=1&c=cg%3D%3D"), std::string::npos) << url;
    }
}

TEST(LoginWindowSize, TakesTheServiceSizeOnlyWhenItIsUsable) {
    const WindowSize standard{850, 345};
    const std::vector<std::pair<std::optional<std::string>, WindowSize>> cases{
        {"1000|600", {1000, 600}},
        {"1000.5|60", {1000.5, 60}},
        {"800|600|9", {800, 600}},
        {std::nullopt, standard},
        {"", standard},
        {"1000", standard},        // no "|"
        {"10000|6000", standard},  // 10 characters
        {"abc|600", standard},     // no number
        {"|600", standard},
        {"0|600", standard},
        {"-5|600", standard},
    };
    for (const auto& [value, size] : cases) {
        EXPECT_EQ(loginWindowSize(value, standard), size) << value.value_or("(none)");
    }
}

TEST(StartWindowFrame, CentresOnTheFirstScreenBelowTheTopBar) {
    // x is (1440 - 850) / 2 = 295. y is (900 - 24 - 345) / 2 = 265.5, less 5, so 260.5; the second
    // case loses the same 5: 300 / 2 - 5 = 145.
    EXPECT_EQ(startWindowFrame({{0, 0, 1440, 900}}, 24, {850, 345}), (Rect{295, 260.5, 850, 345}));
    // The first screen's own origin counts; other screens do not.
    EXPECT_EQ(startWindowFrame({{1920, 0, 1440, 900}, {0, 0, 1920, 1080}}, 0, {1000, 600}),
              (Rect{1920 + 220, 145, 1000, 600}));
}

TEST(MacAddress, SixLowerCaseHexGroups) {
    EXPECT_EQ(formatMacAddress({0x00, 0x1A, 0x2b, 0xC3, 0x04, 0xff}), "00:1a:2b:c3:04:ff");
    // Bytes past the sixth are ignored, but fewer than six give an empty text, not a shortened
    // address.
    EXPECT_EQ(formatMacAddress({0x00, 0x1A, 0x2b, 0xC3, 0x04, 0xff, 0x99}), "00:1a:2b:c3:04:ff");
    EXPECT_EQ(formatMacAddress({}), "");
    EXPECT_EQ(formatMacAddress({1, 2, 3, 4, 5}), "");
}

class StationIdentity : public CoreTest {};

TEST_F(StationIdentity, ReadsAndLogsTheMacAddressAndTheAddresses) {
    fakes.host.hostAddresses = {"203.0.113.9", "10.0.0.4"};
    readStationIdentity(ctx, {});
    EXPECT_EQ(ctx.state.macAddress, "00:1a:2b:3c:4d:5e");
    EXPECT_EQ(ctx.state.netIps, "203.0.113.9");
    EXPECT_TRUE(log.has("[zv] mac_address=00:1a:2b:3c:4d:5e, ips=203.0.113.9"));
}

TEST_F(StationIdentity, AsksOutsideOnlyWithoutAPublicAddress) {
    int asked = 0;
    StartUpHooks hooks;
    hooks.externalIps = [&asked] {
        ++asked;
        return std::string("198.51.100.2");
    };
    fakes.host.hostAddresses = {"203.0.113.9"};
    readStationIdentity(ctx, hooks);
    EXPECT_EQ(asked, 0);

    // One address is private and the other link-local, so neither counts as public and the hook's
    // answer becomes netIps.
    fakes.host.hostAddresses = {"192.168.1.20", "fe80::1"};
    readStationIdentity(ctx, hooks);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ctx.state.netIps, "198.51.100.2");
}

TEST_F(StationIdentity, FailuresLeaveEmptyTexts) {
    fakes.host.macAddressError = "no such device";
    fakes.host.addressesError = "no interfaces";
    StartUpHooks hooks;
    hooks.externalIps = []() -> std::string { throw std::runtime_error("lookup failed"); };
    // An old value is put in first, so the test shows that a failed read clears the field instead
    // of leaving it alone.
    ctx.state.macAddress = "stale";
    readStationIdentity(ctx, hooks);
    EXPECT_EQ(ctx.state.macAddress, "");
    EXPECT_EQ(ctx.state.netIps, "");
    EXPECT_TRUE(log.has("[zv] GetMacAddress:getAddress exception: no such device"));
    EXPECT_TRUE(
        log.has("[zv] windowcontrollerdidloadnib:QueryExternalIp exception: lookup failed"));
    EXPECT_TRUE(log.has("[zv] mac_address=, ips="));
}

}  // namespace
}  // namespace zv

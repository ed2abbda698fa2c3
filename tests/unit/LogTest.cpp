/*
 * Checks that log puts a prefix on its line and masks registered secrets.
 */
#include "tests/support/LogCapture.h"

#include "core/util/Log.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(Log, PrefixesAndMasksSecrets) {
    LogCapture capture;
    Log::addSecret("s3cr3tKEY");
    // The first secret is the start of this one; masking it first would leave "longer" visible
    // after the stars.
    Log::addSecret("s3cr3tKEYlonger");
    log("url=https://x/?api_key={}&k2={}", "s3cr3tKEY", "s3cr3tKEYlonger");
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], "[zv] url=https://x/?api_key=***&k2=***");
}

TEST(Log, ShortValuesAreNotTreatedAsSecrets) {
    LogCapture capture;
    Log::addSecret("");
    Log::addSecret("ab");
    log("ab cd");
    EXPECT_EQ(capture.lines.at(0), "[zv] ab cd");
}

}  // namespace
}  // namespace zv

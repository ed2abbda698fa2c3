#include "core/util/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

class LogCapture {
public:
    LogCapture() {
        previous_ = Log::setSink([this](const std::string& l) { lines.push_back(l); });
    }
    ~LogCapture() {
        Log::setSink(previous_);
        Log::clearSecrets();
    }
    std::vector<std::string> lines;

private:
    LogSink previous_;
};

TEST(Log, PrefixesAndMasksSecrets) {
    LogCapture capture;
    Log::addSecret("s3cr3tKEY");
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

// A service left running holds steady: its request log keeps the newest --log-limit entries.
#include "Service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zvs::test {
namespace {

TEST(ServiceBounds, TheRequestLogKeepsTheNewestEntries) {
    char pattern[] = "/tmp/zv-bounds-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    {
        ServiceOptions options;
        options.dataDir = dir;
        options.logLimit = 3;
        Service service(options);
        const int port = service.start();
        httplib::Client c("127.0.0.1", port);
        for (int i = 0; i < 8; ++i) c.Get("/static/zv.css?n=" + std::to_string(i));
        const auto res = c.Get("/admin/requests", {{"X-Admin-Token", service.adminToken()}});
        ASSERT_TRUE(res);
        const auto log = nlohmann::json::parse(res->body);
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log.back()["query"], "n=7");
        EXPECT_EQ(log.front()["query"], "n=5");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zvs::test

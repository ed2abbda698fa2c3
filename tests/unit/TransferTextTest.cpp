#include "core/workspace/TransferText.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(TransferText, SizesAsTheDesktopShowsThem) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},         {1, "1 byte"},
        {999, "999 bytes"},     {1000, "1.0 kB"},
        {1234567, "1.2 MB"},    {999999, "1.0 MB"},
        {3400000000, "3.4 GB"}, {7000000000000000, "7000.0 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(formatBytes(bytes), text) << bytes;
}

TEST(TransferText, SaysHowMuchHasComeAndHowLongTheRestMayTake) {
    struct Case {
        std::uint64_t done, total;
        double elapsed;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, 20, "Downloading \u201cA.docx\u201d \u00b7 waiting for the service\u2026"},
        {500, 0, 2, "Downloading \u201cA.docx\u201d \u00b7 500 bytes"},
        {0, 2000000, 5, "Downloading \u201cA.docx\u201d \u00b7 0 bytes of 2.0 MB"},
        // No guess in the first second.
        {1000000, 2000000, 0.5, "Downloading \u201cA.docx\u201d \u00b7 1.0 MB of 2.0 MB"},
        {1000000, 2000000, 5,
         "Downloading \u201cA.docx\u201d \u00b7 1.0 MB of 2.0 MB \u00b7 about 5 s left"},
        {1000000, 100000000, 10,
         "Downloading \u201cA.docx\u201d \u00b7 1.0 MB of 100.0 MB \u00b7 about 17 min left"},
        {1000, 100000000, 10,
         "Downloading \u201cA.docx\u201d \u00b7 1.0 kB of 100.0 MB \u00b7 about 278 h left"},
        {2000000, 2000000, 5, "Downloading \u201cA.docx\u201d \u00b7 2.0 MB of 2.0 MB"},
        {3000000, 2000000, 5, "Downloading \u201cA.docx\u201d \u00b7 2.0 MB of 2.0 MB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transferProgressText("Downloading", "A.docx", c.done, c.total, c.elapsed),
                  c.expected)
            << c.done << " of " << c.total << " after " << c.elapsed;
    }
}

}  // namespace
}  // namespace zv

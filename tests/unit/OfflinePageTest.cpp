#include "core/workspace/OfflinePage.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(OfflinePage, RetryWaitDoublesUpToTheLongest) {
    struct Case {
        int attempt, first, max, expected;
    };
    const Case cases[] = {
        {1, 2, 60, 2},  {2, 2, 60, 4},   {5, 2, 60, 32},
        {6, 2, 60, 60}, {40, 2, 60, 60},  // no overflow however long the service stays away
        {1, 0, 60, 1},                    // a zero first wait still waits
        {3, 10, 5, 10},                   // a longest wait below the first is the first
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offlineRetryDelay(c.attempt, c.first, c.max), c.expected)
            << "attempt " << c.attempt << " first " << c.first << " max " << c.max;
    }
}

TEST(OfflinePage, NamesTheHostAndEscapesEveryText) {
    const std::string html =
        offlinePageHtml(LoadFailure::Refused, "svc.example:8443", "<b>refused</b> & \"closed\"", 4);
    EXPECT_NE(html.find("Nothing answers at svc.example:8443"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;refused&lt;/b&gt; &amp; &quot;closed&quot;"), std::string::npos);
    EXPECT_EQ(html.find("<b>refused"), std::string::npos);
    EXPECT_NE(html.find(">4</span> s"), std::string::npos);
    EXPECT_NE(html.find("Retry now"), std::string::npos);

    const std::string hostile =
        offlinePageHtml(LoadFailure::HostUnknown, "<script>x</script>", "", 0);
    EXPECT_EQ(hostile.find("<script>x"), std::string::npos);
    EXPECT_EQ(hostile.find("class=\"detail\""), std::string::npos);  // no empty detail line
}

TEST(OfflinePage, EachFailureHasItsOwnWords) {
    const LoadFailure all[] = {LoadFailure::Refused, LoadFailure::HostUnknown,
                               LoadFailure::TimedOut, LoadFailure::NoNetwork, LoadFailure::Other};
    std::string previous;
    for (auto f : all) {
        const auto t = offlinePageText(f, "zz.example");
        EXPECT_FALSE(t.headline.empty());
        EXPECT_NE(t.explanation.find("zz.example"), std::string::npos);
        EXPECT_NE(t.headline, previous);
        previous = t.headline;
    }
}

}  // namespace
}  // namespace zv

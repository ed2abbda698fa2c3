#include "core/documents/CheckinNotices.h"
#include "tests/support/FakeNotifications.h"
#include "tests/support/FakeUserDefaults.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

struct Notices : ::testing::Test {
    FakeNotifications notifications;
    FakeUserDefaults defaults;
    CheckinNotices notices{notifications, defaults};
};

TEST_F(Notices, ASavedEditIsConfirmedQuietlyUnlessTheUserDeclines) {
    notices.uploaded("/r/fm/Offer (345).docx", true, "");
    ASSERT_EQ(notifications.delivered.size(), 1u);
    EXPECT_EQ(notifications.delivered[0].title, "Saved to Zorvane");
    EXPECT_NE(notifications.delivered[0].body.find("\u201cOffer (345).docx\u201d"),
              std::string::npos);

    defaults.values[CheckinNotices::kConfirmationKey] = "none";
    notices.uploaded("/r/fm/Offer (345).docx", true, "");
    EXPECT_EQ(notifications.delivered.size(), 1u);
}

TEST_F(Notices, AFailureIsToldOnceUntilTheEditGetsThrough) {
    defaults.values[CheckinNotices::kConfirmationKey] = "none";
    for (int pass = 0; pass < 3; ++pass)
        notices.uploaded("/r/fm/Budget (346).xlsx", false, "the service answered 500");
    ASSERT_EQ(notifications.delivered.size(), 1u);
    const auto& told = notifications.delivered[0];
    EXPECT_EQ(told.title, "\u201cBudget (346).xlsx\u201d could not be saved");
    EXPECT_NE(told.body.find("the service answered 500."), std::string::npos) << told.body;
    EXPECT_NE(told.body.find("Your edit is kept"), std::string::npos) << told.body;

    // Another document fails on its own account.
    notices.uploaded("/r/fm/Offer (345).docx", false, "");
    EXPECT_EQ(notifications.delivered.size(), 2u);

    // Once through, the user hears so even without confirmations, and a later failure is told.
    notices.uploaded("/r/fm/Budget (346).xlsx", true, "");
    ASSERT_EQ(notifications.delivered.size(), 3u);
    EXPECT_NE(notifications.delivered[2].body.find("after all"), std::string::npos);
    notices.uploaded("/r/fm/Budget (346).xlsx", false, "cut");
    EXPECT_EQ(notifications.delivered.size(), 4u);
}

}  // namespace
}  // namespace zv

// The local root's lock: a second client on the same folders is refused with a reason, the lock
// goes with its holder, and a missing local root is made.
#include "tests/support/TempDir.h"

#include "platform/linux/LocalRootLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace zv {
namespace {

TEST(LocalRootLock, OneHolderAtATimeAndTheLockGoesWithIt) {
    TempDir temp;
    const std::string root = temp / "Zorvane/nested";
    auto first = std::make_unique<LocalRootLock>(root);
    ASSERT_TRUE(first->ok()) << first->error();
    EXPECT_TRUE(std::filesystem::is_directory(root));

    const LocalRootLock second(root);
    EXPECT_FALSE(second.ok());
    EXPECT_EQ(second.error(), "another Zorvane client works on the local folder " + root);

    const LocalRootLock elsewhere(temp / "Other");
    EXPECT_TRUE(elsewhere.ok()) << "another local root is another client's";

    first.reset();
    const LocalRootLock third(root);
    EXPECT_TRUE(third.ok()) << third.error();
}

TEST(LocalRootLock, AFolderThatCannotBeMadeIsReported) {
    TempDir temp;
    const std::string file = temp / "plain-file";
    std::ofstream(file) << "x";
    const LocalRootLock lock(file + "/Zorvane");
    EXPECT_FALSE(lock.ok());
    EXPECT_NE(lock.error().find("cannot create the local folder"), std::string::npos)
        << lock.error();
}

}  // namespace
}  // namespace zv

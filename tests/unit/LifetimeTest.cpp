// The lifetime guard of completions that run on other threads.
#include "core/util/Lifetime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace zv {
namespace {

TEST(Lifetime, NoBodyRunsOnceTheOwnerHasEnded) {
    auto owner = std::make_unique<Lifetime>();
    const Lifetime::Token token = owner->token();
    int runs = 0;
    EXPECT_TRUE(token.run([&] { ++runs; }));
    // A body may start another guarded body on its own thread.
    EXPECT_TRUE(token.run([&] { EXPECT_TRUE(token.run([&] { ++runs; })); }));
    EXPECT_EQ(runs, 2);
    owner->end();
    EXPECT_FALSE(token.run([&] { ++runs; }));
    EXPECT_FALSE(token.alive());
    owner.reset();  // the owner gone altogether
    EXPECT_FALSE(token.run([&] { ++runs; }));
    EXPECT_FALSE(Lifetime::Token().run([&] { ++runs; }));
    EXPECT_EQ(runs, 2);
}

TEST(Lifetime, EndingWaitsForTheBodyRunningOnAnotherThread) {
    auto owner = std::make_unique<Lifetime>();
    std::promise<void> entered, release;
    std::atomic<bool> bodyDone{false};
    std::thread worker([token = owner->token(), &entered, &release, &bodyDone] {
        token.run([&] {
            entered.set_value();
            release.get_future().wait();
            bodyDone = true;
        });
    });
    entered.get_future().wait();
    std::atomic<bool> doneWhenEnded{false};
    std::thread ender([&] {
        owner->end();
        doneWhenEnded = bodyDone.load();
    });
    release.set_value();
    ender.join();
    worker.join();
    EXPECT_TRUE(doneWhenEnded) << "end() returned while the body was still running";
}

}  // namespace
}  // namespace zv

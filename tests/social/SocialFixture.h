#pragma once

#include "FakeAccountBackend.h"
#include "runtime/KeyValueStore.h"
#include "social/SocialAccount.h"
#include "support/TaskProbe.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorpin::test {

// An account over the in-memory backend on virtual time.
class SocialFixture : public ::testing::Test {
protected:
    // Runs a task to its end: virtual time moves until it has finished.
    template <class T> T finish(QCoro::Task<T> task) {
        TaskProbe<T> probe(std::move(task));
        for (int i = 0; i < 100 && !probe.done(); ++i)
            clock.advance(100);
        if (!probe.done())
            throw std::runtime_error("the task did not finish"); // fails the test
        return probe.value();
    }
    void finish(QCoro::Task<> task) {
        TaskProbe<void> probe(std::move(task));
        for (int i = 0; i < 100 && !probe.done(); ++i)
            clock.advance(100);
        EXPECT_TRUE(probe.done());
    }

    VirtualScheduler clock;
    KeyValueStore store;
    MemoryCredentialStore credentials;
    FakeAccountBackend backend{clock, credentials};
};

} // namespace vorpin::test

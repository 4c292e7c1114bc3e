/*
 * Checks isNewerVersion against a table of version pairs, each paired with whether the first
 * should count as strictly newer.
 */
#include "update/VersionOrder.h"

#include <gtest/gtest.h>

namespace vorpin::update {
namespace {

struct Case {
    const char* a;
    const char* b;
    // True only when a is strictly newer than b, so equal versions expect false in both orders.
    bool newer;
};

TEST(VersionOrder, ComparesPartByPartAsNumbers) {
    // The table expects missing or non-numeric parts to count as zero and suffixes like -beta to
    // be ignored, so 1.x.5 beats 1.0.4 but not 1.1.0.
    const Case cases[] = {
        {"1.2.10", "1.2.9", true},      {"1.2.9", "1.2.10", false},    {"1.3", "1.3.0", false},
        {"1.3.0", "1.3", false},        {"1.3.1", "1.3", true},        {"2.0.0-beta", "2.0.0", false},
        {"2.0.0", "2.0.0-beta", false}, {"1.4.0-rc1", "1.4.0", false}, {"1.4.1-rc1", "1.4.0", true},
        {"1.4.2", "1.4.2", false},      {"1.x.5", "1.0.4", true},      {"1.x.5", "1.1.0", false},
        {"abc", "0.0.1", false},        {"0.0.1", "abc", true},        {"10.0", "9.99.99", true},
        {"1.5.0", "1.4.2", true},       {"1.4.2", "1.5.0", false},     {"", "0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNewerVersion(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.newer) << c.a << " vs " << c.b;
}

} // namespace
} // namespace vorpin::update

/*
 * Checks that RandomFloat stays in [0, 1), that RandomInt(n) stays below n and hits all of 0 to 9
 * over 1000 draws, that RandomInt(0) gives 0, and that one seed repeats its sequence.
 */
#include "platform/rtl/random.h"

#include <gtest/gtest.h>

#include <set>

namespace vorn {
namespace {

TEST(Random, RangesAndRepeatableSequence) {
    const std::uint32_t saved = RandSeed();
    SetRandSeed(0);
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 1000; ++i) {
        const double f = RandomFloat();
        EXPECT_GE(f, 0.0);
        EXPECT_LT(f, 1.0);
        const std::uint32_t n = RandomInt(10);
        EXPECT_LT(n, 10u);
        seen.insert(n);
        EXPECT_EQ(RandomInt(0), 0u);
    }
    EXPECT_EQ(seen.size(), 10u);
    SetRandSeed(7);
    const std::uint32_t a = RandomInt(1000000);
    SetRandSeed(7);
    EXPECT_EQ(RandomInt(1000000), a);
    // Puts the saved seed back so later tests see the generator as it was.
    SetRandSeed(saved);
}

} // namespace
} // namespace vorn

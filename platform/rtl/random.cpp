/*
 * Every draw first advances the one shared seed, then scales it into its range.
 */
#include "platform/rtl/random.h"

namespace vorn {

namespace {

std::uint32_t g_seed = 0;

std::uint32_t next() {
    g_seed = g_seed * 134775813u + 1u;
    return g_seed;
}

} // namespace

std::uint32_t RandSeed() {
    return g_seed;
}

void SetRandSeed(std::uint32_t seed) {
    g_seed = seed;
}

double RandomFloat() {
    return double(next()) / 4294967296.0;
}

std::uint32_t RandomInt(std::uint32_t range) {
    // The high 32 bits of seed times range: a seed of 2^31 with range 10 gives 5.
    return std::uint32_t((std::uint64_t(next()) * range) >> 32);
}

} // namespace vorn

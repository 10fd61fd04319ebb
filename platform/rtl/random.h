#pragma once

#include <cstdint>

namespace vorn {

// The process-wide pseudo-random generator: a 32-bit linear congruential
// sequence (seed * 134775813 + 1). It starts from seed 0, so a process that
// never sets the seed sees the same sequence every time. Not thread-safe:
// scripts use it from the thread that runs them.
std::uint32_t RandSeed();
void SetRandSeed(std::uint32_t seed);

// A double in [0, 1).
double RandomFloat();
// An integer in [0, range); 0 for a range of 0.
std::uint32_t RandomInt(std::uint32_t range);

} // namespace vorn

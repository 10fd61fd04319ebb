#pragma once

#include <cmath>
#include <cstdint>

namespace vorn {

// Rounding of Doubles to integers, to nearest with ties to even, that never
// lets a NaN, an infinity or an out-of-range value reach a C++ cast.

// True and the rounded value when it fits a signed 64-bit integer.
inline bool RoundToInt64(double value, std::int64_t& result) noexcept {
    if (!std::isfinite(value)) return false;
    const double r = std::nearbyint(value);
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
    result = static_cast<std::int64_t>(r);
    return true;
}

// True and the 64 bits of the rounded value, for values from -2^63 to below
// 2^64 (negative values give their two's complement: -1.0 gives all bits set).
inline bool RoundToUInt64Bits(double value, std::uint64_t& result) noexcept {
    if (!std::isfinite(value)) return false;
    const double r = std::nearbyint(value);
    if (r >= 9223372036854775808.0 && r < 18446744073709551616.0) {
        result = static_cast<std::uint64_t>(r);
        return true;
    }
    std::int64_t signedResult = 0;
    if (!RoundToInt64(r, signedResult)) return false;
    result = static_cast<std::uint64_t>(signedResult);
    return true;
}

} // namespace vorn

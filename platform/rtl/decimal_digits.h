#pragma once

// Decimal digits of a number, shared by the number formatters. Internal to
// platform/rtl.

#include <cstdint>
#include <string>

namespace vorn::detail {

// value = 0.d1d2d3... x 10^exponent, the sign apart. `digits` holds no leading
// and no trailing zeros; an empty `digits` is zero.
struct DecimalDigits {
    bool negative = false;
    bool nan = false;
    bool infinite = false;
    std::string digits;
    int exponent = 0;

    bool isZero() const { return digits.empty(); }
    bool isFinite() const { return !nan && !infinite; }
};

// The shortest digits that read back as the same double.
DecimalDigits decimalFromDouble(double value);
// The exact digits of a currency value (a 64-bit integer scaled by 10,000).
DecimalDigits decimalFromCurrency(std::int64_t scaled);

// Rounds half away from zero, on the decimal digits, to `count` digits after
// the point (count may be negative) or to `count` significant digits (count
// >= 1). A carry may raise the exponent; a result of zero keeps its sign flag.
void roundToDecimals(DecimalDigits& d, int count);
void roundToSignificant(DecimalDigits& d, int count);

// Digit at position `index` (0 = first significant digit), '0' past the end.
inline char digitAt(const DecimalDigits& d, int index) {
    return index >= 0 && index < int(d.digits.size()) ? d.digits[std::size_t(index)] : '0';
}

} // namespace vorn::detail

/*
 * Converts doubles and currency values scaled by 10000 into a decimal digit string with an
 * exponent and rounds them. The value is 0.digits × 10^exponent: 123.45 is "12345" with exponent
 * 3. trimZeros keeps the digits without leading or trailing zeros and turns all zeros into an
 * empty string with exponent 0. roundAt rounds the magnitude, so rounding goes away from zero for
 * either sign.
 */
#include "platform/rtl/decimal_digits.h"

#include <charconv>
#include <cmath>

namespace vorn::detail {

namespace {

void trimZeros(DecimalDigits& d) {
    std::size_t first = 0;
    while (first < d.digits.size() && d.digits[first] == '0')
        ++first;
    if (first == d.digits.size()) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    d.digits.erase(0, first);
    d.exponent -= int(first);
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

// Keeps the first `keep` digits, rounding half away from zero on the next one.
void roundAt(DecimalDigits& d, int keep) {
    // Keeping zero digits still looks at the first digit: "5" with exponent 0 (0.5) becomes "1"
    // with exponent 1.
    if (keep >= int(d.digits.size())) return;
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    const bool up = d.digits[std::size_t(keep)] >= '5';
    d.digits.resize(std::size_t(keep));
    if (up) {
        int i = keep - 1;
        // The carry runs left through nines: "999" at exponent 1 (9.99) kept to 2 digits becomes
        // "100" at exponent 2, trimmed to "1", which is 10.
        while (i >= 0 && d.digits[std::size_t(i)] == '9') {
            d.digits[std::size_t(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[std::size_t(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    trimZeros(d);
}

} // namespace

DecimalDigits decimalFromDouble(double value) {
    DecimalDigits d;
    // signbit keeps the sign of -0.0 and of negative infinity; NaN is always made unsigned.
    d.negative = std::signbit(value);
    if (std::isnan(value)) {
        d.nan = true;
        d.negative = false;
        return d;
    }
    if (std::isinf(value)) {
        d.infinite = true;
        return d;
    }
    if (value == 0) return d;
    char buffer[40];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const char* p = buffer;
    for (; p < end.ptr && *p != 'e'; ++p)
        if (*p != '.') d.digits.push_back(*p);
    int exponent = 0;
    bool negativeExponent = false;
    if (p < end.ptr) ++p; // 'e'
    if (p < end.ptr && (*p == '-' || *p == '+')) negativeExponent = *p++ == '-';
    for (; p < end.ptr; ++p)
        exponent = exponent * 10 + (*p - '0');
    d.exponent = (negativeExponent ? -exponent : exponent) + 1;
    trimZeros(d);
    return d;
}

DecimalDigits decimalFromCurrency(std::int64_t scaled) {
    DecimalDigits d;
    d.negative = scaled < 0;
    // The magnitude of the most negative value still fits the unsigned type.
    std::uint64_t magnitude = d.negative ? ~std::uint64_t(scaled) + 1 : std::uint64_t(scaled);
    d.digits = std::to_string(magnitude);
    // Four of the digits are decimals: 12345 gives exponent 1, which is 1.2345.
    d.exponent = int(d.digits.size()) - 4;
    trimZeros(d);
    return d;
}

void roundToDecimals(DecimalDigits& d, int count) {
    if (!d.isFinite() || d.isZero()) return;
    // The count is taken from the decimal point: 123.45 with one decimal keeps 4 digits and gives
    // 123.5.
    roundAt(d, d.exponent + count);
}

void roundToSignificant(DecimalDigits& d, int count) {
    if (!d.isFinite() || d.isZero()) return;
    roundAt(d, count < 1 ? 1 : count);
}

} // namespace vorn::detail

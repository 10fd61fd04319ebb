/*
 * Implements the script math library: numeric, trigonometric, rounding, comparison and finance
 * routines in the mathlib namespace, the handlers that feed them script arguments, and Init, which
 * registers the routines and a set of constants on the library's script class. A call goes from
 * the virtual machine's input arguments through small converters (floatArg, intArg, digitArg,
 * epsilonArg) into a mathlib function, and the result goes back through ReturnOutputArg, or
 * through SetInputArg for by-reference outputs. FunctionProc picks the argument conversion from a
 * function's signature at compile time, so plain one- or two-argument functions need no handler of
 * their own. Handlers read arguments into named locals one at a time, so conversion errors surface
 * in argument order.
 */
#include "engine/scripting/lib_math.h"
#include "platform/rtl/random.h"

#include "engine/model/classes.h"
#include "engine/model/script_values.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/scripter.h"
#include "platform/rtl/sys_errors.h"

#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace vorn {

// Registers run-time class information for TatMathLibrary, with TraDizedierLibrary as its base.
VORN_RTTI_CLASS(TatMathLibrary, rtti::ClassBuilder<TatMathLibrary, TraDizedierLibrary>("TatMathLibrary"))

const rtti::ClassInfo& TatMathLibrary::ClassInfo() {
    // The null pointer only selects the overload of rttiClassInfo. Nothing is dereferenced.
    return rttiClassInfo(static_cast<const TatMathLibrary*>(nullptr));
}

// ---------------------------------------------------------------------------
// Random numbers

double RandomGauss(double mean, double stdDev) {
    // Marsaglia's polar method; the generator's full period ends the loop.
    double u1 = 0, u2 = 0, s = 0;
    // Draws points in the square from -1 to 1 until one falls strictly inside the unit circle. s
    // == 0 is rejected because log(s) / s would be undefined there.
    do {
        u1 = 2 * RandomFloat() - 1;
        u2 = 2 * RandomFloat() - 1;
        s = u1 * u1 + u2 * u2;
    } while (s >= 1 || s == 0);
    // Only u1 is turned into a deviate. u2 helps set s, and the second deviate the pair could give
    // is not used.
    return mean + stdDev * u1 * std::sqrt(-2 * std::log(s) / s);
}

// ---------------------------------------------------------------------------
// Numeric functions

namespace mathlib {

namespace {
// Conversion factors written out as literals, so each unit conversion below is a single multiply
// or divide.
constexpr double kPi = 3.14159265358979323846;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegPerRad = 57.29577951308232;
constexpr double kRadPerDeg = 0.017453292519943295;
constexpr double kGradPerRad = 63.66197723675813;
constexpr double kRadPerGrad = 0.015707963267948967;

// The integer part towards zero as a 64-bit integer; what the processor gives
// with its exceptions masked ("integer indefinite") for NaN and out of range.
std::int64_t truncToInt64(double x) {
    // The range test is written as a negation so that NaN, which fails both comparisons, also
    // falls through to the fallback.
    const double t = std::trunc(x);
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(t);
}

// Keeps the sign of x. frac(-2.5) is -0.5, and Ceil and Floor decide their adjustment from that
// sign.
double frac(double x) {
    return x - std::trunc(x);
}
} // namespace

double ArcCos(double x) {
    // atan2 gives the right quadrant at the ends: ArcCos(1) is atan2(0, 1) = 0 and ArcCos(-1) is
    // atan2(0, -1) = pi. Beyond [-1, 1] the square root is NaN.
    return std::atan2(std::sqrt((1 + x) * (1 - x)), x);
}
// ArcSin(1) is atan2(1, 0), which is pi/2. Outside [-1, 1] the result is NaN, from the square
// root.
double ArcSin(double x) {
    return std::atan2(x, std::sqrt((1 + x) * (1 - x)));
}
// Reciprocal functions are plain IEEE divisions. Cot(0) is 1 / tan(0) = 1 / 0, an infinity.
double Cot(double x) {
    return 1 / std::tan(x);
}
double Sec(double x) {
    return 1 / std::cos(x);
}
double Csc(double x) {
    return 1 / std::sin(x);
}
double CotH(double x) {
    return 1 / std::tanh(x);
}
double SecH(double x) {
    return 1 / std::cosh(x);
}
double CscH(double x) {
    return 1 / std::sinh(x);
}
// IsZero uses its default tolerance, so tiny values of either sign also give pi/2 instead of a
// huge atan argument.
double ArcCot(double x) {
    return IsZero(x) ? kPi / 2 : std::atan(1 / x);
}
// At or near zero the reciprocal would blow up, so infinity is returned directly.
double ArcSec(double x) {
    return IsZero(x) ? kInf : ArcCos(1 / x);
}
double ArcCsc(double x) {
    return IsZero(x) ? kInf : ArcSin(1 / x);
}
// Not Ln(x + Sqrt((x - 1) / (x + 1)) * (x + 1)), which overflows to infinity
// for x beyond 8.9E307; acosh is accurate throughout.
double ArcCosh(double x) {
    return std::acosh(x);
}
// Not Ln(x + Sqrt(x * x + 1)): for a negative x the two terms cancel (ArcSinh
// of -1E8 came out as minus infinity), near 0 the logarithm of 1 + x loses
// digits, and beyond 1E154 x * x overflows. asinh is accurate throughout.
double ArcSinh(double x) {
    return std::asinh(x);
}
// SameValue uses its default tolerance, so values within it of 1 or -1 also give the infinities
// instead of atanh's result.
double ArcTanh(double x) {
    if (SameValue(x, 1)) return kInf;
    if (SameValue(x, -1)) return -kInf;
    // Not 0.5 * Ln((1 + x) / (1 - x)), which loses half the digits near 0.
    return std::atanh(x);
}
double ArcCotH(double x) {
    if (SameValue(x, 1)) return kInf;
    if (SameValue(x, -1)) return -kInf;
    // ArcTanh(1 / x): the logarithm of the quotient loses digits for large x.
    return std::atanh(1 / x);
}
// With x = 1 the square root is 0 and the result is log(1) = 0. Near zero, IsZero gives infinity.
double ArcSecH(double x) {
    return IsZero(x) ? kInf : std::log((std::sqrt(1 - x * x) + 1) / x);
}
double ArcCscH(double x) {
    if (IsZero(x)) return kInf;
    // ArcSinh(1 / x): the logarithm of a quotient cancels for small negative x.
    return std::asinh(1 / x);
}
// Dividing by the longer side keeps the squares from overflowing. For 3 and 4: a = 4, b = 3, q =
// 0.75, and 4 * sqrt(1.5625) = 5.
double Hypot(double x, double y) {
    // b / a of two infinities is NaN; a side of infinite length makes the
    // hypotenuse infinite, whatever the other side.
    if (std::isinf(x) || std::isinf(y)) return kInf;
    x = std::fabs(x);
    y = std::fabs(y);
    const double a = x > y ? x : y;
    const double b = x > y ? y : x;
    // Also covers both sides being zero, where b / a would be 0 / 0.
    if (b == 0) return a;
    const double q = b / a;
    return a * std::sqrt(1 + q * q);
}

double RadToDeg(double x) {
    return x * kDegPerRad;
}
double RadToGrad(double x) {
    return x * kGradPerRad;
}
double RadToCycle(double x) {
    return x / kTwoPi;
}
double DegToRad(double x) {
    return x * kRadPerDeg;
}
double DegToGrad(double x) {
    // DegToGrad and GradToDeg multiply by fixed literals. GradToDeg(100) is 90.
    return x * 1.1111111111111112;
}
double DegToCycle(double x) {
    return x * kRadPerDeg / kTwoPi;
}
double GradToRad(double x) {
    return x * kRadPerGrad;
}
double GradToDeg(double x) {
    return x * 0.9;
}
double GradToCycle(double x) {
    return x * kRadPerGrad / kTwoPi;
}
double CycleToRad(double x) {
    return x * kTwoPi;
}
// One cycle is a full turn: CycleToDeg(0.5) = 180 and CycleToGrad(0.25) = 100.
double CycleToDeg(double x) {
    return x * 360;
}
double CycleToGrad(double x) {
    return x * 400;
}

// log1p keeps the digits of small x that log(1 + x) would lose when forming 1 + x.
double LnXP1(double x) {
    return std::log1p(x);
}
// Log10 and Log2 multiply the natural logarithm by a fixed factor. A non-positive x gives what
// std::log gives: NaN, or minus infinity at zero.
double Log10(double x) {
    return std::log(x) * 0.4342944819032518;
}
double Log2(double x) {
    return std::log(x) * 1.4426950408889634;
}
// A base of 1 makes the divisor zero. LogN(1, 2) is an infinity and LogN(1, 1) is 0 / 0, which is
// NaN.
double LogN(double base, double x) {
    return std::log(x) / std::log(base);
}

// Square-and-multiply. Base 2, exponent 5: y = 5 gives result 2 and y = 4; then the base squares
// twice to 16 as y halves to 1, and the last step gives result 32.
double IntPower(double base, std::int32_t exponent) {
    // The magnitude as unsigned, so that the smallest integer has one too.
    std::uint32_t y = exponent < 0 ? 0u - std::uint32_t(exponent) : std::uint32_t(exponent);
    double result = 1;
    while (y > 0) {
        while ((y & 1) == 0) {
            y >>= 1;
            base *= base;
        }
        --y;
        result *= base;
    }
    // A negative exponent takes the reciprocal at the end: IntPower(2, -3) = 1/8. A zero base with
    // a negative exponent becomes 1 / 0, an infinity.
    return exponent < 0 ? 1 / result : result;
}

// Exponent zero gives 1 for any base, including zero and NaN. A zero base with a positive exponent
// gives 0.
double Power(double base, double exponent) {
    if (exponent == 0) return 1;
    if (base == 0 && exponent > 0) return 0;
    // Whole exponents in 32-bit range go through IntPower, so negative bases work: Power(-2, 3) =
    // -8.
    if (std::isfinite(exponent) && frac(exponent) == 0 && std::fabs(exponent) <= 2147483647.0)
        return IntPower(base, std::int32_t(exponent));
    // A negative base with a fractional exponent has no real result: Power(-8, 0.5) is NaN.
    if (base < 0) return std::numeric_limits<double>::quiet_NaN();
    // Power(4, 0.5) is computed as exp(0.5 * ln 4), which gives 2 up to rounding.
    return std::exp(exponent * std::log(base));
}

// For 8 the mantissa is 0.5 and the exponent 4. Infinities and NaN pass through as the mantissa,
// with exponent 0, rather than through std::frexp.
void Frexp(double x, double& mantissa, std::int32_t& exponent) {
    if (!std::isfinite(x)) {
        mantissa = x;
        exponent = 0;
        return;
    }
    int e = 0;
    mantissa = std::frexp(x, &e);
    exponent = e;
}

double Ldexp(double x, std::int32_t p) {
    return std::ldexp(x, p);
}

// Works from the 64-bit integer part, keeping its low 32 bits. Ceil(2.5) = 3 and Ceil(-2.5) = -2,
// since frac(-2.5) is negative. 4294967297.0 comes out as 1.
std::int32_t Ceil(double x) {
    std::uint32_t result = std::uint32_t(std::uint64_t(truncToInt64(x)));
    if (frac(x) > 0) ++result;
    return std::int32_t(result);
}

// Floor(-2.5): the integer part is -2 and the fraction -0.5 is negative, so the result is -3.
// Floor(2.5) is 2.
std::int32_t Floor(double x) {
    std::uint32_t result = std::uint32_t(std::uint64_t(truncToInt64(x)));
    if (frac(x) < 0) --result;
    return std::int32_t(result);
}

// The table index 20 - digit scales the value and 20 + digit scales it back. For digit -2, the
// value is multiplied by 1e2 and then by 1e-2.
double RoundTo(double value, std::int32_t digit) {
    static const double powers[41] = {
        1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7,
        1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,  1e6,  1e7,
        1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19, 1e20};
    // The check comes before the rounding mode is touched, so the error leaves the mode unchanged.
    if (digit < -20 || digit > 20) RaiseInvalidArgument();
    // Ties to even need the rounding mode "nearest" whatever the caller set.
    const int savedMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // With digit 0, 2.5 rounds to 2 and 3.5 to 4, ties to even. With digit 2, 1250 scales to 12.5,
    // rounds to 12 and returns 1200.
    const double v = value * powers[20 - digit];
    double result = value;
    // At or above this magnitude the scaled value skips nearbyint and is only scaled back.
    if (std::fabs(v) < 4503599627370496.0)
        result = std::nearbyint(v) * powers[20 + digit];
    else if (std::isfinite(v))
        result = v * powers[20 + digit];
    // Otherwise the scaled value overflowed: a value that large has no digits
    // left at that place to round, and stays as it is.
    std::fesetround(savedMode);
    return result;
}

// Rounds half away from zero, unlike RoundTo. For digit 0, 2.5 gives trunc(3.0) = 3 and -2.5 gives
// trunc(-3.0) = -3. For digit -2, f is 0.01 and the value is scaled by 100.
double SimpleRoundTo(double value, std::int32_t digit) {
    const double f = IntPower(10, digit);
    const double scaled = value / f;
    // A value too large to scale has no digits left at that place to round.
    if (std::isinf(scaled) && std::isfinite(value)) return value;
    if (value < 0) return std::trunc(scaled - 0.5) * f;
    return std::trunc(scaled + 0.5) * f;
}

// A zero epsilon selects a relative tolerance: the smaller magnitude times kDefaultResolution, but
// never below kDefaultResolution. For 1000 and 2000 the tolerance is 1000 * kDefaultResolution.
bool SameValue(double a, double b, double epsilon) {
    // Equal values are the same whatever the tolerance: for two equal
    // infinities the difference below is NaN and would say they differ.
    if (a == b) return true;
    if (epsilon == 0) {
        // Infinities of opposite signs would scale the tolerance to infinity.
        if (std::isinf(a) && std::isinf(b)) return false;
        epsilon = std::fmax(std::fmin(std::fabs(a), std::fabs(b)) * kDefaultResolution, kDefaultResolution);
    }
    // The difference is always taken as larger minus smaller, so no fabs is needed. With a NaN the
    // comparison is false, so NaN never counts as the same.
    return a > b ? (a - b) <= epsilon : (b - a) <= epsilon;
}

// Returns -1 only when b > a. Values within the tolerance give 0, and a NaN falls through to 1.
std::int32_t CompareValue(double a, double b, double epsilon) {
    if (SameValue(a, b, epsilon)) return 0;
    return b > a ? -1 : 1;
}

// A zero epsilon means kDefaultResolution, an absolute tolerance here, unlike SameValue's relative
// one.
bool IsZero(double a, double epsilon) {
    if (epsilon == 0) epsilon = kDefaultResolution;
    return std::fabs(a) <= epsilon;
}

// The quotient must fit 16 bits. 100000 / 2 gives 50000 with remainder 0, but 100000 / 1 raises an
// integer overflow. The remainder is always below the divisor, so it fits.
void DivMod(std::uint32_t dividend, std::uint16_t divisor, std::uint16_t& quotient,
            std::uint16_t& remainder) {
    if (divisor == 0) RaiseDivByZero();
    const std::uint32_t q = dividend / divisor;
    if (q > 0xFFFF) RaiseIntOverflow();
    quotient = std::uint16_t(q);
    remainder = std::uint16_t(dividend % divisor);
}

// Bounds may come in either order, and the draw starts from the smaller one. From 10 to 3 gives 3
// + RandomInt(7). From the smallest to the largest int32, the distance 4294967295 still fits the
// unsigned range.
std::int32_t RandomRange(std::int32_t from, std::int32_t to) {
    // The distance in unsigned 32-bit arithmetic is exact for any two bounds,
    // and adding it back wraps to the right value.
    if (from > to)
        return std::int32_t(std::uint32_t(to) + RandomInt(std::uint32_t(from) - std::uint32_t(to)));
    return std::int32_t(std::uint32_t(from) + RandomInt(std::uint32_t(to) - std::uint32_t(from)));
}

// ---- finance

namespace {

// Being noreturn lets InterestRate end with this call and no return statement.
[[noreturn]] void argError(const char* routine) {
    throw EInvalidArgument(QString::fromLatin1(routine));
}

// Below this rate, compound and annuity switch from direct powers and quotients to forms that keep
// the digits of a tiny r.
constexpr double kSmallRate = 6.1e-5;

// (1 + r)^n.
double compound(double r, std::int32_t n) {
    if (r == 0) return 1;
    if (std::fabs(r) < kSmallRate) return std::exp(n * LnXP1(r));
    return IntPower(1 + r, n);
}

// The annuity factor; `c` receives the compound factor.
double annuity(double r, std::int32_t n, std::int32_t time, double& c) {
    c = compound(r, n);
    if (r == 0) return n;
    double a = std::fabs(r) < kSmallRate ? n * (1 + (n - 1.0) * r / 2) : (c - 1) / r;
    if (time == 1) a *= 1 + r;
    return a;
}

} // namespace

// The rate must exceed -1, or 1 + rate has no meaningful compounding. Example: rate 0.1, 2
// periods, payment -100, present value 0, time 0 gives 100 * 2.1 = 210. A compound factor above
// 1e16 is refused.
double FutureValue(double rate, std::int32_t nPeriods, double payment, double presentValue,
                   std::int32_t time) {
    if (rate <= -1) argError("FutureValue");
    double c = 0;
    const double a = annuity(rate, nPeriods, time, c);
    if (c > 1e16) argError("FutureValue");
    return -payment * a - presentValue * c;
}

// Rate 0.1, 2 periods, payment 0, future value 121 gives -121 / 1.21 = -100.
double PresentValue(double rate, std::int32_t nPeriods, double payment, double futureValue,
                    std::int32_t time) {
    if (rate <= -1) argError("PresentValue");
    double c = 0;
    const double a = annuity(rate, nPeriods, time, c);
    if (c > 1e16) {
        // The same quotient with A / C written out, so that a compound factor
        // that overflowed to infinity still gives the limit.
        const double perC = 1 / c;
        // As c grows without bound, perC goes to 0 and the value tends to -payment * (1 + rate *
        // time) / rate.
        return -payment * (time == 1 ? 1 + rate : 1) / rate * (1 - perC) - futureValue * perC;
    }
    return (-payment * a - futureValue) / c;
}

// Rate 0.1, 2 periods, present value 0, future value 210, time 0 gives -210 / 2.1 = -100. For a
// huge compound factor only the interest on the present value is paid each period.
double Payment(double rate, std::int32_t nPeriods, double presentValue, double futureValue,
               std::int32_t time) {
    if (rate <= -1) argError("Payment");
    double c = 0;
    const double a = annuity(rate, nPeriods, time, c);
    if (c > 1e16) return -presentValue * rate / (1 + time * rate);
    return (-presentValue * c - futureValue) / a;
}

// The period must lie from 1 to nPeriods. For rate 0.1, period 1 of 2, present value 100: cp = 1,
// c = 1.21, a = 2.1, and the result is -100 * 0.21 / 2.1 = -10, the first period's interest.
double InterestPayment(double rate, std::int32_t period, std::int32_t nPeriods, double presentValue,
                       double futureValue, std::int32_t time) {
    if (rate <= -1 || period < 1 || period > nPeriods) argError("InterestPayment");
    const double cp = compound(rate, period - 1);
    double c = 0;
    const double a = annuity(rate, nPeriods, time, c);
    return (futureValue * (cp - 1) - presentValue * (c - cp)) / a;
}

// With the same figures, (-0 - 100) * 1 / 2.1 is about -47.62. Together with the -10 of interest,
// that makes the full payment of about -57.62.
double PeriodPayment(double rate, std::int32_t period, std::int32_t nPeriods, double presentValue,
                     double futureValue, std::int32_t time) {
    if (rate <= -1 || period < 1 || period > nPeriods) argError("PeriodPayment");
    const double cp = compound(rate, period - 1);
    double c = 0;
    const double a = annuity(rate, nPeriods, time, c);
    return (-futureValue - presentValue) * cp / a;
}

// Rate 0.1, payment -100, present value 0, future value 210, time 0: q = -100, t = 0.21, and
// log1p(0.21) / log1p(0.1) = 2. A zero q, where payments only meet the interest, is refused.
double NumberOfPeriods(double rate, double payment, double presentValue, double futureValue,
                       std::int32_t time) {
    if (rate <= -1) argError("NumberOfPeriods");
    const double p = time == 1 ? payment * (1 + rate) : payment;
    const double q = presentValue * rate + p;
    if (q == 0) argError("NumberOfPeriods");
    // For a rate this small, the linear limit of the logarithm quotient is used instead.
    if (std::fabs(rate) < kSmallRate) return -(presentValue + futureValue) / q;
    const double t = -(presentValue + futureValue) * rate / q;
    // log1p needs t > -1. At or below that, no number of periods reaches the future value.
    if (t <= -1) argError("NumberOfPeriods");
    return LnXP1(t) / LnXP1(rate);
}

double InterestRate(std::int32_t nPeriods, double payment, double presentValue, double futureValue,
                    std::int32_t time) {
    // Solves pv + pmt * (1 + r t) * S + fv * x^n = 0 with x = 1 / (1 + r) and
    // S = x + ... + x^n, by Newton's method on y = ln(1 + r) from y = 0.
    if (nPeriods <= 0) argError("InterestRate");
    const double n = nPeriods;
    const bool allNonNegative = presentValue >= 0 && payment >= 0 && futureValue >= 0;
    const bool allNonPositive = presentValue <= 0 && payment <= 0 && futureValue <= 0;
    if (presentValue == 0 && payment == 0 && futureValue == 0) return 0;
    if (allNonNegative || allNonPositive) argError("InterestRate");
    const double t = time == 1 ? 1 : 0;
    double y = 0;
    // At most 15 Newton steps. If none meets a stopping test, the loop ends in argError.
    for (int step = 0; step < 15; ++step) {
        const double r = std::expm1(y);
        const double xn = std::exp(-n * y);
        double s = n, ds = -n * (n + 1) / 2; // the limits at y = 0
        // Away from y = 0 the closed forms are used. Near it, num / r would approach 0 / 0, so the
        // limits set above are kept.
        if (std::fabs(y) > 1e-10) {
            const double num = -std::expm1(-n * y);
            s = num / r;
            ds = (n * xn * r - num * (r + 1)) / (r * r);
        }
        const double annuityTerm = payment * (1 + r * t) * s;
        const double h = presentValue + annuityTerm + futureValue * xn;
        // Balanced to the rounding of its own terms: nothing better exists.
        if (std::fabs(h) <=
            1e-15 * (std::fabs(presentValue) + std::fabs(annuityTerm) + std::fabs(futureValue * xn)))
            return r;
        const double dh = payment * (t * (r + 1) * s + (1 + r * t) * ds) - futureValue * n * xn;
        if (dh == 0 || !std::isfinite(dh) || !std::isfinite(h)) break;
        // Stepping in y = ln(1 + r) keeps every finite iterate at r = expm1(y) > -1, so 1 + r
        // never turns non-positive.
        const double dy = h / dh;
        y -= dy;
        if (!std::isfinite(y)) break;
        // Newton converges quadratically: a step this small leaves an error
        // far below double precision.
        if (std::fabs(dy) <= 1e-10 * std::fmax(1, std::fabs(y))) return std::expm1(y);
    }
    argError("InterestRate");
}

// Cost 1000, salvage 0, life 5 gives 200 per period. A life below 1 is refused.
double SLNDepreciation(double cost, double salvage, std::int32_t life) {
    if (life < 1) argError("SLNDepreciation");
    return (cost - salvage) / life;
}

// Out-of-range periods, or a salvage not below cost, give 0 rather than an error. Cost 1000,
// salvage 0, life 4, period 1: 1000 * 2 * 4 / 20 = 400.
double SYDDepreciation(double cost, double salvage, std::int32_t life, std::int32_t period) {
    if (period < 1 || life < period || salvage >= cost) return 0;
    // In floating point: life * (life + 1) does not fit 32 bits for long lives.
    const double l = life;
    return (cost - salvage) * 2 * (l - period + 1) / (l * (l + 1));
}

double DoubleDecliningBalance(double cost, double salvage, std::int32_t life, std::int32_t period) {
    if (period < 1 || life < period || life < 1 || salvage >= cost) return 0;
    // With a life of one or two periods, the whole depreciable amount falls in the first period.
    if (life <= 2) return period == 1 ? cost - salvage : 0;
    // Cost 1000, salvage 100, life 5: f = 0.4. Period 1 gives 400, and period 2 has a book value
    // of 600 and gives 240.
    const double f = 2.0 / life;
    const double book = cost * IntPower(1 - f, period - 1);
    double result = f * book;
    // Capped so the book value never falls below salvage, and floored at 0.
    if (result > book - salvage) result = book - salvage;
    if (result < 0) result = 0;
    return result;
}

} // namespace mathlib

// ---------------------------------------------------------------------------
// Handlers

namespace {

double floatArg(TatVirtualMachine& m, int i) {
    return m.GetInputArg(i).toDouble();
}
std::int32_t intArg(TatVirtualMachine& m, int i) {
    return VarToInteger(m.GetInputArg(i));
}
// The optional tolerance of the comparisons.
double epsilonArg(TatVirtualMachine& m, int i) {
    // An absent tolerance becomes 0, which the comparisons treat as 'use the default'.
    return m.InputArgCount() > i ? floatArg(m, i) : 0;
}
// The digit count of the rounding routines: the low 8 bits as a signed number.
std::int32_t digitArg(TatVirtualMachine& m, int i) {
    // Keeps the low 8 bits as a signed byte: 254 becomes -2 and 300 becomes 44. RoundTo then
    // refuses 44 as out of range.
    return std::int8_t(std::uint8_t(std::uint32_t(intArg(m, i)) & 0xFF));
}
void returnFloat(TatVirtualMachine& m, double value) {
    m.ReturnOutputArg(Variant(value));
}
void returnInt(TatVirtualMachine& m, std::int32_t value) {
    m.ReturnOutputArg(Variant(value));
}
void returnBool(TatVirtualMachine& m, bool value) {
    m.ReturnOutputArg(Variant(value));
}

// Every kind whose code lies from varShortInt to varUInt64 counts as ordinal, along with the three
// kinds named on their own.
bool isOrdinalKind(VarKind k) {
    return k == varSmallint || k == varInteger || k == varBoolean || (k >= varShortInt && k <= varUInt64);
}
bool isFloatKind(VarKind k) {
    return k == varSingle || k == varDouble || k == varCurrency;
}

bool varIsEmpty(const Variant& v) {
    return v.kind() == varEmpty;
}
bool varIsClear(const Variant& v) {
    // An interface or dispatch variant with a null pointer counts as clear, as does an empty one.
    return v.kind() == varEmpty || ((v.kind() == varDispatch || v.kind() == varUnknown) && !v.rawPointer());
}
bool varIsOrdinal(const Variant& v) {
    return isOrdinalKind(v.kind());
}
bool varIsFloat(const Variant& v) {
    return isFloatKind(v.kind());
}
bool varIsNumeric(const Variant& v) {
    return isOrdinalKind(v.kind()) || isFloatKind(v.kind());
}
bool varIsStr(const Variant& v) {
    return VarIsStringKind(v.kind());
}
bool varIsArray(const Variant& v) {
    // Tests only the array flag bit, so an array of any element kind answers true.
    return (v.kind() & varArray) != 0;
}

// These wrappers give the standard functions one fixed signature, so FunctionProc can take their
// address and match it.
bool isNan(double x) {
    return std::isnan(x);
}
bool isInfinite(double x) {
    return std::isinf(x);
}
double tangent(double x) {
    return std::tan(x);
}
double hypCos(double x) {
    return std::cosh(x);
}
double hypSin(double x) {
    return std::sinh(x);
}
double hypTan(double x) {
    return std::tanh(x);
}
double arcTan2(double y, double x) {
    return std::atan2(y, x);
}

} // namespace

// Calls F with the script's arguments converted as F's signature asks and
// returns its result the same way.
template <auto F> void TatMathLibrary::FunctionProc(TatVirtualMachine& machine) {
    using Fn = decltype(F);
    // The if constexpr chain is resolved at compile time, and each instantiation keeps only the
    // branch that fits F.
    if constexpr (std::is_same_v<Fn, double (*)(double)>) {
        returnFloat(machine, F(floatArg(machine, 0)));
    } else if constexpr (std::is_same_v<Fn, double (*)(double, double)>) {
        // Argument 0 goes into a local before argument 1 is converted. The order in which function
        // arguments are evaluated is unspecified, and this fixes which conversion error comes
        // first.
        const double a = floatArg(machine, 0);
        returnFloat(machine, F(a, floatArg(machine, 1)));
    } else if constexpr (std::is_same_v<Fn, std::int32_t (*)(double)>) {
        returnInt(machine, F(floatArg(machine, 0)));
    } else if constexpr (std::is_same_v<Fn, bool (*)(double)>) {
        returnBool(machine, F(floatArg(machine, 0)));
    } else {
        // A function with any other signature fails to compile here instead of being called with
        // wrong conversions.
        static_assert(std::is_same_v<Fn, bool (*)(const Variant&)>,
                      "no argument conversion for this signature");
        returnBool(machine, F(machine.GetInputArg(0)));
    }
}

namespace {
// A Double rounded to single precision; beyond the single range it becomes an
// infinity (as the processor rounds) rather than an undefined conversion.
float toSingle(double x) {
    constexpr double overflow = 3.4028235677973366e38; // FLT_MAX + half its last step
    if (std::fabs(x) >= overflow)
        return std::copysign(std::numeric_limits<float>::infinity(), float(x > 0 ? 1 : -1));
    return float(x);
}
} // namespace

void TatMathLibrary::SinCosProc(TatVirtualMachine& machine) {
    // The angle and both results pass through single precision; the current
    // contents of the variables are converted first (and so may raise).
    const float theta = toSingle(floatArg(machine, 0));
    (void)floatArg(machine, 1);
    (void)floatArg(machine, 2);
    // Sine and cosine are computed in double from the rounded angle, then narrowed again.
    const float s = toSingle(std::sin(double(theta)));
    const float c = toSingle(std::cos(double(theta)));
    machine.SetInputArg(1, Variant(double(s)));
    machine.SetInputArg(2, Variant(double(c)));
}

// The two by-reference arguments are converted before the call, only so their conversion errors
// are raised; their values are then overwritten.
void TatMathLibrary::FrexpProc(TatVirtualMachine& machine) {
    const double x = floatArg(machine, 0);
    (void)floatArg(machine, 1);
    (void)intArg(machine, 2);
    double mantissa = 0;
    std::int32_t exponent = 0;
    mathlib::Frexp(x, mantissa, exponent);
    machine.SetInputArg(1, Variant(mantissa));
    machine.SetInputArg(2, Variant(exponent));
}

void TatMathLibrary::DivModProc(TatVirtualMachine& machine) {
    // The dividend is reinterpreted as unsigned, so -1 becomes 4294967295. The divisor keeps its
    // low 16 bits, so 65538 becomes 2.
    const std::uint32_t dividend = std::uint32_t(intArg(machine, 0));
    const std::uint16_t divisor = std::uint16_t(std::uint32_t(intArg(machine, 1)) & 0xFFFF);
    (void)intArg(machine, 2);
    (void)intArg(machine, 3);
    std::uint16_t quotient = 0, remainder = 0;
    mathlib::DivMod(dividend, divisor, quotient, remainder);
    machine.SetInputArg(2, Variant(std::int32_t(quotient)));
    machine.SetInputArg(3, Variant(std::int32_t(remainder)));
}

// The base is read before the exponent. The exponent keeps its full 32 bits.
void TatMathLibrary::IntPowerProc(TatVirtualMachine& machine) {
    const double base = floatArg(machine, 0);
    returnFloat(machine, mathlib::IntPower(base, intArg(machine, 1)));
}

void TatMathLibrary::LdexpProc(TatVirtualMachine& machine) {
    const double x = floatArg(machine, 0);
    returnFloat(machine, mathlib::Ldexp(x, intArg(machine, 1)));
}

// Both arguments are converted with VarToInteger, so Min and Max work on integers only.
void TatMathLibrary::MinProc(TatVirtualMachine& machine) {
    const std::int32_t a = intArg(machine, 0), b = intArg(machine, 1);
    returnInt(machine, a < b ? a : b);
}

void TatMathLibrary::MaxProc(TatVirtualMachine& machine) {
    const std::int32_t a = intArg(machine, 0), b = intArg(machine, 1);
    returnInt(machine, b < a ? a : b);
}

// Fractional inputs are first converted by VarToInteger, and only that integer's sign is returned.
void TatMathLibrary::SignProc(TatVirtualMachine& machine) {
    const std::int32_t v = intArg(machine, 0);
    returnInt(machine, v < 0 ? -1 : v > 0 ? 1 : 0);
}

void TatMathLibrary::RandGProc(TatVirtualMachine& machine) {
    const double mean = floatArg(machine, 0);
    returnFloat(machine, RandomGauss(mean, floatArg(machine, 1)));
}

// The third argument is optional. When absent it is 0, which selects SameValue's relative default
// tolerance.
void TatMathLibrary::CompareValueProc(TatVirtualMachine& machine) {
    const double a = floatArg(machine, 0), b = floatArg(machine, 1);
    returnInt(machine, mathlib::CompareValue(a, b, epsilonArg(machine, 2)));
}

void TatMathLibrary::SameValueProc(TatVirtualMachine& machine) {
    const double a = floatArg(machine, 0), b = floatArg(machine, 1);
    returnBool(machine, mathlib::SameValue(a, b, epsilonArg(machine, 2)));
}

void TatMathLibrary::IsZeroProc(TatVirtualMachine& machine) {
    const double a = floatArg(machine, 0);
    returnBool(machine, mathlib::IsZero(a, epsilonArg(machine, 1)));
}

// Both branches are converted even though one is discarded, so a bad unused value still raises. A
// missing third argument means 0.
void TatMathLibrary::IfThenProc(TatVirtualMachine& machine) {
    const bool condition = machine.GetInputArg(0).toBool();
    const std::int32_t whenTrue = intArg(machine, 1);
    const std::int32_t whenFalse = machine.InputArgCount() > 2 ? intArg(machine, 2) : 0;
    returnInt(machine, condition ? whenTrue : whenFalse);
}

// Only the chosen argument is read, and it is returned as it is, of any kind. VarToBoolean, not
// toBool, decides the branch.
void TatMathLibrary::IfThen2Proc(TatVirtualMachine& machine) {
    const bool condition = VarToBoolean(machine.GetInputArg(0));
    machine.ReturnOutputArg(machine.GetInputArg(condition ? 1 : 2));
}

void TatMathLibrary::RandomRangeProc(TatVirtualMachine& machine) {
    const std::int32_t from = intArg(machine, 0);
    returnInt(machine, mathlib::RandomRange(from, intArg(machine, 1)));
}

// Inclusive on both ends. With lo above hi, no value is in range.
void TatMathLibrary::InRangeProc(TatVirtualMachine& machine) {
    const std::int32_t v = intArg(machine, 0), lo = intArg(machine, 1), hi = intArg(machine, 2);
    returnBool(machine, lo <= v && v <= hi);
}

// lo is tested first. With lo 10 and hi 5, a value of 7 gives 10.
void TatMathLibrary::EnsureRangeProc(TatVirtualMachine& machine) {
    const std::int32_t v = intArg(machine, 0), lo = intArg(machine, 1), hi = intArg(machine, 2);
    returnInt(machine, v < lo ? lo : v > hi ? hi : v);
}

// The digit passes through digitArg, so only its low byte counts before RoundTo checks the range.
void TatMathLibrary::RoundToProc(TatVirtualMachine& machine) {
    const double value = floatArg(machine, 0);
    returnFloat(machine, mathlib::RoundTo(value, digitArg(machine, 1)));
}

void TatMathLibrary::SimpleRoundToProc(TatVirtualMachine& machine) {
    const double value = floatArg(machine, 0);
    // Without a digit argument, -2 is used: two decimal places.
    const std::int32_t digit = machine.InputArgCount() > 1 ? digitArg(machine, 1) : -2;
    returnFloat(machine, mathlib::SimpleRoundTo(value, digit));
}

// The finance handlers read their arguments in script order into locals, the payment time last,
// before calling the mathlib function.
void TatMathLibrary::DoubleDecliningBalanceProc(TatVirtualMachine& m) {
    const double cost = floatArg(m, 0), salvage = floatArg(m, 1);
    const std::int32_t life = intArg(m, 2), period = intArg(m, 3);
    returnFloat(m, mathlib::DoubleDecliningBalance(cost, salvage, life, period));
}

void TatMathLibrary::FutureValueProc(TatVirtualMachine& m) {
    const double rate = floatArg(m, 0);
    const std::int32_t n = intArg(m, 1);
    const double pmt = floatArg(m, 2), pv = floatArg(m, 3);
    returnFloat(m, mathlib::FutureValue(rate, n, pmt, pv, intArg(m, 4)));
}

void TatMathLibrary::InterestPaymentProc(TatVirtualMachine& m) {
    const double rate = floatArg(m, 0);
    const std::int32_t period = intArg(m, 1), n = intArg(m, 2);
    const double pv = floatArg(m, 3), fv = floatArg(m, 4);
    returnFloat(m, mathlib::InterestPayment(rate, period, n, pv, fv, intArg(m, 5)));
}

void TatMathLibrary::InterestRateProc(TatVirtualMachine& m) {
    const std::int32_t n = intArg(m, 0);
    const double pmt = floatArg(m, 1), pv = floatArg(m, 2), fv = floatArg(m, 3);
    returnFloat(m, mathlib::InterestRate(n, pmt, pv, fv, intArg(m, 4)));
}

void TatMathLibrary::NumberOfPeriodsProc(TatVirtualMachine& m) {
    const double rate = floatArg(m, 0), pmt = floatArg(m, 1), pv = floatArg(m, 2), fv = floatArg(m, 3);
    returnFloat(m, mathlib::NumberOfPeriods(rate, pmt, pv, fv, intArg(m, 4)));
}

void TatMathLibrary::PaymentProc(TatVirtualMachine& m) {
    const double rate = floatArg(m, 0);
    const std::int32_t n = intArg(m, 1);
    const double pv = floatArg(m, 2), fv = floatArg(m, 3);
    returnFloat(m, mathlib::Payment(rate, n, pv, fv, intArg(m, 4)));
}

void TatMathLibrary::PeriodPaymentProc(TatVirtualMachine& m) {
    const double rate = floatArg(m, 0);
    const std::int32_t period = intArg(m, 1), n = intArg(m, 2);
    const double pv = floatArg(m, 3), fv = floatArg(m, 4);
    returnFloat(m, mathlib::PeriodPayment(rate, period, n, pv, fv, intArg(m, 5)));
}

void TatMathLibrary::PresentValueProc(TatVirtualMachine& m) {
    const double rate = floatArg(m, 0);
    const std::int32_t n = intArg(m, 1);
    const double pmt = floatArg(m, 2), fv = floatArg(m, 3);
    returnFloat(m, mathlib::PresentValue(rate, n, pmt, fv, intArg(m, 4)));
}

void TatMathLibrary::SLNDepreciationProc(TatVirtualMachine& m) {
    const double cost = floatArg(m, 0), salvage = floatArg(m, 1);
    returnFloat(m, mathlib::SLNDepreciation(cost, salvage, intArg(m, 2)));
}

void TatMathLibrary::SYDDepreciationProc(TatVirtualMachine& m) {
    const double cost = floatArg(m, 0), salvage = floatArg(m, 1);
    const std::int32_t life = intArg(m, 2);
    returnFloat(m, mathlib::SYDDepreciation(cost, salvage, life, intArg(m, 3)));
}

// ---------------------------------------------------------------------------
// Registration

void TatMathLibrary::Init() {
    using L = TatMathLibrary;
    // The library's script class is created from its run-time class info. The routines and
    // constants below are added to it.
    TatClass* cls = Scripter()->DefineClass(&ClassInfo());
    using namespace mathlib;
    // The script API: name, arguments, optional trailing arguments, result
    // kind, by-reference positions, hint, handler.
    static const RoutineRow<L> kRoutines[] = {
        {"ArcCos", 1, 0, tkVariant, 0, {}, "X: Extended", &routine<&L::FunctionProc<&ArcCos>>},
        {"ArcSin", 1, 0, tkVariant, 0, {}, "X: Extended", &routine<&L::FunctionProc<&ArcSin>>},
        {"ArcTan2", 2, 0, tkVariant, 0, {}, "Y: Extended; X: Extended", &routine<&L::FunctionProc<&arcTan2>>},
        {"SinCos",
         3,
         0,
         tkNone,
         2,
         {1, 2},
         "Theta: Single; Sin: Single; Cos: Single",
         &routine<&L::SinCosProc>},
        {"Tan", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&tangent>>},
        {"Cotan", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&Cot>>},
        {"Secant", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&Sec>>},
        {"Cosecant", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&Csc>>},
        {"Hypot", 2, 0, tkVariant, 0, {}, "X: Single; Y: Single", &routine<&L::FunctionProc<&Hypot>>},
        {"RadToDeg", 1, 0, tkVariant, 0, {}, "Radians: Single", &routine<&L::FunctionProc<&RadToDeg>>},
        {"RadToGrad", 1, 0, tkVariant, 0, {}, "Radians: Single", &routine<&L::FunctionProc<&RadToGrad>>},
        {"RadToCycle", 1, 0, tkVariant, 0, {}, "Radians: Single", &routine<&L::FunctionProc<&RadToCycle>>},
        {"DegToRad", 1, 0, tkVariant, 0, {}, "Degrees: Single", &routine<&L::FunctionProc<&DegToRad>>},
        {"DegToGrad", 1, 0, tkVariant, 0, {}, "Degrees: Single", &routine<&L::FunctionProc<&DegToGrad>>},
        {"DegToCycle", 1, 0, tkVariant, 0, {}, "Degrees: Single", &routine<&L::FunctionProc<&DegToCycle>>},
        {"GradToRad", 1, 0, tkVariant, 0, {}, "Grads: Single", &routine<&L::FunctionProc<&GradToRad>>},
        {"GradToDeg", 1, 0, tkVariant, 0, {}, "Grads: Single", &routine<&L::FunctionProc<&GradToDeg>>},
        {"GradToCycle", 1, 0, tkVariant, 0, {}, "Grads: Single", &routine<&L::FunctionProc<&GradToCycle>>},
        {"CycleToRad", 1, 0, tkVariant, 0, {}, "Cycles: Single", &routine<&L::FunctionProc<&CycleToRad>>},
        {"CycleToDeg", 1, 0, tkVariant, 0, {}, "Cycles: Single", &routine<&L::FunctionProc<&CycleToDeg>>},
        {"CycleToGrad", 1, 0, tkVariant, 0, {}, "Cycles: Single", &routine<&L::FunctionProc<&CycleToGrad>>},
        {"Cot", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&Cot>>},
        {"Sec", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&Sec>>},
        {"Csc", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&Csc>>},
        {"Cosh", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&hypCos>>},
        {"Sinh", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&hypSin>>},
        {"Tanh", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&hypTan>>},
        {"CotH", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&CotH>>},
        {"SecH", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&SecH>>},
        {"CscH", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&CscH>>},
        {"ArcCot", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&ArcCot>>},
        {"ArcSec", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&ArcSec>>},
        {"ArcCsc", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&ArcCsc>>},
        {"ArcCosh", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&ArcCosh>>},
        {"ArcSinh", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&ArcSinh>>},
        {"ArcTanh", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&ArcTanh>>},
        {"ArcCotH", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&ArcCotH>>},
        {"ArcSecH", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&ArcSecH>>},
        {"ArcCscH", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&ArcCscH>>},
        {"LnXP1", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&LnXP1>>},
        {"Log10", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&Log10>>},
        {"Log2", 1, 0, tkVariant, 0, {}, "X: Single", &routine<&L::FunctionProc<&Log2>>},
        {"LogN", 2, 0, tkVariant, 0, {}, "Base: Single; X: Single", &routine<&L::FunctionProc<&LogN>>},
        {"IntPower", 2, 0, tkVariant, 0, {}, "Base: Single; Exponent: Integer", &routine<&L::IntPowerProc>},
        {"Power",
         2,
         0,
         tkVariant,
         0,
         {},
         "Base: Extended; Exponent: Extended",
         &routine<&L::FunctionProc<&Power>>},
        {"Frexp",
         3,
         0,
         tkNone,
         2,
         {1, 2},
         "X: Extended; Mantissa: Extended; Exponent: Integer",
         &routine<&L::FrexpProc>},
        {"Ldexp", 2, 0, tkVariant, 0, {}, "X: Single; P: Integer", &routine<&L::LdexpProc>},
        {"Ceil", 1, 0, tkInteger, 0, {}, "X: Single", &routine<&L::FunctionProc<&Ceil>>},
        {"Floor", 1, 0, tkInteger, 0, {}, "X: Single", &routine<&L::FunctionProc<&Floor>>},
        {"Min", 2, 0, tkInteger, 0, {}, "A: Integer; B: Integer", &routine<&L::MinProc>},
        {"Max", 2, 0, tkInteger, 0, {}, "A: Integer; B: Integer", &routine<&L::MaxProc>},
        {"RandG", 2, 0, tkVariant, 0, {}, "Mean: Single; StdDev: Single", &routine<&L::RandGProc>},
        {"IsNan", 1, 0, tkVariant, 0, {}, "AValue: Double", &routine<&L::FunctionProc<&isNan>>},
        {"IsInfinite", 1, 0, tkVariant, 0, {}, "AValue: Single", &routine<&L::FunctionProc<&isInfinite>>},
        {"Sign", 1, 0, tkEnumeration, 0, {}, "AValue: Integer", &routine<&L::SignProc>},
        {"CompareValue",
         3,
         1,
         tkEnumeration,
         0,
         {},
         "A: Extended; B: Extended; Epsilon: Extended = 0",
         &routine<&L::CompareValueProc>},
        {"SameValue",
         3,
         1,
         tkVariant,
         0,
         {},
         "A: Extended; B: Extended; Epsilon: Extended = 0",
         &routine<&L::SameValueProc>},
        {"IsZero", 2, 1, tkVariant, 0, {}, "A: Extended; Epsilon: Extended = 0", &routine<&L::IsZeroProc>},
        {"IfThen",
         3,
         1,
         tkInteger,
         0,
         {},
         "AValue: Boolean; ATrue: Integer; AFalse: Integer = 0",
         &routine<&L::IfThenProc>},
        {"IfThen2",
         3,
         0,
         tkVariant,
         0,
         {},
         "AValue: Boolean; ATrue: Variant; AFalse: Variant",
         &routine<&L::IfThen2Proc>},
        {"RandomRange",
         2,
         0,
         tkInteger,
         0,
         {},
         "AFrom: Integer; ATo: Integer",
         &routine<&L::RandomRangeProc>},
        {"InRange",
         3,
         0,
         tkVariant,
         0,
         {},
         "AValue: Integer; AMin: Integer; AMax: Integer",
         &routine<&L::InRangeProc>},
        {"EnsureRange",
         3,
         0,
         tkInteger,
         0,
         {},
         "AValue: Integer; AMin: Integer; AMax: Integer",
         &routine<&L::EnsureRangeProc>},
        {"DivMod",
         4,
         0,
         tkNone,
         2,
         {2, 3},
         "Dividend: Cardinal; Divisor: Word; Result: Word; Remainder: Word",
         &routine<&L::DivModProc>},
        {"RoundTo",
         2,
         0,
         tkVariant,
         0,
         {},
         "AValue: Extended; ADigit: TRoundToEXRangeExtended",
         &routine<&L::RoundToProc>},
        {"SimpleRoundTo",
         2,
         1,
         tkVariant,
         0,
         {},
         "AValue: Single; ADigit: TRoundToRange = -2",
         &routine<&L::SimpleRoundToProc>},
        {"DoubleDecliningBalance",
         4,
         0,
         tkVariant,
         0,
         {},
         "Cost: Extended; Salvage: Extended; Life: Integer; Period: Integer",
         &routine<&L::DoubleDecliningBalanceProc>},
        {"FutureValue",
         5,
         0,
         tkVariant,
         0,
         {},
         "Rate: Extended; NPeriods: Integer; Payment: Extended; PresentValue: Extended; PaymentTime: "
         "TPaymentTime",
         &routine<&L::FutureValueProc>},
        {"InterestPayment",
         6,
         0,
         tkVariant,
         0,
         {},
         "Rate: Extended; Period: Integer; NPeriods: Integer; PresentValue: Extended; FutureValue: Extended; "
         "PaymentTime: TPaymentTime",
         &routine<&L::InterestPaymentProc>},
        {"InterestRate",
         5,
         0,
         tkVariant,
         0,
         {},
         "NPeriods: Integer; Payment: Extended; PresentValue: Extended; FutureValue: Extended; PaymentTime: "
         "TPaymentTime",
         &routine<&L::InterestRateProc>},
        {"NumberOfPeriods",
         5,
         0,
         tkVariant,
         0,
         {},
         "Rate: Extended; Payment: Extended; PresentValue: Extended; FutureValue: Extended; PaymentTime: "
         "TPaymentTime",
         &routine<&L::NumberOfPeriodsProc>},
        {"Payment",
         5,
         0,
         tkVariant,
         0,
         {},
         "Rate: Extended; NPeriods: Integer; PresentValue: Extended; FutureValue: Extended; PaymentTime: "
         "TPaymentTime",
         &routine<&L::PaymentProc>},
        {"PeriodPayment",
         6,
         0,
         tkVariant,
         0,
         {},
         "Rate: Extended; Period: Integer; NPeriods: Integer; PresentValue: Extended; FutureValue: Extended; "
         "PaymentTime: TPaymentTime",
         &routine<&L::PeriodPaymentProc>},
        {"PresentValue",
         5,
         0,
         tkVariant,
         0,
         {},
         "Rate: Extended; NPeriods: Integer; Payment: Extended; FutureValue: Extended; PaymentTime: "
         "TPaymentTime",
         &routine<&L::PresentValueProc>},
        {"SLNDepreciation",
         3,
         0,
         tkVariant,
         0,
         {},
         "Cost: Extended; Salvage: Extended; Life: Integer",
         &routine<&L::SLNDepreciationProc>},
        {"SYDDepreciation",
         4,
         0,
         tkVariant,
         0,
         {},
         "Cost: Extended; Salvage: Extended; Life: Integer; Period: Integer",
         &routine<&L::SYDDepreciationProc>},
        {"VarIsEmpty", 1, 0, tkVariant, 0, {}, "V: Variant", &routine<&L::FunctionProc<&varIsEmpty>>},
        {"VarIsClear", 1, 0, tkVariant, 0, {}, "V: Variant", &routine<&L::FunctionProc<&varIsClear>>},
        {"VarIsOrdinal", 1, 0, tkVariant, 0, {}, "V: Variant", &routine<&L::FunctionProc<&varIsOrdinal>>},
        {"VarIsFloat", 1, 0, tkVariant, 0, {}, "V: Variant", &routine<&L::FunctionProc<&varIsFloat>>},
        {"VarIsNumeric", 1, 0, tkVariant, 0, {}, "V: Variant", &routine<&L::FunctionProc<&varIsNumeric>>},
        {"VarIsStr", 1, 0, tkVariant, 0, {}, "V: Variant", &routine<&L::FunctionProc<&varIsStr>>},
        {"VarIsArray", 1, 0, tkVariant, 0, {}, "A: Variant", &routine<&L::FunctionProc<&varIsArray>>},
    };
    // Registers each table row as a routine of the class, with its handler bound to this library.
    DefineRoutines<L>(cls, this, kRoutines);
#undef VORN_PROC
#undef VORN_FLOAT

    // The constants get byte kinds, signed where a value is negative. NegativeValue, ZeroValue and
    // PositiveValue match the -1, 0 and 1 that SignProc returns.
    const auto u8 = [](int v) { return Variant(std::uint8_t(v)); };
    const auto s8 = [](int v) { return Variant(std::int8_t(v)); };
    // The finance routines test time == 1, so ptStartOfPeriod selects start-of-period payments and
    // ptEndOfPeriod the default.
    cls->AddConstant(QStringLiteral("ptEndOfPeriod"), u8(0));
    cls->AddConstant(QStringLiteral("ptStartOfPeriod"), u8(1));
    cls->AddConstant(QStringLiteral("rmNearest"), u8(0));
    cls->AddConstant(QStringLiteral("rmDown"), u8(1));
    cls->AddConstant(QStringLiteral("rmUp"), u8(2));
    cls->AddConstant(QStringLiteral("rmTruncate"), u8(3));
    cls->AddConstant(QStringLiteral("exInvalidOp"), u8(0));
    cls->AddConstant(QStringLiteral("exDenormalized"), u8(1));
    cls->AddConstant(QStringLiteral("exZeroDivide"), u8(2));
    cls->AddConstant(QStringLiteral("exOverflow"), u8(3));
    cls->AddConstant(QStringLiteral("exUnderflow"), u8(4));
    cls->AddConstant(QStringLiteral("exPrecision"), u8(5));
    // The single-precision limits are stored as double values built with ldexp.
    cls->AddConstant(QStringLiteral("MinSingle"), Variant(std::ldexp(1.0, -126)));
    cls->AddConstant(QStringLiteral("MaxSingle"), Variant(std::ldexp(16777215.0, 104)));
    cls->AddConstant(QStringLiteral("MinDouble"), Variant(std::numeric_limits<double>::min()));
    cls->AddConstant(QStringLiteral("MaxDouble"), Variant(std::numeric_limits<double>::max()));
    // The processor's default NaN: quiet, with the sign bit set.
    cls->AddConstant(QStringLiteral("NaN"),
                     Variant(std::bit_cast<double>(std::uint64_t(0xFFF8000000000000u))));
    cls->AddConstant(QStringLiteral("Infinity"), Variant(std::numeric_limits<double>::infinity()));
    cls->AddConstant(QStringLiteral("NegInfinity"), Variant(-std::numeric_limits<double>::infinity()));
    cls->AddConstant(QStringLiteral("NegativeValue"), s8(-1));
    cls->AddConstant(QStringLiteral("ZeroValue"), u8(0));
    cls->AddConstant(QStringLiteral("PositiveValue"), s8(1));
}

} // namespace vorn

// The numeric functions behind the Math library's routines.

#include "engine/scripting/lib_math.h"
#include "platform/rtl/sys_errors.h"

#include <QString>

#include <cfenv>
#include <cmath>
#include <limits>

#include "platform/rtl/random.h"

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

using namespace mathlib;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;

struct UnaryCase {
    const char* name;
    double (*f)(double);
    double x;
    double expected; // NaN: a NaN is expected
};

TEST(MathFunctions, TrigonometryAndHyperbolicTable) {
    const UnaryCase cases[] = {
        {"ArcCos 1", ArcCos, 1, 0},
        {"ArcCos -1", ArcCos, -1, kPi},
        {"ArcCos 0.5", ArcCos, 0.5, std::acos(0.5)},
        {"ArcCos outside", ArcCos, 1.5, NAN},
        {"ArcSin 0.5", ArcSin, 0.5, std::asin(0.5)},
        {"ArcSin outside", ArcSin, -2, NAN},
        {"Cot", Cot, 1, 1 / std::tan(1.0)},
        {"Cot 0", Cot, 0, kInf},
        {"Sec", Sec, 1, 1 / std::cos(1.0)},
        {"Csc", Csc, 1, 1 / std::sin(1.0)},
        {"CotH", CotH, 1, 1 / std::tanh(1.0)},
        {"SecH", SecH, 1, 1 / std::cosh(1.0)},
        {"CscH", CscH, 1, 1 / std::sinh(1.0)},
        {"ArcCot 0", ArcCot, 0, kPi / 2},
        {"ArcCot tiny", ArcCot, 1e-13, kPi / 2},
        {"ArcCot 1", ArcCot, 1, kPi / 4},
        {"ArcSec 0", ArcSec, 0, kInf},
        {"ArcSec 2", ArcSec, 2, std::acos(0.5)},
        {"ArcCsc 0", ArcCsc, 0, kInf},
        {"ArcCsc 2", ArcCsc, 2, std::asin(0.5)},
        {"ArcCosh 2", ArcCosh, 2, std::acosh(2.0)},
        {"ArcCosh 1E308", ArcCosh, 1e308, 709.889355822726},
        {"ArcCosh below 1", ArcCosh, 0.5, NAN},
        {"ArcSinh 1", ArcSinh, 1, std::asinh(1.0)},
        {"ArcSinh -1E8", ArcSinh, -1e8, -19.11382792451231},
        {"ArcSinh -1E5", ArcSinh, -1e5, -12.206072645555174},
        {"ArcSinh 1E-10", ArcSinh, 1e-10, 1e-10},
        {"ArcSinh 1E200", ArcSinh, 1e200, 461.2101657793691},
        {"ArcTanh 1", ArcTanh, 1, kInf},
        {"ArcTanh -1", ArcTanh, -1, -kInf},
        {"ArcTanh 0.5", ArcTanh, 0.5, std::atanh(0.5)},
        {"ArcTanh 1E-10", ArcTanh, 1e-10, 1e-10},
        {"ArcTanh outside", ArcTanh, 2, NAN},
        {"ArcCotH 1", ArcCotH, 1, kInf},
        {"ArcCotH -1", ArcCotH, -1, -kInf},
        {"ArcCotH 2", ArcCotH, 2, 0.5 * std::log(3.0)},
        {"ArcCotH -1E10", ArcCotH, -1e10, -1e-10},
        {"ArcCotH inside", ArcCotH, 0.5, NAN},
        {"ArcSecH 0", ArcSecH, 0, kInf},
        {"ArcSecH 0.5", ArcSecH, 0.5, std::log((std::sqrt(0.75) + 1) / 0.5)},
        {"ArcCscH 0", ArcCscH, 0, kInf},
        {"ArcCscH 1", ArcCscH, 1, std::asinh(1.0)},
        {"ArcCscH -1", ArcCscH, -1, -std::asinh(1.0)},
        {"ArcCscH -1E-10", ArcCscH, -1e-10, -23.7189981105004},
        {"ArcCscH 1E10", ArcCscH, 1e10, 1e-10},
    };
    for (const auto& c : cases) {
        const double got = c.f(c.x);
        // Each row picks its check from the expected value: a NaN only requires a NaN back, an
        // infinity must match exactly, sign included, and a finite value may differ by 1e-14 times
        // the larger of 1 and its magnitude. For ArcCosh 1E308 that allows about 7.1e-12.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << c.name;
        else if (std::isinf(c.expected))
            EXPECT_EQ(got, c.expected) << c.name;
        else
            EXPECT_NEAR(got, c.expected, 1e-14 * std::fmax(1, std::fabs(c.expected))) << c.name;
    }
}

// The expectations use exact equality, so each conversion must give the bit-identical result of
// the one multiplication or division written on the right. GradToDeg(100) must come out exactly
// 90, and CycleToGrad(0.25) exactly 100.
TEST(MathFunctions, AngleUnitsAreOneMultiplicationOrDivision) {
    EXPECT_EQ(RadToDeg(kPi), kPi * 57.29577951308232);
    EXPECT_EQ(DegToRad(180), 180 * 0.017453292519943295);
    EXPECT_EQ(RadToGrad(1), 63.66197723675813);
    EXPECT_EQ(GradToRad(1), 0.015707963267948967);
    EXPECT_EQ(RadToCycle(kPi), kPi / 6.283185307179586);
    EXPECT_EQ(CycleToRad(1), 6.283185307179586);
    EXPECT_EQ(DegToGrad(90), 90 * 1.1111111111111112);
    EXPECT_EQ(GradToDeg(100), 90);
    EXPECT_EQ(DegToCycle(90), 90 * 0.017453292519943295 / 6.283185307179586);
    EXPECT_EQ(GradToCycle(100), 100 * 0.015707963267948967 / 6.283185307179586);
    EXPECT_EQ(CycleToDeg(0.5), 180);
    EXPECT_EQ(CycleToGrad(0.25), 100);
}

TEST(MathFunctions, HypotOfLargerAndSmaller) {
    // The sign of a side does not matter, and two zero sides must give 0 rather than a NaN from
    // the ratio of the smaller side to the larger.
    EXPECT_EQ(Hypot(3, 4), 5);
    EXPECT_EQ(Hypot(-4, 0), 4);
    EXPECT_EQ(Hypot(0, 0), 0);
    // No overflow on the way, unlike the plain formula.
    EXPECT_NEAR(Hypot(1e200, 1e200), std::sqrt(2.0) * 1e200, 1e186);
}

TEST(MathFunctions, HypotWithAnInfiniteSideIsInfinite) {
    // b / a of two infinities is NaN; the length is still infinite.
    const double inf = HUGE_VAL;
    // An infinite side gives an infinite length even when the other side is NaN. Only a NaN paired
    // with a finite side yields NaN, as the last check shows.
    const double sides[][2] = {{inf, inf}, {-inf, inf}, {inf, -inf}, {inf, 3},
                               {0, -inf},  {inf, NAN},  {NAN, -inf}};
    for (const auto& side : sides)
        EXPECT_EQ(Hypot(side[0], side[1]), inf) << side[0] << " " << side[1];
    EXPECT_TRUE(std::isnan(Hypot(NAN, 3)));
}

TEST(MathFunctions, LogarithmsAndPowers) {
    // Log10 of 0 is negative infinity and of a negative number is NaN. Log10 and Log2 must match
    // the natural log times the literal factor bit for bit.
    EXPECT_EQ(Log10(0), -kInf);
    EXPECT_EQ(Log10(1000), std::log(1000.0) * 0.4342944819032518);
    EXPECT_EQ(Log2(8), std::log(8.0) * 1.4426950408889634);
    EXPECT_EQ(LogN(2, 8), std::log(8.0) / std::log(2.0));
    EXPECT_EQ(LnXP1(1e-20), 1e-20); // accurate near 0
    EXPECT_TRUE(std::isnan(Log10(-1)));

    // IntPower returns exact integer powers, and a negative exponent gives the reciprocal, so 2 to
    // the -2 is 0.25. 0 to the 0 is 1, and 0 to the -1 is positive infinity.
    EXPECT_EQ(IntPower(2, 10), 1024);
    EXPECT_EQ(IntPower(2, -2), 0.25);
    EXPECT_EQ(IntPower(0, 0), 1);
    EXPECT_EQ(IntPower(-3, 3), -27);
    EXPECT_EQ(IntPower(0, -1), kInf);
    // The smallest integer has a magnitude too.
    EXPECT_EQ(IntPower(2, std::numeric_limits<std::int32_t>::min()), 0);
    // 2 to the INT32_MIN underflows to 0, while 1 to any exponent stays 1.
    EXPECT_EQ(IntPower(1, std::numeric_limits<std::int32_t>::min()), 1);

    // A negative base is accepted only with an integral exponent: (-2)^3 is -8, but the cube root
    // of -8 through Power is NaN.
    EXPECT_TRUE(std::isnan(Power(-8, 1.0 / 3)));
    EXPECT_EQ(Power(0, 0), 1);
    EXPECT_EQ(Power(2, -2), 0.25);
    EXPECT_EQ(Power(-2, 3), -8);
    EXPECT_EQ(Power(0, 2.5), 0);
    // The general path must equal exp(0.5 * ln 4) exactly, not merely the square root 2.
    EXPECT_EQ(Power(4, 0.5), std::exp(0.5 * std::log(4.0)));
    EXPECT_EQ(Power(2, 3e9), kInf); // beyond the integer range: Exp(y Ln x)
    EXPECT_TRUE(std::isnan(Power(2, NAN)));
    // A zero exponent gives 1 even for a NaN base, while a NaN exponent gives NaN.
    EXPECT_EQ(Power(NAN, 0), 1);
    EXPECT_EQ(Power(2, kInf), kInf);
    EXPECT_EQ(Power(0, -1), kInf);
}

TEST(MathFunctions, FrexpAndLdexp) {
    const struct {
        double x, mantissa;
        std::int32_t exponent;
    } cases[] = {{8, 0.5, 4}, {-3, -0.75, 2}, {0, 0, 0}, {0.1, 0.8, -3}, {kInf, kInf, 0}};
    // The outputs start at 99, so each case proves that Frexp writes both the mantissa and the
    // exponent. 8 splits as 0.5 * 2^4, -3 as -0.75 * 2^2, and 0.1 as 0.8 * 2^-3.
    for (const auto& c : cases) {
        double m = 99;
        std::int32_t e = 99;
        Frexp(c.x, m, e);
        EXPECT_DOUBLE_EQ(m, c.mantissa) << c.x;
        EXPECT_EQ(e, c.exponent) << c.x;
    }
    double m = 0;
    // The exponent starts at 7 to show that a NaN input resets it to 0.
    std::int32_t e = 7;
    Frexp(NAN, m, e);
    EXPECT_TRUE(std::isnan(m));
    EXPECT_EQ(e, 0);
    EXPECT_EQ(Ldexp(3, 4), 48);
    EXPECT_EQ(Ldexp(1, -1), 0.5);
    // A result beyond the double range becomes infinity rather than an error.
    EXPECT_EQ(Ldexp(1, 5000), kInf);
}

// Results keep only the low 32 bits of the integer. Ceil(2147483647.5) is 2147483648, which wraps
// to INT32_MIN, while NaN, the infinities and 1e300 all give 0.
TEST(MathFunctions, CeilAndFloorCutTo32Bits) {
    const struct {
        double x;
        std::int32_t ceil, floor;
    } cases[] = {
        {-0.5, 0, -1},
        {2.0, 2, 2},
        {2.1, 3, 2},
        {-2.1, -2, -3},
        {0, 0, 0},
        {1e10, 1410065408, 1410065408}, // low 32 bits of 10,000,000,000
        {2147483647.5, std::numeric_limits<std::int32_t>::min(), 2147483647},
        {NAN, 0, 0},
        {kInf, 0, 0},
        {-kInf, 0, 0},
        {1e300, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ceil(c.x), c.ceil) << c.x;
        EXPECT_EQ(Floor(c.x), c.floor) << c.x;
    }
}

TEST(MathFunctions, RoundToHalvesToEven) {
    const struct {
        double value;
        std::int32_t digit;
        double expected;
    } cases[] = {{2.5, 0, 2},          {3.5, 0, 4},       {-2.5, 0, -2},   {1.2345, -2, 1.23},
                 {1.235, -2, 1.24},    {1250, 2, 1200},   {1350, 2, 1400}, {123.456, -1, 123.5},
                 {5e15, 0, 5e15},      {1e300, 0, 1e300}, {0.5, -20, 0.5}, {1e300, -20, 1e300},
                 {-1e300, -20, -1e300}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundTo(c.value, c.digit), c.expected) << c.value << " " << c.digit;
    EXPECT_TRUE(std::isnan(RoundTo(NAN, 0)));
    EXPECT_EQ(RoundTo(kInf, 0), kInf);
    // Digits outside -20..20 throw EInvalidArgument carrying the generic message, not a routine
    // name.
    for (const std::int32_t digit : {21, -21, 300}) {
        try {
            RoundTo(1, digit);
            ADD_FAILURE() << digit;
        } catch (const EInvalidArgument& e) {
            EXPECT_EQ(e.message(), "Invalid argument");
        }
    }
}

TEST(MathFunctions, RoundToRestoresTheCallersRoundingMode) {
    // The caller's mode is saved first and restored last so later tests run under the default
    // mode. Under FE_UPWARD, 2.5 must still round to 2, and the mode must read back unchanged.
    const int saved = std::fegetround();
    std::fesetround(FE_UPWARD);
    EXPECT_EQ(RoundTo(2.5, 0), 2);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    std::fesetround(saved);
}

TEST(MathFunctions, SimpleRoundToHalvesAwayFromZero) {
    // Ties go away from zero here, so 2.5 becomes 3 and 1250 at digit 2 becomes 1300.
    EXPECT_EQ(SimpleRoundTo(2.5, 0), 3);
    EXPECT_EQ(SimpleRoundTo(-2.5, 0), -3);
    EXPECT_DOUBLE_EQ(SimpleRoundTo(1.234, -2), 1.23);
    EXPECT_EQ(SimpleRoundTo(1250, 2), 1300);
    // Too large to scale to that digit: nothing to round there.
    EXPECT_EQ(SimpleRoundTo(1e200, -128), 1e200);
    EXPECT_EQ(SimpleRoundTo(-1e200, -128), -1e200);
    EXPECT_TRUE(std::isnan(SimpleRoundTo(NAN, -2)));
}

TEST(MathFunctions, ComparisonsWithTolerance) {
    // The default tolerance accepts a gap of 1e-13 but not 0.001, and it scales with magnitude, so
    // 1e20 and 1e20 + 1e7 count as the same. An explicit epsilon widens it, and NaN never equals
    // NaN.
    EXPECT_TRUE(SameValue(1, 1 + 1e-13));
    EXPECT_FALSE(SameValue(1, 1.001));
    EXPECT_TRUE(SameValue(1, 1.001, 0.01));
    EXPECT_FALSE(SameValue(NAN, NAN));
    EXPECT_TRUE(SameValue(1e20, 1e20 + 1e7)); // relative tolerance
    // The default zero threshold lies between 1e-12 and 2e-12.
    EXPECT_TRUE(IsZero(1e-12));
    EXPECT_FALSE(IsZero(2e-12));
    EXPECT_TRUE(IsZero(0.05, 0.1));
    // CompareValue returns -1, 0 or 1. Values within tolerance compare as 0, and a NaN on the left
    // ranks above 1.
    EXPECT_EQ(CompareValue(1, 2), -1);
    EXPECT_EQ(CompareValue(2, 1), 1);
    EXPECT_EQ(CompareValue(1, 1 + 1e-13), 0);
    EXPECT_EQ(CompareValue(NAN, 1), 1);
    EXPECT_EQ(CompareValue(1, 1.5, 1), 0);
}

TEST(MathFunctions, AnInfinityIsTheSameValueAsItselfAndOnlyAsItself) {
    const double inf = HUGE_VAL;
    const struct {
        double a, b, epsilon;
        bool same;
        std::int32_t order;
    } cases[] = {
        {inf, inf, 0, true, 0},         {-inf, -inf, 0, true, 0}, {inf, inf, 0.5, true, 0},
        {-inf, inf, 0, false, -1},      {inf, -inf, 0, false, 1}, {inf, 1e308, 0, false, 1},
        {1e308, inf, 1e300, false, -1}, {NAN, inf, 0, false, 1},  {inf, NAN, 0, false, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameValue(c.a, c.b, c.epsilon), c.same) << c.a << " " << c.b;
        EXPECT_EQ(CompareValue(c.a, c.b, c.epsilon), c.order) << c.a << " " << c.b;
    }
}

TEST(MathFunctions, DivModAndItsErrors) {
    // Quotient and remainder are 16-bit. 4294967295 / 65535 is 65537 and 100000 / 1 is 100000,
    // both above 65535, so both overflow, and a zero divisor raises its own exception.
    std::uint16_t q = 0, r = 0;
    DivMod(7, 2, q, r);
    EXPECT_EQ(q, 3);
    EXPECT_EQ(r, 1);
    EXPECT_THROW(DivMod(4294967295u, 65535, q, r), EIntOverflow); // 65537 does not fit
    EXPECT_THROW(DivMod(100000, 1, q, r), EIntOverflow);
    EXPECT_THROW(DivMod(1, 0, q, r), EDivByZero);
    // The repeated calls check the exception texts, which are generic rather than routine names.
    try {
        DivMod(100000, 1, q, r);
    } catch (const EIntOverflow& e) {
        EXPECT_EQ(e.message(), "Integer overflow");
    }
    try {
        DivMod(1, 0, q, r);
    } catch (const EDivByZero& e) {
        EXPECT_EQ(e.message(), "Division by zero");
    }
}

TEST(MathFunctions, RandomRangeStaysBelowTheUpperBound) {
    // The result lies in the half-open range from the smaller bound to the larger, whichever order
    // the bounds arrive in, so 5 and 8 give 5, 6 or 7.
    for (int i = 0; i < 200; ++i) {
        const std::int32_t v = RandomRange(5, 8);
        EXPECT_GE(v, 5);
        EXPECT_LT(v, 8);
        const std::int32_t w = RandomRange(8, 5);
        EXPECT_GE(w, 5);
        EXPECT_LT(w, 8);
    }
    EXPECT_EQ(RandomRange(4, 4), 4);
    // The widest range does not overflow.
    const std::int32_t lo = std::numeric_limits<std::int32_t>::min(),
                       hi = std::numeric_limits<std::int32_t>::max();
    // The widest range spans 2^32 - 1 values, one more than fits in a signed 32-bit difference.
    for (int i = 0; i < 50; ++i)
        EXPECT_LT(RandomRange(lo, hi), hi);
}

TEST(MathFunctions, GeneratorIsDeterministicFromItsSeed) {
    // The seed sets shared generator state, so repeating the same calls in the same order after
    // reseeding must reproduce the same values.
    SetRandSeed(12345);
    const double a = RandomFloat();
    const std::uint32_t b = RandomInt(1000);
    SetRandSeed(12345);
    EXPECT_EQ(RandomFloat(), a);
    EXPECT_EQ(RandomInt(1000), b);
    // RandomInt(0) returns 0 rather than dividing by zero.
    EXPECT_EQ(RandomInt(0), 0u);
    double sum = 0, squares = 0;
    const int n = 20000;
    // Over 20000 draws, the sample mean and the spread around the given mean 10 must land within
    // 0.1 of the requested 10 and 2.
    for (int i = 0; i < n; ++i) {
        const double g = RandomGauss(10, 2);
        sum += g;
        squares += (g - 10) * (g - 10);
    }
    EXPECT_NEAR(sum / n, 10, 0.1);
    EXPECT_NEAR(std::sqrt(squares / n), 2, 0.1);
}

// ---- finance

template <class F> QString argErrorOf(F&& f) {
    // Runs f and returns the message of an EInvalidArgument it throws, or an empty QString when f
    // returns normally. Other exception types propagate to the test.
    try {
        f();
    } catch (const EInvalidArgument& e) {
        return e.message();
    }
    return QString();
}

TEST(MathFunctions, AnnuityFormulas) {
    // A loan of 1000 over 12 periods at 1 %: the payment balances it.
    const double pmt = Payment(0.01, 12, 1000, 0, 0);
    // The payment is negative, flowing out against the positive loan. Each inverse routine below
    // must recover its own input from it.
    EXPECT_NEAR(pmt, -88.84878867834166, 1e-10);
    EXPECT_NEAR(PresentValue(0.01, 12, pmt, 0, 0), 1000, 1e-9);
    EXPECT_NEAR(FutureValue(0.01, 12, pmt, 1000, 0), 0, 1e-9);
    EXPECT_NEAR(NumberOfPeriods(0.01, pmt, 1000, 0, 0), 12, 1e-9);
    EXPECT_NEAR(InterestRate(12, pmt, 1000, 0, 0), 0.01, 1e-12);
    // Payments at the start of each period.
    const double early = Payment(0.01, 12, 1000, 0, 1);
    // Paying at the start of each period saves one period of interest, so the payment is the
    // end-of-period one divided by 1.01.
    EXPECT_NEAR(early, pmt / 1.01, 1e-10);
    EXPECT_NEAR(InterestRate(12, early, 1000, 0, 1), 0.01, 1e-12);
    // Interest and principal of a period add up to the payment.
    for (int per = 1; per <= 12; ++per)
        EXPECT_NEAR(InterestPayment(0.01, per, 12, 1000, 0, 0) + PeriodPayment(0.01, per, 12, 1000, 0, 0),
                    pmt, 1e-9)
            << per;
    // First-period interest is rate times the full balance, 0.01 * 1000, with the payment's sign.
    EXPECT_NEAR(InterestPayment(0.01, 1, 12, 1000, 0, 0), -10, 1e-9);
    // Rate 0 and a tiny rate.
    EXPECT_EQ(Payment(0, 10, 1000, 0, 0), -100);
    EXPECT_EQ(FutureValue(0, 10, -100, 0, 0), 1000);
    EXPECT_NEAR(Payment(1e-6, 10, 1000, 0, 0), -100.0005500, 1e-6);
    EXPECT_NEAR(NumberOfPeriods(0, -100, 1000, 0, 0), 10, 1e-12);
    EXPECT_NEAR(InterestRate(10, -100, 1000, 0, 0), 0, 1e-15);
    EXPECT_NEAR(InterestRate(10, -120, 1000, 0, 0), 0.034601537996533, 1e-12);
    // A huge compound factor: the limits.
    EXPECT_NEAR(Payment(1, 60, 1000, 0, 0), -1000, 1e-9);
    EXPECT_NEAR(PresentValue(1, 2000, -10, 0, 0), 10, 1e-12);
}

TEST(MathFunctions, InterestRateFindsTheRateOfEveryPlainAnnuity) {
    // That makes 7 rates, 5 terms, 2 timings and 2 future values, 140 annuities in all. For rate
    // 0.0001 the allowed error is 1.1e-10.
    for (const double rate : {0.0001, 0.001, 0.01, 0.05, 0.1, 0.2, 0.5})
        for (const std::int32_t n : {2, 5, 12, 60, 360})
            for (const std::int32_t time : {0, 1})
                for (const double fv : {0.0, -500.0}) {
                    const double pmt = Payment(rate, n, 1000, fv, time);
                    // The payment of a small rate carries the cancellation in C - 1.
                    EXPECT_NEAR(InterestRate(n, pmt, 1000, fv, time), rate, 1e-9 * rate + 1e-11)
                        << rate << " " << n << " " << time << " " << fv;
                }
}

TEST(MathFunctions, FinanceArgumentErrorsNameTheRoutine) {
    // Finance routines put their own name in the message. A rate of -1 makes the growth factor 1 +
    // rate zero.
    EXPECT_EQ(argErrorOf([] { FutureValue(-1, 10, 1, 1, 0); }), "FutureValue");
    EXPECT_EQ(argErrorOf([] { FutureValue(1, 60, 1, 1, 0); }), "FutureValue"); // compound factor > 1E16
    EXPECT_EQ(argErrorOf([] { PresentValue(-2, 10, 1, 1, 0); }), "PresentValue");
    EXPECT_EQ(argErrorOf([] { Payment(-1, 10, 1, 1, 0); }), "Payment");
    // The period must lie in 1..n, so 0 and 11 fail for 10 periods.
    EXPECT_EQ(argErrorOf([] { InterestPayment(0.1, 0, 10, 1, 1, 0); }), "InterestPayment");
    EXPECT_EQ(argErrorOf([] { InterestPayment(0.1, 11, 10, 1, 1, 0); }), "InterestPayment");
    EXPECT_EQ(argErrorOf([] { PeriodPayment(0.1, 11, 10, 1, 1, 0); }), "PeriodPayment");
    // Both a zero payment against a zero present value and a positive payment against positive
    // values are rejected.
    EXPECT_EQ(argErrorOf([] { NumberOfPeriods(0.1, 0, 0, 1, 0); }), "NumberOfPeriods");
    EXPECT_EQ(argErrorOf([] { NumberOfPeriods(0.1, 100, 1000, 5000, 0); }), "NumberOfPeriods");
    // Zero periods are rejected.
    EXPECT_EQ(argErrorOf([] { InterestRate(0, -100, 1000, 0, 0); }), "InterestRate");
    EXPECT_EQ(argErrorOf([] { InterestRate(10, 100, 1000, 0, 0); }), "InterestRate"); // no solution
    // A life of 0 is rejected, since straight-line depreciation divides by it.
    EXPECT_EQ(argErrorOf([] { SLNDepreciation(1000, 100, 0); }), "SLNDepreciation");
}

TEST(MathFunctions, Depreciation) {
    // Straight line: (1000 - 100) / 9 = 100 per period.
    EXPECT_EQ(SLNDepreciation(1000, 100, 9), 100);
    // Life 3 gives a year sum of 6, so year 1 takes 900 * 3/6 = 450 and year 3 takes 900 * 1/6 =
    // 150. Years past the life, or cost equal to salvage, give 0.
    EXPECT_EQ(SYDDepreciation(1000, 100, 3, 1), 450);
    EXPECT_EQ(SYDDepreciation(1000, 100, 3, 3), 150);
    EXPECT_EQ(SYDDepreciation(1000, 100, 3, 4), 0);
    EXPECT_EQ(SYDDepreciation(100, 100, 3, 1), 0);
    EXPECT_GT(SYDDepreciation(1e9, 0, 100000, 1), 0); // no 32-bit overflow
    // The rate is 2 / life. At life 5, years 1 and 2 take 400 and 240, leaving 360, 216 and then
    // 129.6. Year 5 would take 51.84 but is held to 129.6 - 100. At life 2 the rate is 1, so year
    // 1 stops at 900.
    EXPECT_EQ(DoubleDecliningBalance(1000, 100, 2, 1), 900);
    EXPECT_EQ(DoubleDecliningBalance(1000, 100, 2, 2), 0);
    EXPECT_EQ(DoubleDecliningBalance(1000, 100, 5, 1), 400);
    EXPECT_EQ(DoubleDecliningBalance(1000, 100, 5, 2), 240);
    EXPECT_NEAR(DoubleDecliningBalance(1000, 100, 5, 5), 29.6, 1e-9); // capped at book - salvage
    // Salvage 900 leaves only 100 to depreciate, all taken in year 1, and period 0 gives 0.
    EXPECT_EQ(DoubleDecliningBalance(1000, 900, 5, 3), 0);
    EXPECT_EQ(DoubleDecliningBalance(1000, 100, 5, 0), 0);
}

} // namespace
} // namespace vorn::test

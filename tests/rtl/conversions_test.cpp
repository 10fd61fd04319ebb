/*
 * Checks the runtime library's conversions between text and numbers. Float formatting is tested in
 * the general 15-digit form and at every precision from 1 to 17, with the C library's printf
 * serving as an oracle for the digits and the sign. Other tests cover the decimal separator, taken
 * from explicit settings or from the settings in force, and currency given as a 64-bit integer
 * scaled by 10000. Parsing is tested for floats, for 32- and 64-bit integers in decimal and
 * hexadecimal and for booleans, together with the class names, messages and base classes of the
 * exceptions that the raise helpers throw.
 */
#include "platform/rtl/conversions.h"
#include "test_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vorn {
namespace {

// Invariant settings with a point separator, passed explicitly so that results don't depend on the
// settings in force.
const FormatSettings kPoint = FormatSettings::invariant();

struct FloatCase {
    double value;
    const char* text;
};

TEST(FloatToStr, GeneralFormatWith15SignificantDigits) {
    // Fifteen significant digits decide the form: 1e14 still prints as an integer, 1e15 switches
    // to exponent form, and 999999999999999.9 rounds up to 1E15; values below 1e-4 also go to
    // exponent form, negative zero loses its sign, and NaN and the infinities print as names.
    const FloatCase cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-1.5, "-1.5"},
        {100.0, "100"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {1e14, "100000000000000"},
        {1e15, "1E15"},
        {999999999999999.9, "1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {-1.5e-7, "-1.5E-7"},
        {1e100, "1E100"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value, kPoint), QString::fromLatin1(c.text)) << c.text;
}

// Significant digits (no trailing zeros) and the power of ten of the first one.
std::pair<std::string, int> significantDigits(const std::string& text) {
    // Example: "-1.50E-7" splits into mantissa "-1.50" and exponent -7; the digits are "150" with
    // one before the point, first is 0, so the exponent stays -7, and dropping trailing zeros
    // leaves "15".
    std::string mantissa = text;
    int exponent = 0;
    const auto e = text.find_first_of("eE");
    if (e != std::string::npos) {
        mantissa = text.substr(0, e);
        exponent = std::stoi(text.substr(e + 1));
    }
    std::string digits;
    // -1 marks that no point was seen, in which case every digit is an integer digit.
    int integerDigits = -1;
    for (char c : mantissa) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == '.')
            integerDigits = int(digits.size());
    }
    if (integerDigits < 0) integerDigits = int(digits.size());
    // Leading zeros move the first significant digit right: "0.0001" gives digits "00001", one
    // integer digit and first 4, so the exponent becomes 1 - 1 - 4 = -4; the text must hold a
    // nonzero digit, or first is npos.
    const auto first = digits.find_first_not_of('0');
    exponent += integerDigits - 1 - int(first);
    digits = digits.substr(first);
    digits.erase(digits.find_last_not_of('0') + 1);
    return {digits, exponent};
}

// Every precision's significant digits and sign are those of printf's "%.*e".
void expectRoundsLikePrintf(const std::vector<double>& values) {
    // 64 bytes hold any %.*e result of up to 17 digits, with its sign and a three-digit exponent.
    char oracle[64];
    for (double value : values) {
        // Zero is skipped because significantDigits needs a nonzero digit; negative zero compares
        // equal and is skipped too, since FloatToStr prints it unsigned.
        if (value == 0) continue;
        for (int precision = 1; precision <= 17; ++precision) {
            // %.*e prints precision - 1 digits after the point, which is precision significant
            // digits, the same count given to FloatToStrPrecision.
            std::snprintf(oracle, sizeof oracle, "%.*e", precision - 1, value);
            const std::string text = FloatToStrPrecision(value, precision, kPoint).toStdString();
            // Comparing digit strings and exponents makes the check ignore whether the text came
            // out in fixed or exponent form.
            ASSERT_EQ(significantDigits(text), significantDigits(oracle))
                << text << " vs " << oracle << " at " << precision;
            // The sign is checked separately because significantDigits drops it.
            ASSERT_EQ(text[0] == '-', value < 0) << text;
        }
    }
}

TEST(FloatToStr, RoundsLikePrintfAtEveryPrecision) {
    std::vector<double> values = {100000000000000.5,
                                  0.1 + 0.2,
                                  1.0 / 3.0,
                                  5e-324,
                                  2.5e-310,
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  9.5,
                                  0.125,
                                  999999999999999.4,
                                  1.5};
    // The fixed seed 19 gives the same values on every run.
    std::mt19937_64 random(19);
    for (int i = 0; i < 3000; ++i) {
        double value = 0;
        // Random bit patterns reach every exponent, subnormals included; infinities, NaNs and
        // zeros are filtered out.
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value) && value != 0) values.push_back(value);
        // Multiples of 1/64 from -50000 up to below 1512500 are exactly representable, so they
        // give exact decimal ties at some precisions.
        values.push_back(double(random() % 100000000) / 64.0 - 50000.0);
    }
    expectRoundsLikePrintf(values);
}

// Exact ties at some precision, values next to a carry into the next power of
// ten, powers of ten and two, the ends of the normal and subnormal ranges.
TEST(FloatToStr, RoundsAwkwardValuesLikePrintfAtEveryPrecision) {
    const double min = std::numeric_limits<double>::min();
    const double max = std::numeric_limits<double>::max();
    std::vector<double> values = {0.5,
                                  1.5,
                                  2.5,
                                  0.125,
                                  0.375,
                                  8.5e-5,
                                  1234567890123456.5,
                                  9007199254740993.0,
                                  2.0000000000000004,
                                  0.30000000000000004,
                                  9.999999999999999e22,
                                  99999999999999.99,
                                  0.1,
                                  1e-5,
                                  1e15,
                                  1e16,
                                  1e17,
                                  1e22,
                                  1e23,
                                  1e-7,
                                  1e300,
                                  123e-300,
                                  3.0e-5,
                                  0.00015,
                                  std::ldexp(1.0, 63),
                                  std::ldexp(1.0, 1023),
                                  std::ldexp(1.0, -1074),
                                  std::nextafter(min, 0.0),
                                  std::nextafter(max, 0.0),
                                  min,
                                  max,
                                  1e-320,
                                  double(0.1f),
                                  16777217.0};
    // n is fixed first, so the loop mirrors only the original values and not the negatives it
    // appends.
    for (std::size_t i = 0, n = values.size(); i < n; ++i)
        values.push_back(-values[i]);
    expectRoundsLikePrintf(values);
    // Negative zero, which the oracle loop skips, prints without a sign.
    EXPECT_EQ(FloatToStrPrecision(-0.0, 7, kPoint), QStringLiteral("0"));
    // The smallest subnormal and the largest double, in the 15-digit general form.
    EXPECT_EQ(FloatToStr(4.9406564584124654e-324, kPoint), QStringLiteral("4.94065645841247E-324"));
    EXPECT_EQ(FloatToStr(1.7976931348623157e308, kPoint), QStringLiteral("1.79769313486232E308"));
    EXPECT_EQ(FloatToStr(0.00015, kPoint), QStringLiteral("0.00015"));
    // Ties at one digit: 0.5 is already one digit, 2.5 rounds to even and gives 2, and 9.5 rounds
    // to 10, carrying into the form 1E1.
    EXPECT_EQ(FloatToStrPrecision(0.5, 1, kPoint), QStringLiteral("0.5"));
    EXPECT_EQ(FloatToStrPrecision(2.5, 1, kPoint), QStringLiteral("2"));
    EXPECT_EQ(FloatToStrPrecision(9.5, 1, kPoint), QStringLiteral("1E1"));
}

TEST(FloatToStr, UsesTheDecimalSeparatorOfTheSettings) {
    const FormatSettings comma = test::commaSettings();
    // The separator of the passed settings replaces the point in both fixed and exponent form; the
    // scoped settings then apply to calls made without settings.
    EXPECT_EQ(FloatToStr(1234.5, comma), QStringLiteral("1234,5"));
    EXPECT_EQ(FloatToStr(2.5e-9, comma), QStringLiteral("2,5E-9"));
    ScopedFormatSettings scoped(comma);
    EXPECT_EQ(FloatToStr(0.25), QStringLiteral("0,25"));
}

// Without settings, the separator comes from the settings in force, looked up
// only where the text has one.
TEST(FloatToStr, WithoutSettingsTakesTheSeparatorInForce) {
    ScopedFormatSettings scoped(test::commaSettings());
    // Every case is evaluated as the array is built, while the comma settings are in force.
    const std::pair<QString, const char*> cases[] = {
        {FloatToStr(0.25), "0,25"},
        {FloatToStr(-12.5), "-12,5"},
        {FloatToStr(2.5e-9), "2,5E-9"},
        {FloatToStr(3e20), "3E20"},
        {FloatToStr(1000), "1000"},
        {FloatToStrPrecision(2.0 / 3.0, 7), "0,6666667"},
        {FloatToStrPrecision(1e7, 7), "1E7"},
        {CurrToStr(-25000), "-2,5"},
        {CurrToStr(30000), "3"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(text, QString::fromLatin1(expected));
}

TEST(FloatToStr, SinglePrecisionAndCurrency) {
    // The single-precision 0.1 widened to double is 0.100000001490116..., and seven digits round
    // it back to 0.1.
    EXPECT_EQ(FloatToStrPrecision(double(0.1f), 7, kPoint), QStringLiteral("0.1"));
    EXPECT_EQ(CurrToStr(12345, kPoint), QStringLiteral("1.2345"));
    EXPECT_EQ(CurrToStr(-25000, kPoint), QStringLiteral("-2.5"));
    // The most negative scaled value, whose magnitude has no int64, still prints in full as
    // 9223372036854775808 / 10000.
    EXPECT_EQ(CurrToStr(std::numeric_limits<std::int64_t>::min(), kPoint),
              QStringLiteral("-922337203685477.5808"));
}

TEST(StrToFloat, AcceptsOnlyWellFormedNumbers) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Blanks around the number, a sign, a missing integer or fraction part and an exponent are
    // accepted, and an underflowing exponent gives 0; an overflowing exponent, a comma under point
    // settings, inner blanks, hex, a doubled sign, trailing text and NAN are refused.
    const Case cases[] = {
        {"1.5", true, 1.5},  {" 2.5 ", true, 2.5}, {"-3", true, -3},    {"+4", true, 4},
        {"1e3", true, 1000}, {"2E-2", true, 0.02}, {".5", true, 0.5},   {"5.", true, 5},
        {"1e-400", true, 0}, {"", false, 0},       {" ", false, 0},     {"abc", false, 0},
        {"1,5", false, 0},   {"1e", false, 0},     {"1e400", false, 0}, {"1 000", false, 0},
        {"0x10", false, 0},  {"1.5x", false, 0},   {"--1", false, 0},   {"NAN", false, 0},
    };
    for (const auto& c : cases) {
        // Seeded with -99, so an accepted case must have written its value; refused cases don't
        // check the value.
        double value = -99;
        EXPECT_EQ(TryStrToFloat(QString::fromLatin1(c.text), value, kPoint), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
}

TEST(StrToFloat, FollowsTheSettingsAndRaisesTheConversionError) {
    const FormatSettings comma = test::commaSettings();
    EXPECT_DOUBLE_EQ(StrToFloat(u"1,5", comma), 1.5);
    // Under comma settings the point form is refused and raises EConvertError.
    EXPECT_THROW(StrToFloat(u"1.5", comma), EConvertError);
    try {
        StrToFloat(u"12a", kPoint);
        FAIL();
    } catch (const EConvertError& e) {
        // The message quotes the text as given, and className gives the library's class name.
        EXPECT_EQ(e.message(), QStringLiteral("'12a' is not a valid floating point value"));
        EXPECT_EQ(e.className(), QStringLiteral("EConvertError"));
    }
}

TEST(StrToInt, DecimalAndHexadecimal) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    // Leading blanks are allowed but trailing ones are not; hex takes $ or 0x/0X, not a bare x;
    // $FFFFFFFF wraps to -1 and -$10 gives -16, while 2147483648 and nine hex digits exceed 32
    // bits and fail.
    const Case cases[] = {
        {"123", true, 123},
        {" 42", true, 42},
        {"-7", true, -7},
        {"$1F", true, 31},
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"x10", false, 0},
        {"X1F", false, 0},
        {"-x1", false, 0},
        {"$FFFFFFFF", true, -1},
        {"-$10", true, -16},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"12 ", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"1.5", false, 0},
        {"0x", false, 0},
        {"abc", false, 0},
    };
    for (const auto& c : cases) {
        std::int32_t value = -99;
        EXPECT_EQ(TryStrToInt(QString::fromLatin1(c.text), value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(StrToInt, SixtyFourBitsAndTheConversionError) {
    EXPECT_EQ(StrToInt64(u"9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(StrToInt64(u"-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    // Sixteen hex digits wrap to -1 as in the 32-bit case, while a decimal value past the int64
    // maximum throws.
    EXPECT_EQ(StrToInt64(u"$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_THROW(StrToInt64(u"9223372036854775808"), EConvertError);
    std::uint64_t u = 0;
    EXPECT_TRUE(TryStrToUInt64(u"18446744073709551615", u));
    EXPECT_EQ(u, std::numeric_limits<std::uint64_t>::max());
    // The unsigned variant refuses a minus sign instead of wrapping it.
    EXPECT_FALSE(TryStrToUInt64(u"-1", u));
    try {
        StrToInt(u"abc");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'abc' is not a valid integer value"));
    }
}

TEST(StrToBool, NamesAndNumbers) {
    bool b = false;
    EXPECT_TRUE(TryStrToBool(u"true", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(TryStrToBool(u"FALSE", b));
    EXPECT_FALSE(b);
    // A number reads as a boolean too, with 2 giving true; a word such as yes is refused.
    EXPECT_TRUE(TryStrToBool(u"2", b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(TryStrToBool(u"yes", b));
}

TEST(SysErrors, ClassesAndMessages) {
    struct Case {
        void (*raise)();
        const char* className;
        const char* message;
    };
    const Case cases[] = {
        {RaiseAbort, "EAbort", "Operation aborted"},
        {RaiseDivByZero, "EDivByZero", "Division by zero"},
        {RaiseIntOverflow, "EIntOverflow", "Integer overflow"},
        {RaiseRangeError, "ERangeError", "Range check error"},
        {RaiseInvalidArgument, "EInvalidArgument", "Invalid argument"},
    };
    for (const auto& c : cases) {
        // Each helper must throw, and FAIL catches one that returns.
        try {
            c.raise();
            FAIL() << c.className;
        } catch (const Exception& e) {
            EXPECT_EQ(e.className(), QString::fromLatin1(c.className));
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
    }
    // The classes nest: EDivByZero is caught as EIntError and EInvalidArgument as EMathError.
    EXPECT_THROW(RaiseDivByZero(), EIntError);
    EXPECT_THROW(RaiseInvalidArgument(), EMathError);
}

} // namespace
} // namespace vorn

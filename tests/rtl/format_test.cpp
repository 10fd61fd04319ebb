/*
 * Checks Format, which fills a printf-like format string from a vector of FormatArg values under a
 * FormatSettings, and FormatAtMost, which gives nullopt once the text would pass a length limit. A
 * directive may carry an index, a width and a precision, and the width and precision can come from
 * the arguments through "*". Each directive ends in a type letter that must match the argument's
 * kind. Mismatches and unknown letters raise EConvertError with one message quoting the format,
 * and a missing argument has its own message.
 */
#include "platform/rtl/format.h"
#include "platform/rtl/sys_errors.h"
#include "test_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vorn {
namespace {

using A = FormatArg;

struct FormatCase {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
};

// Formats with default settings unless other settings are passed.
QString run(const char* format, const std::vector<FormatArg>& args,
            const FormatSettings& s = FormatSettings()) {
    return Format(QString::fromUtf8(format), args, s);
}

TEST(Format, Directives) {
    // An integer precision is a minimum digit count, with the minus kept in front. "%u" and "%x"
    // read an int as 32 unsigned bits and an int64 as 64. "%1:s" sets the index and later bare
    // directives continue after it, which gives "b a b". "*" takes a width or precision from the
    // next argument, int or int64. "%f" defaults to 2 decimals and drops the minus on a rounded
    // zero. The precision of "%e" counts significant digits, with a three-digit exponent. Currency
    // arguments are scaled by 10000: 12345678 is 1234.5678.
    const std::vector<FormatCase> cases = {
        {"plain", {}, "plain"},
        {"100%%", {}, "100%"},
        {"%d", {A::fromInt(-42)}, "-42"},
        {"%D", {A::fromInt(7)}, "7"},
        {"%5d|%-5d|", {A::fromInt(42), A::fromInt(42)}, "   42|42   |"},
        {"%.4d", {A::fromInt(-5)}, "-0005"},
        {"%d", {A::fromInt64(-9223372036854775807LL - 1)}, "-9223372036854775808"},
        {"%u", {A::fromInt(-1)}, "4294967295"},
        {"%x", {A::fromInt(255)}, "FF"},
        {"%.4x", {A::fromInt(-1)}, "FFFFFFFF"},
        {"%.4X", {A::fromInt(10)}, "000A"},
        {"%x", {A::fromInt64(-1)}, "FFFFFFFFFFFFFFFF"},
        {"%s and %s", {A::fromText("a"), A::fromText("b")}, "a and b"},
        {"%.2s|%6s", {A::fromText("abcdef"), A::fromText("ab")}, "ab|    ab"},
        {"%1:s %0:s %s", {A::fromText("a"), A::fromText("b")}, "b a b"},
        {"%*d|%-*d|", {A::fromInt(4), A::fromInt(1), A::fromInt(3), A::fromInt(2)}, "   1|2  |"},
        {"%.*f", {A::fromInt(1), A::fromFloat(2.25)}, "2.3"},
        {"%*d|%.*f", {A::fromInt64(3), A::fromInt(1), A::fromInt64(-2), A::fromFloat(2.5)}, "  1|3"},
        {"%f", {A::fromFloat(3.14159)}, "3.14"},
        {"%.0f", {A::fromFloat(2.5)}, "3"},
        {"%.1f", {A::fromFloat(-0.04)}, "0.0"},
        {"%.3f", {A::fromFloat(0.0005)}, "0.001"},
        {"%8.2f|", {A::fromFloat(-1.5)}, "   -1.50|"},
        {"%.1f", {A::fromFloat(double(float(0.1f)))}, "0.1"},
        {"%n", {A::fromFloat(1234567.891)}, "1,234,567.89"},
        {"%.0n", {A::fromFloat(-999.5)}, "-1,000"},
        {"%e", {A::fromFloat(1234.5)}, "1.23450000000000E+003"},
        {"%.3e", {A::fromFloat(-0.000123456)}, "-1.23E-004"},
        {"%.2e", {A::fromFloat(0)}, "0.0E+000"},
        {"%g", {A::fromFloat(1234.5)}, "1234.5"},
        {"%g", {A::fromFloat(1e20)}, "1E020"},
        {"%g", {A::fromFloat(0.0001)}, "0.0001"},
        {"%g", {A::fromFloat(1e-5)}, "1E-005"},
        {"%.3g", {A::fromFloat(3.14159)}, "3.14"},
        {"%f", {A::fromCurrency(12345678)}, "1234.57"},
        {"%.4f", {A::fromCurrency(-1)}, "-0.0001"},
        {"%m", {A::fromFloat(1234.5)}, "$1,234.50"},
        {"%m", {A::fromFloat(-2)}, "($2.00)"},
        {"%f|%e", {A::fromFloat(std::nan("")), A::fromFloat(-HUGE_VAL)}, "NAN|-INF"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(run(c.format, c.args).toStdString(), c.expected);
    }
}

TEST(Format, FollowsTheSettings) {
    FormatSettings s = test::commaSettings();
    s.currencyString = QStringLiteral("EUR");
    // As the expectations show, format 3 puts the currency string after the amount and a blank,
    // and negative format 8 adds a leading minus.
    s.currencyFormat = 3;
    s.negCurrFormat = 8;
    EXPECT_EQ(run("%.2f", {A::fromFloat(1.5)}, s), QStringLiteral("1,50"));
    EXPECT_EQ(run("%n", {A::fromFloat(1234.5)}, s), QStringLiteral("1.234,50"));
    EXPECT_EQ(run("%g", {A::fromFloat(0.5)}, s), QStringLiteral("0,5"));
    EXPECT_EQ(run("%m", {A::fromFloat(1234.5)}, s), QStringLiteral("1.234,50 EUR"));
    EXPECT_EQ(run("%m", {A::fromFloat(-1)}, s), QStringLiteral("-1,00 EUR"));
}

TEST(Format, MoneyFollowsTheLocale) {
    const FormatSettings german = FormatSettings::fromLocale(QLocale(QLocale::German, QLocale::Germany));
    // Germany's currency settings equal the custom ones used in the previous test.
    EXPECT_EQ(german.currencyFormat, 3);
    EXPECT_EQ(german.negCurrFormat, 8);
    EXPECT_EQ(german.currencyDecimals, 2);
    EXPECT_EQ(run("%m", {A::fromFloat(-1234.5)}, german), QStringLiteral("-1.234,50 \u20ac"));
    const FormatSettings us = FormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.currencyFormat, 0);
    EXPECT_EQ(run("%m", {A::fromFloat(1234.5)}, us), QStringLiteral("$1,234.50"));
    const FormatSettings japan = FormatSettings::fromLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    EXPECT_EQ(japan.currencyDecimals, 0);
}

TEST(Format, RefusesWhatDoesNotFit) {
    const QString invalid = QStringLiteral("Format '%1' invalid or incompatible with argument");
    // Each case either mismatches the type letter and the argument, uses an unknown letter or no
    // letter, takes a width from text, or asks for a width too large. The message always quotes
    // the whole format.
    const std::vector<FormatCase> cases = {
        {"%d", {A::fromFloat(1.5)}, nullptr},
        {"%f", {A::fromInt(1)}, nullptr},
        {"%s", {A::fromInt(1)}, nullptr},
        {"%d", {A::fromText("1")}, nullptr},
        {"%s", {A::fromBool(true)}, nullptr},
        {"%p", {A::fromInt(1)}, nullptr},
        {"%k", {A::fromInt(1)}, nullptr},
        {"%5", {A::fromInt(1)}, nullptr},
        {"%*d", {A::fromText("x"), A::fromInt(1)}, nullptr},
        {"%99999999d", {A::fromInt(1)}, nullptr},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        try {
            run(c.format, c.args);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), invalid.arg(QString::fromUtf8(c.format)));
        }
    }
    try {
        // Too few arguments produce their own message.
        run("%d %d", {A::fromInt(1)});
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No argument for format '%d %d'"));
    }
    // An explicit index past the last argument also raises.
    EXPECT_THROW(run("%3:d", {A::fromInt(1)}), EConvertError);
}

TEST(Format, AtMostStopsAtTheLongestTextAskedFor) {
    const std::vector<FormatArg> args = {A::fromInt(7)};
    // The two fields together are exactly 10 characters, so a limit of 10 passes and a limit of 9
    // gives nullopt; literal text after a directive counts toward the limit as well.
    EXPECT_EQ(FormatAtMost(u"%0:5d%0:5d", args, 10, FormatSettings()), QStringLiteral("    7    7"));
    EXPECT_EQ(FormatAtMost(u"%0:5d%0:5d", args, 9, FormatSettings()), std::nullopt);
    EXPECT_EQ(FormatAtMost(u"%0:d and more", args, 5, FormatSettings()), std::nullopt);
}

} // namespace
} // namespace vorn

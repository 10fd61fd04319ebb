/*
 * Checks FormatFloat, which writes a double by a picture of digit placeholders, separators,
 * exponent codes, quoted literals and up to three ";" sections for positive, negative and zero
 * values. Default settings give "." as decimal and "," as thousands separator, and the last test
 * swaps in the comma settings.
 */
#include "platform/rtl/format_float.h"
#include "test_settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

struct PictureCase {
    const char* picture;
    double value;
    const char* expected;
};

TEST(FormatFloat, Pictures) {
    // Halves round away from zero, and 1.005, whose double lies just below it, still rounds to
    // 1.01. "#" writes nothing for zero, so "#.##" on 0 gives an empty string. A value that rounds
    // to zero at the picture's precision takes the zero section and loses its minus sign. An empty
    // negative section falls back to the first section with a minus. "E-" writes a sign only for
    // negative exponents, and 1e20 under "0" falls back to exponent form.
    const PictureCase cases[] = {
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0.00", 1.005, "1.01"},
        {"0.00", 0.125, "0.13"},
        {"#.##", 1, "1"},
        {"#.##", 0, ""},
        {"0.##", 1.5, "1.5"},
        {"0.0#", 1, "1.0"},
        {"00000", 123, "00123"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0", -1234, "-1,234"},
        {"#,##0", 999.5, "1,000"},
        {"#", 123456, "123456"},
        {".00", 0.5, ".50"},
        {".00", 12.5, "12.50"},
        {"0.00E+00", 1234.5, "1.23E+03"},
        {"0.00e-00", 0.00012345, "1.23e-04"},
        {"0.00E-0", 1234.5, "1.23E3"},
        {"00.0E+0", 1234, "12.3E+2"},
        {"0.0E+00", 0, "0.0E+00"},
        {"\"$\"#,##0.00", 5, "$5.00"},
        {"0 'kg'", 12, "12 kg"},
        {"0-00", 5, "0-05"},
        {"0.00;(0.00)", -3.5, "(3.50)"},
        {"0.00;(0.00);\"zero\"", 0, "zero"},
        {"0.0;(0.0);\"zero\"", -0.01, "zero"},
        {"0.0", -0.01, "0.0"},
        {"0;;\"none\"", -7, "-7"},
        {"", 1.5, "1.5"},
        {"0", 1e20, "1E20"},
        {"0.00", std::nan(""), "NAN"},
        {"0.00", -HUGE_VAL, "-INF"},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.picture);
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.picture), c.value, FormatSettings()).toStdString(),
                  c.expected);
    }
}

// A table of pictures applied to 1234, -1234, 0.5 and 0.
TEST(FormatFloat, PicturesFormatPositiveNegativeFractionAndZero) {
    const struct {
        const char* picture;
        const char* results[4];
    } rows[] = {
        {"", {"1234", "-1234", "0.5", "0"}},
        {"0", {"1234", "-1234", "1", "0"}},
        {"0.00", {"1234.00", "-1234.00", "0.50", "0.00"}},
        {"#.##", {"1234", "-1234", ".5", ""}},
        {"#,##0.00", {"1,234.00", "-1,234.00", "0.50", "0.00"}},
        {"#,##0.00;(#,##0.00)", {"1,234.00", "(1,234.00)", "0.50", "0.00"}},
        {"#,##0.00;;Zero", {"1,234.00", "-1,234.00", "0.50", "Zero"}},
        {"0.000E+00", {"1.234E+03", "-1.234E+03", "5.000E-01", "0.000E+00"}},
        {"#.###E-0", {"1.234E3", "-1.234E3", "5E-1", "0E0"}},
    };
    // Each row's four results go with these values, in order.
    const double values[4] = {1234, -1234, 0.5, 0};
    for (const auto& row : rows)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(FormatFloat(QString::fromUtf8(row.picture), values[i], FormatSettings()).toStdString(),
                      row.results[i])
                << row.picture << " with " << values[i];
}

TEST(FormatFloat, UsesTheSettingsSeparators) {
    // The picture's "," and "." stand for the settings' separators, so with the comma settings
    // they trade places in the output.
    const FormatSettings s = test::commaSettings();
    EXPECT_EQ(FormatFloat(u"#,##0.00", 1234.5, s), QStringLiteral("1.234,50"));
    EXPECT_EQ(FormatFloat(u"0.0E+00", 0.5, s), QStringLiteral("5,0E-01"));
}

} // namespace
} // namespace vorn

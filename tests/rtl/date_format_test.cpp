/*
 * Checks that FormatDateTime turns a day count into text by a picture made of letter codes, quoted
 * literals and the settings' separators and names. The whole part of the count picks the day and
 * the fraction gives the time of day. The table covers single tokens, day periods, pictures named
 * in the settings and values before day 0. Further tests mix quoted text, names and AM/PM in one
 * picture, check pictures that name themselves, and check that values with no calendar date raise
 * EConvertError.
 */
#include "platform/rtl/date_format.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/date_routines.h"
#include "platform/rtl/sys_errors.h"
#include "test_settings.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// 15 March 2023 (a Wednesday), 14:05:09.007.
constexpr double kValue = 45000 + (14 * 3600 + 5 * 60 + 9 + 0.007) / 86400.0;

struct PictureCase {
    const char* picture;
    double value;
    const char* expected;
};

TEST(FormatDateTime, Pictures) {
    // The "/" in a picture writes the settings' date separator, so "d/m/yy" comes out as
    // "15.3.23".
    const FormatSettings s = test::commaSettings(); // dd/mm/yyyy, "." dates, hh:nn:ss
    // The fraction of kValue is 50709.007 / 86400 of a day, about 0.5869. An am/pm code switches
    // "h" to a 12-hour clock, so 14 becomes 2, and midnight writes "12 AM". "mm" right after an
    // hour means minutes. "c" leaves out a zero time, and an empty picture acts as "c". The value
    // -1.25 is day -1 plus a quarter day, so it writes 29.12.1899 06:00.
    const PictureCase cases[] = {
        {"yyyy-mm-dd", kValue, "2023-03-15"},
        {"d/m/yy", kValue, "15.3.23"},
        {"ddd dddd mmm mmmm", kValue, "Wed Wednesday Mar March"},
        {"hh:mm:ss.zzz", kValue, "14:05:09.007"},
        {"h:n:s z", kValue, "14:5:9 7"},
        {"hh' h 'mm", kValue, "14 h 05"},
        {"mm", kValue, "03"},
        {"h:nn am/pm", kValue, "2:05 pm"},
        {"h:nn AM/PM", 45000.25, "6:00 AM"},
        {"hh a/p", 45000.5, "12 p"},
        {"h ampm", 45000.0, "12 AM"},
        {"ampm h:nn", kValue, "PM 2:05"},
        {"AM/PMhh", kValue, "PM02"},
        {"ampm, hh", kValue, "PM, 14"},
        {"ampm \"ga\" h:nn", kValue, "PM ga 2:05"},
        {"c", kValue, "15.03.2023 14:05:09"},
        {"c", 45000.0, "15.03.2023"},
        {"", 45000.0, "15.03.2023"},
        {"ddddd", kValue, "15.03.2023"},
        {"t|tt", kValue, "14:05|14:05:09"},
        {"\"yyyy\" yyyy", kValue, "yyyy 2023"},
        {"yyyy", -693593.0, "0001"},
        {"dd/mm/yyyy hh:nn", -1.25, "29.12.1899 06:00"},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.picture);
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.picture), c.value, s).toStdString(), c.expected);
    }
}

// A meeting date read and written with month-first settings.
TEST(FormatDateTime, QuotedTextNamesAndAmPmInOnePicture) {
    FormatSettings us;
    us.shortDateFormat = QStringLiteral("m/d/yyyy");
    // The text is read in month-first order with a lower-case "am", and the same settings then
    // write it back.
    const double when = StrToDateTime(u"2/15/95 10:30am", us);
    EXPECT_EQ(FormatDateTime(u"\"The meeting is on \"dddd, mmmm d, yyyy\" at \"hh:mm AM/PM", when, us),
              QStringLiteral("The meeting is on Wednesday, February 15, 1995 at 10:30 AM"));
}

// Each settings picture here names itself, so expanding "c" or "dddddd" leads back to the same
// picture; the result is an empty string.
TEST(FormatDateTime, SelfNamingPicturesEnd) {
    FormatSettings s = test::commaSettings();
    s.shortDateFormat = QStringLiteral("c");
    s.longDateFormat = QStringLiteral("dddddd");
    EXPECT_EQ(FormatDateTime(u"c", 45000.0, s), QString());
    EXPECT_EQ(FormatDateTime(u"dddddd", 45000.0, s), QString());
}

TEST(FormatDateTime, ValuesWithoutADateAreAConversionError) {
    const FormatSettings s = test::commaSettings();
    // 1e20 has no date at all and 3000000.5 lies past year 9999; the error text quotes the value
    // as FloatToStr writes it with the same settings.
    for (const double value : {1e20, 3000000.5}) {
        try {
            FormatDateTime(u"yyyy", value, s);
            ADD_FAILURE() << value;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid date and time").arg(FloatToStr(value, s)));
        }
    }
}

} // namespace
} // namespace vorn

/*
 * Exercises the routines that convert between a floating day count and calendar parts, step dates
 * by months, read the clock and parse date and time text under a FormatSettings. Encode functions
 * raise EConvertError with fixed messages on out-of-range parts, and decode functions raise it on
 * counts outside years 1 to 9999. The Try* parsers return false where the Str* parsers throw.
 * Parsing follows the settings' date order, separators, month names, day-period strings and
 * two-digit-year window. Round trips through DateToStr and DateTimeToStr are checked for a set of
 * Qt locales.
 */
#include "platform/rtl/date_routines.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/sys_errors.h"
#include "test_settings.h"

#include <QDate>
#include <gtest/gtest.h>

#include <cmath>

namespace vorn {
namespace {

TEST(DateRoutines, EncodeAndDecode) {
    // Day 0 is 30 December 1899 and year 1 starts 693593 days before it; 18:00 is three quarters
    // of a day.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(2024, 2, 29), 45351.0);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
    EXPECT_DOUBLE_EQ(EncodeTime(18, 0, 0, 0), 0.75);
    int y, m, d, h, n, s, z;
    // The fraction is ignored here: 45351.75 still decodes to 29 February 2024.
    DecodeDate(45351.75, y, m, d);
    EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{2024, 2, 29}));
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, z);
    EXPECT_EQ((std::vector<int>{h, n, s, z}), (std::vector<int>{23, 59, 59, 999}));
    // For a negative value the whole part picks the day and the size of the fraction gives the
    // time: -1.25 is the day before day 0 at 0.25 of a day, which is 6:00.
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, z);
    EXPECT_EQ((std::vector<int>{y, m, d, h}), (std::vector<int>{1899, 12, 29, 6}));
    // A day count outside years 1..9999 has no date: a conversion error.
    EXPECT_THROW(DecodeDate(std::nan(""), y, m, d), EConvertError);
    EXPECT_THROW(DecodeDate(3000000, y, m, d), EConvertError);
    // DayOfWeek counts from Sunday as 1 to Saturday as 7, and gives 0 for a count with no calendar
    // date.
    EXPECT_EQ(DayOfWeek(45351.0), 5); // a Thursday
    EXPECT_EQ(DayOfWeek(0.0), 7);     // 30 December 1899 was a Saturday
    EXPECT_EQ(DayOfWeek(1e20), 0);
}

TEST(DateRoutines, InvalidPartsRaise) {
    // Runs f and returns the EConvertError message, or an empty string when nothing is thrown, so
    // a call that does not raise fails the comparison.
    const auto message = [](auto f) {
        try {
            f();
        } catch (const EConvertError& e) {
            return e.message();
        }
        return QString();
    };
    // Each triple breaks one rule: 29 February in a non-leap year, year 0, year 10000, month 13,
    // 31 April, or day 0.
    for (auto ymd : {std::array{2023, 2, 29}, std::array{0, 1, 1}, std::array{10000, 1, 1},
                     std::array{2023, 13, 1}, std::array{2023, 4, 31}, std::array{2023, 1, 0}})
        EXPECT_EQ(message([&] { EncodeDate(ymd[0], ymd[1], ymd[2]); }), "Invalid argument to date encode");
    // Hours must lie in 0..23, minutes and seconds in 0..59 and milliseconds in 0..999; negative
    // parts are refused as well.
    for (auto t : {std::array{24, 0, 0, 0}, std::array{0, 60, 0, 0}, std::array{0, 0, 60, 0},
                   std::array{0, 0, 0, 1000}, std::array{-1, 0, 0, 0}})
        EXPECT_EQ(message([&] { EncodeTime(t[0], t[1], t[2], t[3]); }), "Invalid argument to time encode");
}

TEST(DateRoutines, LeapYearsAndMonthSteps) {
    // 1900 is a century year not divisible by 400, so it is not a leap year, while 2000 is.
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    // The half-day fraction checks that IncMonth keeps the time of day.
    const double jan31 = EncodeDate(2023, 1, 31) + 0.5;
    // A day past the end of the target month is clamped: 31 January plus one month is 28 February
    // 2023, and plus 13 months is 29 February 2024.
    EXPECT_DOUBLE_EQ(IncMonth(jan31, 1), EncodeDate(2023, 2, 28) + 0.5);
    EXPECT_DOUBLE_EQ(IncMonth(jan31, -2), EncodeDate(2022, 11, 30) + 0.5);
    EXPECT_DOUBLE_EQ(IncMonth(jan31, 13), EncodeDate(2024, 2, 29) + 0.5);
    // Stepping a negative value keeps its time: 29 December 1899 at 6:00 becomes 29 January 1900,
    // a positive count, plus 0.25.
    EXPECT_DOUBLE_EQ(IncMonth(-1.25, 1), EncodeDate(1900, 1, 29) + 0.25);
    // A result past year 9999, or a start value with no date, raises.
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
    EXPECT_THROW(IncMonth(1e20, 1), EConvertError);
}

TEST(DateRoutines, Clock) {
    // Read in this order, the values hold even when midnight passes between them.
    const double today = Date();
    const double now = Now();
    EXPECT_GE(now, today);
    EXPECT_LT(now, today + 2);
    EXPECT_GE(Time(), 0.0);
    EXPECT_LT(Time(), 1.0);
    // Date() equals the whole days that QDate counts from 30 December 1899 to today.
    EXPECT_EQ(Date(), double(QDate(1899, 12, 30).daysTo(QDate::currentDate())));
}

TEST(DateRoutines, TextToDate) {
    const FormatSettings dmy = test::commaSettings(); // dd/mm/yyyy with "."
    FormatSettings mdy = FormatSettings();            // "/" separators
    mdy.shortDateFormat = QStringLiteral("m/d/yyyy");
    FormatSettings ymd = FormatSettings::invariant(); // yyyy/mm/dd with "-"
    FormatSettings named = FormatSettings();          // month names, blanks between
    named.shortDateFormat = QStringLiteral("d mmm yyyy");
    // Texts without a year take the current one, so the expected values are built from it.
    const int year = QDate::currentDate().year();
    double v = 0;
    // Blanks around the numbers and one trailing date separator are accepted. A second trailing
    // separator, a fraction after the year, a foreign separator, a five-digit year or trailing
    // letters are refused. When the picture has month names, names match regardless of case,
    // numeric months and "/" still read, and a text without its day is refused.
    struct Case {
        const FormatSettings* s;
        const char* text;
        double expected; // NAN: refused
    } const cases[] = {
        {&dmy, "15.03.2023", EncodeDate(2023, 3, 15)},
        {&dmy, " 5 . 3 . 2023 ", EncodeDate(2023, 3, 5)},
        {&dmy, "15.3", EncodeDate(year, 3, 15)},
        {&dmy, "29.02.2023", NAN},
        {&dmy, "15/03/2023", NAN},
        {&dmy, "15.03.2023x", NAN},
        {&dmy, "", NAN},
        {&dmy, "15.03.12345", NAN},
        {&dmy, "15. 03. 2023.", EncodeDate(2023, 3, 15)},
        {&dmy, "15.03.2023.5", NAN},
        {&dmy, "15.03.2023..", NAN},
        {&mdy, "3/15/2023", EncodeDate(2023, 3, 15)},
        {&ymd, "2023-03-15", EncodeDate(2023, 3, 15)},
        {&ymd, "3-15", EncodeDate(year, 3, 15)},
        {&named, "6 May 2020", EncodeDate(2020, 5, 6)},
        {&named, "06 june 2020", EncodeDate(2020, 6, 6)},
        {&named, "6/Sep/20", EncodeDate(2020, 9, 6)},
        {&named, "6 Dec", EncodeDate(year, 12, 6)},
        {&named, "6/5/2020", EncodeDate(2020, 5, 6)},
        {&named, "31 Apr 2020", NAN},
        {&named, "6 Mayo 2020", NAN},
        {&named, "May 2020", NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const bool ok = TryStrToDate(QString::fromLatin1(c.text), v, *c.s);
        // Success must match whether a value was expected; v is compared only when parsing
        // succeeded.
        EXPECT_EQ(ok, !std::isnan(c.expected));
        if (ok) {
            EXPECT_EQ(v, c.expected);
        }
    }
    // Two-digit years fall within the century window around the current year.
    FormatSettings window = dmy;
    // With a window of 50, a two-digit year lands less than 50 years from the current year in
    // either direction.
    window.twoDigitYearCenturyWindow = 50;
    ASSERT_TRUE(TryStrToDate(u"1.1.00", v, window));
    int y, m, d;
    DecodeDate(v, y, m, d);
    EXPECT_GE(y, year - 50);
    EXPECT_LT(y, year + 50);
    // With a window of 0, a two-digit year stays in the current century: the hundreds of the
    // current year plus the digits read.
    window.twoDigitYearCenturyWindow = 0;
    ASSERT_TRUE(TryStrToDate(u"1.1.05", v, window));
    DecodeDate(v, y, m, d);
    EXPECT_EQ(y, year / 100 * 100 + 5);
    // Four digits are taken as written, even for year 5.
    ASSERT_TRUE(TryStrToDate(u"1.1.0005", v, window));
    DecodeDate(v, y, m, d);
    EXPECT_EQ(y, 5);
}

TEST(DateRoutines, DateTextOfALocaleReadsBack) {
    // Among them locales whose texts carry a day period before the hour, a
    // date ending with its separator, or a time zone the settings leave out.
    const QLocale locales[] = {
        QLocale::c(),
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::Spanish, QLocale::Spain),
        QLocale(QLocale::Belarusian, QLocale::Belarus),
        QLocale(QLocale::Croatian, QLocale::Croatia),
        QLocale(QLocale::Hungarian, QLocale::Hungary),
        QLocale(QLocale::Albanian, QLocale::Albania),
        QLocale(QLocale::Tamil, QLocale::India),
        QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan),
        QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::HongKong),
        // Times with words between or after the numbers.
        QLocale(QLocale::Japanese, QLocale::Japan),
        QLocale(QLocale::Korean, QLocale::SouthKorea),
        QLocale(QLocale::Thai, QLocale::Thailand),
        QLocale(QLocale::French, QLocale::Canada),
        QLocale(QLocale::French, QLocale::Switzerland),
        // Direction marks beside the date separators.
        QLocale(QLocale::Arabic, QLocale::Egypt),
        // A word after the date's numbers ("29.02.24 \u0433.").
        QLocale(QLocale::Bulgarian, QLocale::Bulgaria),
    };
    for (const QLocale& locale : locales) {
        SCOPED_TRACE(locale.name().toStdString());
        // The settings are built from the locale, so each text is written and read back with the
        // same formats.
        const FormatSettings s = FormatSettings::fromLocale(locale);
        for (double value :
             {EncodeDate(2020, 5, 6), EncodeDate(2024, 12, 31), EncodeDate(2023, 6, 1) + 0.75}) {
            // DateToStr drops the time, so the third value's 0.75 is lost, hence the trunc. The
            // date-and-time text must come back within 1e-9 of a day.
            EXPECT_EQ(StrToDate(DateToStr(value, s), s), std::trunc(value));
            EXPECT_NEAR(StrToDateTime(DateTimeToStr(value, s), s), value, 1e-9);
        }
    }
}

TEST(DateRoutines, TextToTimeAndDateTime) {
    const FormatSettings s = test::commaSettings();
    double v = 0;
    // A day period may come before or after the time but not on both sides. 12 AM is midnight and
    // 12 PM is noon. An hour above 12 with PM, or the hour 24, is refused, and a lone number reads
    // as that hour. The comma settings use "," as the decimal separator, and the digits after it
    // count milliseconds: "15,5" is 15 s and 5 ms.
    struct Case {
        const char* text;
        double expected; // NAN: refused
    } const cases[] = {
        {"18:00", 0.75},     {"6:00:00 PM", 0.75},
        {"12:00 am", 0.0},   {"12 PM", 0.5},
        {"10", 10 / 24.0},   {"06:30:15,5", (6 * 3600 + 30 * 60 + 15 + 0.005) / 86400.0},
        {"13:00 PM", NAN},   {"24:00", NAN},
        {"10:", NAN},        {"abc", NAN},
        {"PM 6:00", 0.75},   {"am 12:30", 0.5 / 24},
        {"PM 6:00 AM", NAN}, {"18 h 05", NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const bool ok = TryStrToTime(QString::fromLatin1(c.text), v, s);
        EXPECT_EQ(ok, !std::isnan(c.expected));
        if (ok) {
            EXPECT_NEAR(v, c.expected, 1e-9);
        }
    }
    EXPECT_DOUBLE_EQ(StrToDateTime(u"15.03.2023 18:00", s), EncodeDate(2023, 3, 15) + 0.75);
    EXPECT_DOUBLE_EQ(StrToDateTime(u"15.03.2023", s), EncodeDate(2023, 3, 15));
    EXPECT_DOUBLE_EQ(StrToDateTime(u"18:00", s), 0.75);
    // The date-and-time text of -1.25 reads back to the same negative count.
    EXPECT_DOUBLE_EQ(StrToDateTime(u"29.12.1899 06:00", s), -1.25);
    // A time as the settings' own format writes it, words and all.
    FormatSettings worded = s;
    // The literal " h " in longTimeFormat is matched when reading, so "PM 6 h 05" is accepted here
    // although the plain settings refuse "18 h 05".
    worded.longTimeFormat = QStringLiteral("ampm h\" h \"nn");
    // PM 6 h 05 is 18:05, which is 1085 of the 1440 minutes in a day.
    EXPECT_DOUBLE_EQ(StrToTime(u"PM 6 h 05", worded), (18 * 60 + 5) / 1440.0);
    EXPECT_DOUBLE_EQ(StrToDateTime(u"15.03.2023 PM 6 h 05", worded), 45000 + (18 * 60 + 5) / 1440.0);
    const auto message = [&](auto f) {
        try {
            f();
        } catch (const EConvertError& e) {
            return e.message();
        }
        return QString();
    };
    // Each parser names what it expected in its message and quotes the whole input.
    EXPECT_EQ(message([&] { StrToDate(u"x", s); }), "'x' is not a valid date");
    EXPECT_EQ(message([&] { StrToTime(u"x", s); }), "'x' is not a valid time");
    EXPECT_EQ(message([&] { StrToDateTime(u"15.03.2023 x", s); }),
              "'15.03.2023 x' is not a valid date and time");
}

} // namespace
} // namespace vorn

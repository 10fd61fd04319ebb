/*
 * Checks how FormatSettings is built from a QLocale: Qt's format letters become the library's
 * pictures, and separators, names, currency and list separators are taken over. Direction marks
 * and time zones are dropped while the day period is kept. It also checks ScopedFormatSettings,
 * which replaces the settings returned by formatSettings() for the length of a scope.
 * LazyFormatSettings reads a locale's separators first and its names only when all() is called,
 * and a replace() is not overwritten by later reads. The DateTimeToStr family on fixed settings
 * and the Windows-1252 converters close the file.
 */
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/windows1252.h"
#include "test_settings.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(FormatSettings, ReadFromALocale) {
    const FormatSettings german = FormatSettings::fromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.decimalSeparator, QChar(u','));
    EXPECT_EQ(german.thousandSeparator, QChar(u'.'));
    EXPECT_EQ(german.dateSeparator, QChar(u'.'));
    EXPECT_EQ(german.timeSeparator, QChar(u':'));
    // Qt's letters are turned into the library's: months "m", minutes "n", separators "/" and ":".
    EXPECT_TRUE(german.shortDateFormat.startsWith(QStringLiteral("dd/mm/")))
        << german.shortDateFormat.toStdString();
    // Qt's minutes become "n" so that "m" can mean month.
    EXPECT_EQ(german.shortTimeFormat, QStringLiteral("hh:nn"));

    // Names are indexed from 0: month index 2 is the third month, and day index 0 is Sunday.
    EXPECT_EQ(german.longMonthNames.value(2), QStringLiteral("M\u00e4rz"));
    EXPECT_EQ(german.longDayNames.value(0), QStringLiteral("Sonntag"));
    EXPECT_EQ(german.listSeparator, QChar(u';'));

    const FormatSettings us = FormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.decimalSeparator, QChar(u'.'));
    // A 12-hour locale's time picture carries the library's "ampm" code.
    EXPECT_TRUE(us.shortTimeFormat.contains(QStringLiteral("ampm")));
}

TEST(FormatSettings, DateOfALocaleWithDirectionMarksKeepsItsVisibleSeparator) {
    // Qt writes Arabic dates as "d\u200F/M\u200F/yyyy": a right-to-left mark
    // before each "/". The mark is invisible; the "/" separates.
    const FormatSettings arabic = FormatSettings::fromLocale(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(arabic.dateSeparator, QChar(u'/'));
    EXPECT_EQ(arabic.shortDateFormat, QStringLiteral("d/m/yyyy"));
    EXPECT_EQ(DateToStr(45351.0, arabic), QStringLiteral("29/2/2024"));
}

TEST(FormatSettings, LongTimeOfALocaleLeavesOutTheZoneAndWritesItsDayPeriod) {
    // 15:07:09 as a fraction of a day; 12-hour locales write it as 3 with their own day-period
    // text, placed before or after the digits.
    const double afternoon = (15 * 3600 + 7 * 60 + 9) / 86400.0;
    const struct {
        QLocale locale;
        const char16_t* text;
    } cases[] = {
        {QLocale(QLocale::Spanish, QLocale::Spain), u"15:07:09"},
        {QLocale(QLocale::Croatian, QLocale::Croatia), u"15:07:09"},
        {QLocale(QLocale::Belarusian, QLocale::Belarus), u"15:07:09"},
        {QLocale(QLocale::German, QLocale::Germany), u"15:07:09"},
        {QLocale(QLocale::English, QLocale::UnitedStates), u"3:07:09 PM"},
        {QLocale(QLocale::Albanian, QLocale::Albania), u"3:07:09 e pasdites"},
        {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan),
         u"\u4e0b\u53483:07:09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const FormatSettings s = FormatSettings::fromLocale(c.locale);
        EXPECT_EQ(TimeToStr(afternoon, s), QString::fromUtf16(c.text));
    }
}

TEST(FormatSettings, ReplaceableAndRestored) {
    // Holds the global decimal separator so the test can check that it comes back once the scope
    // ends.
    const QChar before = formatSettings().decimalSeparator;
    {
        FormatSettings s = test::commaSettings();
        s.decimalSeparator = u'#';
        ScopedFormatSettings scoped(s);
        EXPECT_EQ(formatSettings().decimalSeparator, QChar(u'#'));
    }
    EXPECT_EQ(formatSettings().decimalSeparator, before);
}

// Passed by address to LazyFormatSettings as the source of the locale it reads.
QLocale german() {
    return QLocale(QLocale::German, QLocale::Germany);
}

// Compares the separators, formats, day-period strings, currency fields and name lists one by one,
// so a failure names the field that differs.
void expectSameSettings(const FormatSettings& a, const FormatSettings& b) {
    EXPECT_EQ(a.decimalSeparator, b.decimalSeparator);
    EXPECT_EQ(a.thousandSeparator, b.thousandSeparator);
    EXPECT_EQ(a.dateSeparator, b.dateSeparator);
    EXPECT_EQ(a.timeSeparator, b.timeSeparator);
    EXPECT_EQ(a.shortDateFormat, b.shortDateFormat);
    EXPECT_EQ(a.longDateFormat, b.longDateFormat);
    EXPECT_EQ(a.shortTimeFormat, b.shortTimeFormat);
    EXPECT_EQ(a.longTimeFormat, b.longTimeFormat);
    EXPECT_EQ(a.timeAMString, b.timeAMString);
    EXPECT_EQ(a.timePMString, b.timePMString);
    EXPECT_EQ(a.listSeparator, b.listSeparator);
    EXPECT_EQ(a.currencyString, b.currencyString);
    EXPECT_EQ(a.currencyFormat, b.currencyFormat);
    EXPECT_EQ(a.negCurrFormat, b.negCurrFormat);
    EXPECT_EQ(a.currencyDecimals, b.currencyDecimals);
    EXPECT_EQ(a.shortMonthNames, b.shortMonthNames);
    EXPECT_EQ(a.longMonthNames, b.longMonthNames);
    EXPECT_EQ(a.shortDayNames, b.shortDayNames);
    EXPECT_EQ(a.longDayNames, b.longDayNames);
}

TEST(FormatSettings, ReadInPartsGivesWhatOneReadGives) {
    // numbers() reads only the separators; the month names stay at their defaults until all()
    // reads the rest.
    LazyFormatSettings lazy(&german);
    EXPECT_EQ(lazy.numbers().decimalSeparator, QChar(u','));
    EXPECT_EQ(lazy.numbers().thousandSeparator, QChar(u'.'));
    // The names are not read for the separators.
    EXPECT_EQ(lazy.numbers().longMonthNames.value(2), QStringLiteral("March"));
    expectSameSettings(lazy.all(), FormatSettings::fromLocale(german()));
    // After all(), the same object's numbers() shows the locale's names.
    EXPECT_EQ(lazy.numbers().longMonthNames.value(2), QStringLiteral("M\u00e4rz"));
}

TEST(FormatSettings, ReplacedSettingsAreNotOverwrittenByALaterRead) {
    FormatSettings custom = FormatSettings::invariant();
    custom.longMonthNames[0] = QStringLiteral("Janvier");
    custom.currencyString = QStringLiteral("F");
    {
        LazyFormatSettings afterSeparators(&german);
        afterSeparators.numbers();
        // replace() after a partial read: the later all() must not pull the locale's names over
        // the custom ones.
        afterSeparators.replace(custom);
        expectSameSettings(afterSeparators.all(), custom);
        EXPECT_EQ(afterSeparators.numbers().decimalSeparator, QChar(u'.'));
    }
    {
        LazyFormatSettings beforeAnyRead(&german);
        // replace() before any read: numbers() must give the custom "." rather than the locale's
        // ",".
        beforeAnyRead.replace(custom);
        EXPECT_EQ(beforeAnyRead.numbers().decimalSeparator, QChar(u'.'));
        expectSameSettings(beforeAnyRead.all(), custom);
    }
}

TEST(FormatSettings, DefaultNamesAreTheCLocales) {
    // A default-built FormatSettings carries the C locale's names; the second argument of
    // defaultNames chooses days over months.
    const FormatSettings defaults;
    EXPECT_EQ(defaults.shortMonthNames,
              FormatSettings::defaultNames(QLocale::c(), false, QLocale::ShortFormat));
    EXPECT_EQ(defaults.longMonthNames,
              FormatSettings::defaultNames(QLocale::c(), false, QLocale::LongFormat));
    EXPECT_EQ(defaults.shortDayNames, FormatSettings::defaultNames(QLocale::c(), true, QLocale::ShortFormat));
    EXPECT_EQ(defaults.longDayNames, FormatSettings::defaultNames(QLocale::c(), true, QLocale::LongFormat));
}

TEST(DateTimeToStr, ShortDateAndLongTime) {
    const FormatSettings s = test::commaSettings();
    // A zero time is left out, and day 0 writes as 30.12.1899.
    EXPECT_EQ(DateTimeToStr(45000.0, s), QStringLiteral("15.03.2023"));
    EXPECT_EQ(DateTimeToStr(45000.5, s), QStringLiteral("15.03.2023 12:00:00"));
    EXPECT_EQ(DateTimeToStr(0.0, s), QStringLiteral("30.12.1899"));
    EXPECT_EQ(TimeToStr(0.75, s), QStringLiteral("18:00:00"));
    FormatSettings named = s;
    named.shortDateFormat = QStringLiteral("ddd d mmm yy");
    EXPECT_EQ(DateToStr(45000.0, named), QStringLiteral("Wed 15 Mar 23"));
    named.shortDateFormat = QStringLiteral("dddd d mmmm yyyy");
    EXPECT_EQ(DateToStr(45000.0, named), QStringLiteral("Wednesday 15 March 2023"));
    named.longTimeFormat = QStringLiteral("h:nn am/pm");
    EXPECT_EQ(TimeToStr(0.75, named), QStringLiteral("6:00 PM"));
    // Values without a calendar date fall back to the number.
    EXPECT_EQ(DateTimeToStr(1e20, s), QStringLiteral("1E20"));
}

TEST(Windows1252, RoundTripsTheHighControlsRange) {
    // An explicit length keeps all four bytes. Decoding and then encoding must give the same bytes
    // back, and a character with no Windows-1252 byte is written as "?".
    const QByteArray bytes("\x80\x9f\xe9x", 4);
    const QString text = FromWindows1252(bytes);
    EXPECT_EQ(text, QString::fromUtf8("\u20ac\u0178\u00e9x"));
    EXPECT_EQ(ToWindows1252(text), bytes);
    EXPECT_EQ(ToWindows1252(QString::fromUtf8("\u4e2d")), QByteArray("?"));
}

} // namespace
} // namespace vorn

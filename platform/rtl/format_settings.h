#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace vorn {

// The process-wide number and date conventions that text conversions follow.
// Date and time formats use the picture letters of the script library
// (d, m, y for dates; h, n, s for times; "/" and ":" stand for the separators).
struct FormatSettings {
    QChar decimalSeparator = u'.';
    QChar thousandSeparator = u',';
    QChar dateSeparator = u'/';
    QChar timeSeparator = u':';
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString longDateFormat = QStringLiteral("dddd, d mmmm yyyy");
    QString shortTimeFormat = QStringLiteral("hh:nn");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    QString timeAMString = QStringLiteral("AM");
    QString timePMString = QStringLiteral("PM");
    QChar listSeparator = u',';
    // Two-digit years read from text fall within this many years before the
    // current year and less than 100 - window after it (0: the current century).
    int twoDigitYearCenturyWindow = 50;
    QString currencyString = QStringLiteral("$");
    // Placement of the currency string: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    int currencyFormat = 0;
    // Negative amounts, 0 to 15: "($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$",
    // "1$-", "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)".
    int negCurrFormat = 0;
    int currencyDecimals = 2;
    // Month names January..December; day names Sunday..Saturday. The defaults
    // are the C locale's (English) names, kept as constants so that building
    // settings reads no locale tables.
    QStringList shortMonthNames = builtInNames(false, QLocale::ShortFormat);
    QStringList longMonthNames = builtInNames(false, QLocale::LongFormat);
    QStringList shortDayNames = builtInNames(true, QLocale::ShortFormat);
    QStringList longDayNames = builtInNames(true, QLocale::LongFormat);

    // Conventions read from a Qt locale (the user's locale at start).
    static FormatSettings fromLocale(const QLocale& locale);
    // Locale-free conventions: "." decimal separator, "," thousands, ISO-like dates.
    static FormatSettings invariant();

    // Month (12) or day (7, Sunday first) names of a locale.
    static QStringList defaultNames(const QLocale& locale, bool days, QLocale::FormatType format);
    // The C locale's month or day names, shared constants.
    static const QStringList& builtInNames(bool days, QLocale::FormatType format);

    // The two parts fromLocale reads: the separators of numbers, and the rest
    // (date and time formats and separators, names, currency, list separator,
    // AM/PM texts), which needs the numbers part first.
    void readNumbers(const QLocale& locale);
    void readRest(const QLocale& locale);
};

// Settings read from a locale in two steps, each on first need: the number
// separators, then the rest. Most scripts format numbers only, and the locale's
// date formats, names and currency data are sizeable tables of Qt Core that such
// a run then never pages in. Settings installed by replace() are never
// overwritten by a later read. Each part is read once, also when several
// threads ask for it at the same time.
class LazyFormatSettings {
public:
    using LocaleSource = QLocale (*)();
    explicit LazyFormatSettings(LocaleSource locale) : m_locale(locale) {}

    // The settings with at least the decimal and thousands separators read; for
    // conversions that use nothing else.
    const FormatSettings& numbers();
    // The settings with every part read.
    const FormatSettings& all();
    void replace(const FormatSettings& settings);

private:
    enum State { Unread, NumbersRead, Complete };
    const FormatSettings& readUpTo(int state);

    LocaleSource m_locale;
    FormatSettings m_settings;
    std::atomic<int> m_state{Unread};
    std::mutex m_mutex;
};

// The settings in force, read from QLocale::system() on first use (see
// LazyFormatSettings).
const FormatSettings& formatSettings();
// The settings in force for conversions that read only the decimal and
// thousands separators: the rest may not be read from the locale yet.
const FormatSettings& numberFormatSettings();

// Replaces the settings in force (tests, or a host that wants fixed conventions).
void setFormatSettings(const FormatSettings& settings);

// Installs settings for the lifetime of the guard and restores the previous ones.
class ScopedFormatSettings {
public:
    explicit ScopedFormatSettings(const FormatSettings& settings);
    ~ScopedFormatSettings();
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
    FormatSettings m_previous;
};

} // namespace vorn

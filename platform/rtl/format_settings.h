#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>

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
    // Month names January..December; day names Sunday..Saturday.
    QStringList shortMonthNames = defaultNames(QLocale::c(), false, QLocale::ShortFormat);
    QStringList longMonthNames = defaultNames(QLocale::c(), false, QLocale::LongFormat);
    QStringList shortDayNames = defaultNames(QLocale::c(), true, QLocale::ShortFormat);
    QStringList longDayNames = defaultNames(QLocale::c(), true, QLocale::LongFormat);

    // Conventions read from a Qt locale (the user's locale at start).
    static FormatSettings fromLocale(const QLocale& locale);
    // Locale-free conventions: "." decimal separator, "," thousands, ISO-like dates.
    static FormatSettings invariant();

    // Month (12) or day (7, Sunday first) names of a locale.
    static QStringList defaultNames(const QLocale& locale, bool days, QLocale::FormatType format);
};

// The settings in force. Read from QLocale::system() on first use, once.
const FormatSettings& formatSettings();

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

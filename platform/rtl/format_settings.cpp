#include "platform/rtl/format_settings.h"

namespace vorn {

namespace {

// Qt writes date and time formats with its own letters (M month, m minute,
// H/h hour, AP am/pm, '...' literals); the script library uses d/m/y, h/n/s,
// AM/PM and "..." literals. Separators become "/" and ":", which stand for the
// settings' separators.
QString pictureFromQtFormat(const QString& qt, QChar dateSeparator, QChar timeSeparator) {
    QString out;
    for (qsizetype i = 0; i < qt.size(); ++i) {
        const QChar c = qt[i];
        if (c == u'\'') {
            qsizetype end = qt.indexOf(u'\'', i + 1);
            if (end < 0) end = qt.size();
            const QString literal = qt.mid(i + 1, end - i - 1);
            if (!literal.isEmpty()) out += u'"' + literal + u'"';
            i = end;
        } else if (c == u'M') {
            out += u'm';
        } else if (c == u'm') {
            out += u'n';
        } else if (c == u'H') {
            out += u'h';
        } else if (c == u'A' || c == u'a') {
            if (i + 1 < qt.size() && (qt[i + 1] == u'P' || qt[i + 1] == u'p')) ++i;
            out += QStringLiteral("AM/PM");
        } else if (c == u't') {
            // Time zone: not part of the script library's pictures.
        } else if (c == dateSeparator && c != u' ') {
            out += u'/';
        } else if (c == timeSeparator && c != u' ') {
            out += u':';
        } else {
            out += c;
        }
    }
    return out.trimmed();
}

// The placement of the currency symbol in a locale's amounts, as one of the
// patterns of the settings ("$" the symbol, "1" the digits); -1 when none fits.
int currencyPattern(const QLocale& locale, double amount, std::initializer_list<const char16_t*> patterns) {
    const QString symbol = locale.currencySymbol();
    if (symbol.isEmpty()) return -1;
    QString text = locale.toCurrencyString(amount, symbol);
    // Digits, separators and sign become one "1"; no-break spaces count as blanks.
    text.replace(symbol, QStringLiteral("$"));
    QString shape;
    for (QChar c : text) {
        if (c.isSpace()) c = u' ';
        if (c == locale.negativeSign().front()) c = u'-';
        if (c.isDigit() || c == locale.decimalPoint().front() || c == locale.groupSeparator().front()) {
            if (!shape.endsWith(u'1')) shape += u'1';
        } else {
            shape += c;
        }
    }
    int index = 0;
    for (const char16_t* pattern : patterns) {
        if (shape == QStringView(pattern)) return index;
        ++index;
    }
    return -1;
}

QChar firstSeparator(const QString& format, QChar fallback) {
    for (QChar c : format) {
        if (!c.isLetter() && c != u'\'' && c != u' ') return c;
    }
    return fallback;
}

// Read once, on first use; written only by setFormatSettings (start-up or tests).
FormatSettings& currentSettings() {
    static FormatSettings settings = FormatSettings::fromLocale(QLocale::system());
    return settings;
}

} // namespace

FormatSettings FormatSettings::fromLocale(const QLocale& locale) {
    FormatSettings s;
    s.decimalSeparator = locale.decimalPoint().isEmpty() ? QChar(u'.') : locale.decimalPoint().front();
    s.thousandSeparator = locale.groupSeparator().isEmpty() ? QChar(u',') : locale.groupSeparator().front();
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longDate = locale.dateFormat(QLocale::LongFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    s.dateSeparator = firstSeparator(shortDate, u'/');
    s.timeSeparator = firstSeparator(shortTime, u':');
    s.shortDateFormat = pictureFromQtFormat(shortDate, s.dateSeparator, s.timeSeparator);
    s.longDateFormat = pictureFromQtFormat(longDate, s.dateSeparator, s.timeSeparator);
    s.shortTimeFormat = pictureFromQtFormat(shortTime, s.dateSeparator, s.timeSeparator);
    // Qt's long time format carries the zone name; the settings keep hours to seconds.
    QString longPicture = pictureFromQtFormat(longTime, s.dateSeparator, s.timeSeparator);
    s.longTimeFormat = longPicture.isEmpty() ? QStringLiteral("hh:nn:ss") : longPicture;
    s.shortMonthNames = defaultNames(locale, false, QLocale::ShortFormat);
    s.longMonthNames = defaultNames(locale, false, QLocale::LongFormat);
    s.shortDayNames = defaultNames(locale, true, QLocale::ShortFormat);
    s.longDayNames = defaultNames(locale, true, QLocale::LongFormat);
    s.currencyString = locale.currencySymbol();
    const int positive = currencyPattern(locale, 1, {u"$1", u"1$", u"$ 1", u"1 $"});
    if (positive >= 0) s.currencyFormat = positive;
    const int negative =
        currencyPattern(locale, -1,
                        {u"($1)", u"-$1", u"$-1", u"$1-", u"(1$)", u"-1$", u"1-$", u"1$-", u"-1 $", u"-$ 1",
                         u"1 $-", u"$ 1-", u"$ -1", u"1- $", u"($ 1)", u"(1 $)"});
    if (negative >= 0) s.negCurrFormat = negative;
    {
        // Decimals of an amount: what follows the decimal point in 1 as money.
        const QString one = locale.toCurrencyString(1.0, QStringLiteral("$"));
        const qsizetype point = locale.decimalPoint().isEmpty() ? -1 : one.indexOf(locale.decimalPoint());
        int decimals = 0;
        if (point >= 0)
            for (qsizetype i = point + 1; i < one.size() && one[i].isDigit(); ++i)
                ++decimals;
        s.currencyDecimals = decimals;
    }
    // Locales with a decimal comma separate list items with a semicolon.
    s.listSeparator = s.decimalSeparator == u',' ? QChar(u';') : QChar(u',');
    if (!locale.amText().isEmpty()) s.timeAMString = locale.amText();
    if (!locale.pmText().isEmpty()) s.timePMString = locale.pmText();
    return s;
}

QStringList FormatSettings::defaultNames(const QLocale& locale, bool days, QLocale::FormatType format) {
    QStringList names;
    if (days) {
        // Qt numbers days from Monday (1) to Sunday (7).
        for (int day : {7, 1, 2, 3, 4, 5, 6})
            names << locale.standaloneDayName(day, format);
    } else {
        for (int month = 1; month <= 12; ++month)
            names << locale.standaloneMonthName(month, format);
    }
    return names;
}

FormatSettings FormatSettings::invariant() {
    FormatSettings s;
    s.shortDateFormat = QStringLiteral("yyyy/mm/dd");
    s.dateSeparator = u'-';
    return s;
}

const FormatSettings& formatSettings() {
    return currentSettings();
}

void setFormatSettings(const FormatSettings& settings) {
    currentSettings() = settings;
}

ScopedFormatSettings::ScopedFormatSettings(const FormatSettings& settings) : m_previous(formatSettings()) {
    setFormatSettings(settings);
}

ScopedFormatSettings::~ScopedFormatSettings() {
    setFormatSettings(m_previous);
}

} // namespace vorn

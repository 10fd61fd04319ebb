#include "platform/rtl/format_settings.h"

using namespace Qt::StringLiterals;

namespace vorn {

namespace {

// Drops what wrapped a time zone just left out of `out`: the brackets around
// it ("(t)", "[t]") and the comma and blanks before it ("HH:mm:ss, t").
void dropZoneWrapping(QString& out, const QString& qt, qsizetype& i) {
    const QString kept = out;
    while (out.endsWith(u' '))
        out.chop(1);
    const QChar next = i + 1 < qt.size() ? qt[i + 1] : QChar();
    if ((out.endsWith(u'(') && next == u')') || (out.endsWith(u'[') && next == u']')) {
        out.chop(1);
        ++i;
    } else if (!out.endsWith(u',')) {
        out = kept;
        return;
    }
    while (out.endsWith(u' ') || out.endsWith(u','))
        out.chop(1);
}

// The invisible direction marks some locales put beside separators (Arabic
// dates are "d\u200F/M\u200F/yyyy"): left out of the pictures, so that neither
// separator nor text depends on them and the text reads back.
bool isFormatMark(QChar c) {
    return c.category() == QChar::Other_Format;
}

// Qt writes date and time formats with its own letters (M month, m minute,
// H/h hour, AP or B the locale's am/pm texts, '...' literals); the script
// library uses d/m/y, h/n/s, ampm and "..." literals. Separators become "/"
// and ":", which stand for the settings' separators.
QString pictureFromQtFormat(const QString& qt, QChar dateSeparator, QChar timeSeparator) {
    QString out;
    for (qsizetype i = 0; i < qt.size(); ++i) {
        const QChar c = qt[i];
        if (isFormatMark(c)) continue;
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
        } else if (c == u'A' || c == u'a' || c == u'B') {
            if (c != u'B' && i + 1 < qt.size() && (qt[i + 1] == u'P' || qt[i + 1] == u'p')) ++i;
            out += QStringLiteral("ampm");
        } else if (c == u't') {
            // Time zone: not part of the script library's pictures, and
            // neither are its brackets or the comma before it.
            while (i + 1 < qt.size() && qt[i + 1] == u't')
                ++i;
            dropZoneWrapping(out, qt, i);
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
        if (!c.isLetter() && c != u'\'' && c != u' ' && !isFormatMark(c)) return c;
    }
    return fallback;
}

LazyFormatSettings& processSettings() {
    static LazyFormatSettings settings(&QLocale::system);
    return settings;
}

} // namespace

FormatSettings FormatSettings::fromLocale(const QLocale& locale) {
    FormatSettings s;
    s.readNumbers(locale);
    s.readRest(locale);
    return s;
}

void FormatSettings::readNumbers(const QLocale& locale) {
    decimalSeparator = locale.decimalPoint().isEmpty() ? QChar(u'.') : locale.decimalPoint().front();
    thousandSeparator = locale.groupSeparator().isEmpty() ? QChar(u',') : locale.groupSeparator().front();
}

void FormatSettings::readRest(const QLocale& locale) {
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longDate = locale.dateFormat(QLocale::LongFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    dateSeparator = firstSeparator(shortDate, u'/');
    timeSeparator = firstSeparator(shortTime, u':');
    shortDateFormat = pictureFromQtFormat(shortDate, dateSeparator, timeSeparator);
    longDateFormat = pictureFromQtFormat(longDate, dateSeparator, timeSeparator);
    shortTimeFormat = pictureFromQtFormat(shortTime, dateSeparator, timeSeparator);
    // Qt's long time format carries the zone name; the settings keep hours to seconds.
    QString longPicture = pictureFromQtFormat(longTime, dateSeparator, timeSeparator);
    longTimeFormat = longPicture.isEmpty() ? QStringLiteral("hh:nn:ss") : longPicture;
    shortMonthNames = defaultNames(locale, false, QLocale::ShortFormat);
    longMonthNames = defaultNames(locale, false, QLocale::LongFormat);
    shortDayNames = defaultNames(locale, true, QLocale::ShortFormat);
    longDayNames = defaultNames(locale, true, QLocale::LongFormat);
    currencyString = locale.currencySymbol();
    const int positive = currencyPattern(locale, 1, {u"$1", u"1$", u"$ 1", u"1 $"});
    if (positive >= 0) currencyFormat = positive;
    const int negative =
        currencyPattern(locale, -1,
                        {u"($1)", u"-$1", u"$-1", u"$1-", u"(1$)", u"-1$", u"1-$", u"1$-", u"-1 $", u"-$ 1",
                         u"1 $-", u"$ 1-", u"$ -1", u"1- $", u"($ 1)", u"(1 $)"});
    if (negative >= 0) negCurrFormat = negative;
    {
        // Decimals of an amount: what follows the decimal point in 1 as money.
        const QString one = locale.toCurrencyString(1.0, QStringLiteral("$"));
        const qsizetype point = locale.decimalPoint().isEmpty() ? -1 : one.indexOf(locale.decimalPoint());
        int decimals = 0;
        if (point >= 0)
            for (qsizetype i = point + 1; i < one.size() && one[i].isDigit(); ++i)
                ++decimals;
        currencyDecimals = decimals;
    }
    // Locales with a decimal comma separate list items with a semicolon.
    listSeparator = decimalSeparator == u',' ? QChar(u';') : QChar(u',');
    if (!locale.amText().isEmpty()) timeAMString = locale.amText();
    if (!locale.pmText().isEmpty()) timePMString = locale.pmText();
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

const QStringList& FormatSettings::builtInNames(bool days, QLocale::FormatType format) {
    static const QStringList shortMonths{u"Jan"_s, u"Feb"_s, u"Mar"_s, u"Apr"_s, u"May"_s, u"Jun"_s,
                                         u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s};
    static const QStringList longMonths{u"January"_s,   u"February"_s, u"March"_s,    u"April"_s,
                                        u"May"_s,       u"June"_s,     u"July"_s,     u"August"_s,
                                        u"September"_s, u"October"_s,  u"November"_s, u"December"_s};
    static const QStringList shortDays{u"Sun"_s, u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s, u"Sat"_s};
    static const QStringList longDays{u"Sunday"_s,   u"Monday"_s, u"Tuesday"_s, u"Wednesday"_s,
                                      u"Thursday"_s, u"Friday"_s, u"Saturday"_s};
    if (days) return format == QLocale::LongFormat ? longDays : shortDays;
    return format == QLocale::LongFormat ? longMonths : shortMonths;
}

FormatSettings FormatSettings::invariant() {
    FormatSettings s;
    s.shortDateFormat = QStringLiteral("yyyy/mm/dd");
    s.dateSeparator = u'-';
    return s;
}

const FormatSettings& LazyFormatSettings::numbers() {
    if (m_state.load(std::memory_order_acquire) >= NumbersRead) return m_settings;
    return readUpTo(NumbersRead);
}

const FormatSettings& LazyFormatSettings::all() {
    if (m_state.load(std::memory_order_acquire) == Complete) return m_settings;
    return readUpTo(Complete);
}

const FormatSettings& LazyFormatSettings::readUpTo(int state) {
    std::lock_guard lock(m_mutex);
    int now = m_state.load(std::memory_order_relaxed);
    if (now < state) {
        const QLocale locale = m_locale();
        // Each part is written while no reader can use it: a reader of the
        // separators never reads what readRest writes.
        if (now == Unread) m_settings.readNumbers(locale);
        if (state == Complete) m_settings.readRest(locale);
        m_state.store(state, std::memory_order_release);
    }
    return m_settings;
}

void LazyFormatSettings::replace(const FormatSettings& settings) {
    std::lock_guard lock(m_mutex);
    m_settings = settings;
    m_state.store(Complete, std::memory_order_release);
}

const FormatSettings& formatSettings() {
    return processSettings().all();
}

const FormatSettings& numberFormatSettings() {
    return processSettings().numbers();
}

void setFormatSettings(const FormatSettings& settings) {
    processSettings().replace(settings);
}

ScopedFormatSettings::ScopedFormatSettings(const FormatSettings& settings) : m_previous(formatSettings()) {
    setFormatSettings(settings);
}

ScopedFormatSettings::~ScopedFormatSettings() {
    setFormatSettings(m_previous);
}

} // namespace vorn

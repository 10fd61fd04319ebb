#include "platform/rtl/date_routines.h"

#include "platform/rtl/conversions.h"
#include "platform/rtl/sys_errors.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>

namespace vorn {

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kFirstDay = -693593; // 1 January 0001
constexpr double kLastDay = 2958465;  // 31 December 9999

const QDate& epoch() {
    static const QDate day(1899, 12, 30);
    return day;
}

bool hasDate(double value) {
    // Before 30 December 1899 the time of day is added in magnitude: the first
    // day runs from kFirstDay down to just above kFirstDay - 1.
    return std::isfinite(value) && value > kFirstDay - 1 && value < kLastDay + 1;
}

// Milliseconds of the time of day, 0..86399999.
long long timeMs(double value) {
    long long ms = std::llround(std::fabs(value - std::trunc(value)) * kMsPerDay);
    return ms >= 86400000 ? 86399999 : ms;
}

// A date (whole days) with a time of day (a fraction in magnitude).
double combine(double date, double time) {
    return date < 0 ? date - time : date + time;
}

// Reads what the date and time scanners share: blanks, numbers, characters.
class Scanner {
public:
    explicit Scanner(QStringView text) : m_text(text) {}

    void blanks() {
        while (m_pos < m_text.size() && m_text[m_pos] == u' ')
            ++m_pos;
    }
    bool atEnd() {
        blanks();
        return m_pos >= m_text.size();
    }
    // Up to four digits after blanks; `digits` tells how many were read.
    bool number(int& value, int& digits) {
        blanks();
        value = 0;
        digits = 0;
        while (m_pos < m_text.size() && m_text[m_pos] >= u'0' && m_text[m_pos] <= u'9') {
            if (++digits > 4) return false;
            value = value * 10 + (m_text[m_pos].unicode() - u'0');
            ++m_pos;
        }
        return digits > 0;
    }
    bool character(QChar c) {
        blanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool word(const QString& w) {
        blanks();
        if (!w.isEmpty() && m_text.mid(m_pos).startsWith(w, Qt::CaseInsensitive)) {
            m_pos += w.size();
            return true;
        }
        return false;
    }
    bool blankOrEndFollows() const { return m_pos >= m_text.size() || m_text[m_pos] == u' '; }
    qsizetype position() const { return m_pos; }
    void setPosition(qsizetype pos) { m_pos = pos; }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

enum class DateOrder { DMY, MDY, YMD };

DateOrder dateOrder(const QString& format) {
    for (QChar c : format) {
        const char16_t l = QChar::toLower(c.unicode());
        if (l == u'y') return DateOrder::YMD;
        if (l == u'm') return DateOrder::MDY;
        if (l == u'd') return DateOrder::DMY;
    }
    return DateOrder::DMY;
}

// True when the short date format writes the month by name ("mmm", "mmmm").
bool monthByName(const QString& format) {
    qsizetype run = 0;
    for (QChar c : format) {
        run = QChar::toLower(c.unicode()) == u'm' ? run + 1 : 0;
        if (run >= 3) return true;
    }
    return false;
}

// The month whose long or short name the text continues with; the longest
// name that fits wins, so "June" is not read as "Jun" followed by "e".
bool scanMonthName(Scanner& in, int& month, const FormatSettings& s) {
    in.blanks();
    const qsizetype start = in.position();
    qsizetype best = start;
    for (const QStringList* names : {&s.longMonthNames, &s.shortMonthNames}) {
        for (qsizetype i = 0; i < names->size() && i < 12; ++i) {
            in.setPosition(start);
            if (in.word(names->at(i)) && in.position() > best) {
                best = in.position();
                month = int(i) + 1;
            }
        }
    }
    in.setPosition(best);
    return best > start;
}

void expandTwoDigitYear(int& year, int yearDigits, int currentYear, const FormatSettings& s) {
    if (year <= 99 && yearDigits <= 2) {
        const int base = currentYear - s.twoDigitYearCenturyWindow;
        year += base / 100 * 100;
        if (s.twoDigitYearCenturyWindow > 0 && year < base) year += 100;
    }
}

// A date written as the short date format writes it with a month name: day,
// month name and optional year in the format's order, separated by blanks or
// the date separator ("6 May 2020", "May 6 2020", "2020-May-06").
bool scanNamedDate(Scanner& in, double& value, const FormatSettings& s) {
    const DateOrder order = dateOrder(s.shortDateFormat);
    int n[2] = {0, 0};
    int digits[2] = {0, 0};
    int month = 0, numbers = 0;
    bool named = false;
    for (int part = 0; part < 3; ++part) {
        const qsizetype before = in.position();
        if (part > 0) in.character(s.dateSeparator);
        if (!named && scanMonthName(in, month, s)) {
            named = true;
        } else if (numbers < 2 && in.number(n[numbers], digits[numbers])) {
            ++numbers;
        } else if (part == 2) {
            in.setPosition(before); // the year may be left out
            break;
        } else {
            return false;
        }
    }
    if (!named || numbers == 0) return false;
    const int currentYear = QDate::currentDate().year();
    int year = currentYear, day = n[0];
    if (numbers == 2) {
        const bool yearFirst = order == DateOrder::YMD;
        year = yearFirst ? n[0] : n[1];
        day = yearFirst ? n[1] : n[0];
        expandTwoDigitYear(year, yearFirst ? digits[0] : digits[1], currentYear, s);
    }
    return TryEncodeDate(year, month, day, value);
}

// What the short date format writes after its last number, quoted texts
// and separators, as it writes them; false when it writes nothing there or
// the text does not continue with it.
bool scanDateEnding(Scanner& in, const FormatSettings& s) {
    const QString& format = s.shortDateFormat;
    qsizetype tail = -1;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype end = format.indexOf(c, i + 1);
            i = end < 0 ? format.size() : end;
        } else if (c == u'd' || c == u'D' || c == u'm' || c == u'M' || c == u'y' || c == u'Y') {
            tail = i + 1;
        }
    }
    if (tail < 0 || tail >= format.size()) return false;
    bool any = false;
    for (qsizetype i = tail; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'"' || c == u'\'') {
            qsizetype end = format.indexOf(c, i + 1);
            if (end < 0) end = format.size();
            const QString text = format.mid(i + 1, end - i - 1).trimmed();
            if (!text.isEmpty() && !in.word(text)) return false;
            any = any || !text.isEmpty();
            i = end;
        } else if (c != u' ') {
            if (!in.character(c == u'/' ? s.dateSeparator : c)) return false;
            any = true;
        }
    }
    return any;
}

bool scanDate(Scanner& in, double& value, const FormatSettings& s) {
    if (monthByName(s.shortDateFormat)) {
        const qsizetype start = in.position();
        if (scanNamedDate(in, value, s)) return true;
        in.setPosition(start);
    }
    int n[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    if (!in.number(n[0], digits[0]) || !in.character(s.dateSeparator) || !in.number(n[1], digits[1]))
        return false;
    int count = 2;
    if (in.character(s.dateSeparator)) {
        if (!in.number(n[2], digits[2])) return false;
        count = 3;
        // Some locales end a date with a word ("29.02.24 \u0433.") or with its
        // separator ("2024. 07. 04."); either is taken when a blank or the end
        // of the text follows.
        const qsizetype end = in.position();
        if (!(scanDateEnding(in, s) && in.blankOrEndFollows())) {
            in.setPosition(end);
            if (in.character(s.dateSeparator) && !in.blankOrEndFollows()) in.setPosition(end);
        }
    }
    const int currentYear = QDate::currentDate().year();
    int year = currentYear, month = 0, day = 0, yearDigits = 4;
    const DateOrder order = dateOrder(s.shortDateFormat);
    if (count == 2) {
        if (order == DateOrder::DMY) {
            day = n[0];
            month = n[1];
        } else {
            month = n[0];
            day = n[1];
        }
    } else {
        switch (order) {
        case DateOrder::DMY:
            day = n[0], month = n[1], year = n[2], yearDigits = digits[2];
            break;
        case DateOrder::MDY:
            month = n[0], day = n[1], year = n[2], yearDigits = digits[2];
            break;
        case DateOrder::YMD:
            year = n[0], yearDigits = digits[0], month = n[1], day = n[2];
            break;
        }
        expandTwoDigitYear(year, yearDigits, currentYear, s);
    }
    return TryEncodeDate(year, month, day, value);
}

// An AM or PM text (the settings' own or the English one): 1 for AM, 2 for
// PM, 0 when none follows.
int scanDayPeriod(Scanner& in, const FormatSettings& s) {
    if (in.word(s.timeAMString) || in.word(QStringLiteral("AM"))) return 1;
    if (in.word(s.timePMString) || in.word(QStringLiteral("PM"))) return 2;
    return 0;
}

bool scanTime(Scanner& in, double& value, const FormatSettings& s) {
    int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
    // Some locales write the AM or PM text before the hour ("PM 3:07").
    int ampm = scanDayPeriod(in, s);
    if (!in.number(hour, digits)) return false;
    if (in.character(s.timeSeparator)) {
        if (!in.number(minute, digits)) return false;
        if (in.character(s.timeSeparator)) {
            if (!in.number(second, digits)) return false;
            if (in.character(s.decimalSeparator) && !in.number(msec, digits)) return false;
        }
    }
    if (!ampm) ampm = scanDayPeriod(in, s);
    if (ampm) {
        if (hour > 12) return false;
        if (hour == 12) hour = 0;
        if (ampm == 2) hour += 12;
    }
    return TryEncodeTime(hour, minute, second, msec, value);
}

// Pictures name their parts with ASCII letters; any other letter is text.
bool isPictureLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The length of the day-period marker ("am/pm", "a/p", "ampm") at `i`, or 0.
qsizetype dayPeriodMarker(QStringView picture, qsizetype i) {
    for (QStringView marker : {u"am/pm", u"ampm", u"a/p"})
        if (picture.mid(i, marker.size()).compare(marker, Qt::CaseInsensitive) == 0) return marker.size();
    return 0;
}

// A time written as `picture` writes one (the settings' time formats, whose
// quoted texts may stand between and after the numbers, as in Japanese or
// Bulgarian times): numbers by their letters, the day period by its marker,
// and every other text as it stands. Blanks around each part are allowed.
bool scanTimeByPicture(Scanner& in, QStringView picture, double& value, const FormatSettings& s) {
    int hour = 0, minute = 0, second = 0, msec = 0, digits = 0, ampm = 0;
    bool hours = false, lastWasHour = false;
    for (qsizetype i = 0; i < picture.size();) {
        const QChar c = picture[i];
        if (c == u'"' || c == u'\'') {
            qsizetype end = picture.indexOf(c, i + 1);
            if (end < 0) end = picture.size();
            const QString text = picture.mid(i + 1, end - i - 1).trimmed().toString();
            if (!text.isEmpty() && !in.word(text)) return false;
            i = end + 1;
            continue;
        }
        if (const qsizetype marker = dayPeriodMarker(picture, i)) {
            if (!(ampm = scanDayPeriod(in, s))) return false;
            i += marker;
            continue;
        }
        const char16_t lower = QChar::toLower(c.unicode());
        qsizetype run = 1;
        while (i + run < picture.size() && QChar::toLower(picture[i + run].unicode()) == lower)
            ++run;
        int* number = lower == u'h'                  ? &hour
                      : lower == u'n'                ? &minute
                      : lower == u'm' && lastWasHour ? &minute
                      : lower == u's'                ? &second
                      : lower == u'z'                ? &msec
                                                     : nullptr;
        if (number) {
            if (!in.number(*number, digits)) return false;
            hours = hours || number == &hour;
        } else if (c == u':' || c == u'/') {
            if (!in.character(c == u':' ? s.timeSeparator : s.dateSeparator)) return false;
        } else if (isPictureLetter(c)) {
            return false; // a date letter: not a time picture
        } else if (c != u' ') {
            for (qsizetype k = 0; k < run; ++k)
                if (!in.character(c)) return false;
        }
        if (isPictureLetter(c)) lastWasHour = lower == u'h';
        i += run;
    }
    if (!hours) return false;
    if (ampm) {
        if (hour > 12) return false;
        if (hour == 12) hour = 0;
        if (ampm == 2) hour += 12;
    }
    return TryEncodeTime(hour, minute, second, msec, value);
}

// A time as scanTime reads it, or else as the settings' long or short time
// format writes it.
bool scanWholeTime(Scanner& in, double& value, const FormatSettings& s) {
    const qsizetype start = in.position();
    if (scanTime(in, value, s) && in.atEnd()) return true;
    for (const QString* picture : {&s.longTimeFormat, &s.shortTimeFormat}) {
        in.setPosition(start);
        if (!picture->isEmpty() && scanTimeByPicture(in, *picture, value, s) && in.atEnd()) return true;
    }
    return false;
}

} // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool TryEncodeDate(int year, int month, int day, double& value) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    const QDate date(year, month, 1);
    if (day > date.daysInMonth()) return false;
    value = double(epoch().daysTo(QDate(year, month, day)));
    return true;
}

double EncodeDate(int year, int month, int day) {
    double value = 0;
    if (!TryEncodeDate(year, month, day, value))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return value;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, double& value) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    value = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
    return true;
}

double EncodeTime(int hour, int minute, int second, int msec) {
    double value = 0;
    if (!TryEncodeTime(hour, minute, second, msec, value))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return value;
}

void DecodeDate(double value, int& year, int& month, int& day) {
    year = month = day = 0;
    // A day count outside years 1..9999 has no calendar date.
    if (!hasDate(value))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(FloatToStr(value)));
    const QDate date = epoch().addDays(qint64(std::trunc(value)));
    year = date.year();
    month = date.month();
    day = date.day();
}

void DecodeTime(double value, int& hour, int& minute, int& second, int& msec) {
    hour = minute = second = msec = 0;
    if (!std::isfinite(value)) return;
    const long long ms = timeMs(value);
    hour = int(ms / 3600000);
    minute = int(ms / 60000 % 60);
    second = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

int DayOfWeek(double value) {
    if (!hasDate(value)) return 0;
    return epoch().addDays(qint64(std::trunc(value))).dayOfWeek() % 7 + 1;
}

double IncMonth(double value, int months) {
    int year = 0, month = 0, day = 0;
    if (!hasDate(value)) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    DecodeDate(value, year, month, day);
    const long long total = (long long)year * 12 + (month - 1) + months;
    const long long newYear = total >= 0 ? total / 12 : (total - 11) / 12;
    const int newMonth = int(total - newYear * 12) + 1;
    if (newYear < 1 || newYear > 9999) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    const int lastDay = QDate(int(newYear), newMonth, 1).daysInMonth();
    const double date = EncodeDate(int(newYear), newMonth, std::min(day, lastDay));
    return combine(date, double(timeMs(value)) / kMsPerDay);
}

double Now() {
    const QDateTime now = QDateTime::currentDateTime();
    return double(epoch().daysTo(now.date())) + now.time().msecsSinceStartOfDay() / kMsPerDay;
}

double Date() {
    return double(epoch().daysTo(QDate::currentDate()));
}

double Time() {
    return QTime::currentTime().msecsSinceStartOfDay() / kMsPerDay;
}

bool TryStrToDate(QStringView text, double& value, const FormatSettings& settings) {
    Scanner in(text);
    return scanDate(in, value, settings) && in.atEnd();
}

bool TryStrToTime(QStringView text, double& value, const FormatSettings& settings) {
    Scanner in(text);
    return scanWholeTime(in, value, settings);
}

bool TryStrToDateTime(QStringView text, double& value, const FormatSettings& settings) {
    Scanner in(text);
    double date = 0;
    if (scanDate(in, date, settings)) {
        if (in.atEnd()) {
            value = date;
            return true;
        }
        double time = 0;
        if (scanWholeTime(in, time, settings)) {
            value = combine(date, time);
            return true;
        }
        return false;
    }
    return TryStrToTime(text, value, settings);
}

double StrToDate(QStringView text, const FormatSettings& settings) {
    double value = 0;
    if (!TryStrToDate(text, value, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return value;
}

double StrToTime(QStringView text, const FormatSettings& settings) {
    double value = 0;
    if (!TryStrToTime(text, value, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    return value;
}

double StrToDateTime(QStringView text, const FormatSettings& settings) {
    double value = 0;
    if (!TryStrToDateTime(text, value, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return value;
}

} // namespace vorn

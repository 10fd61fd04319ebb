/*
 * Formats a date-time value, a count of days from 30 December 1899 with the time of day as its
 * fraction, through a picture string. FormatDateTime first splits the value into a calendar date
 * and clock fields, raising EConvertError outside years 1 to 9999. A DateFormatter then walks the
 * picture left to right and appends to one output string. Runs of letters pick fields, quoted
 * texts are copied, and c, ddddd, dddddd and t expand the settings' own pictures recursively. The
 * hour switches to the 12-hour clock when an am/pm marker stands before or after it.
 */
#include "platform/rtl/date_format.h"

#include "platform/rtl/conversions.h"
#include "platform/rtl/sys_errors.h"

#include <QDate>
#include <cmath>

namespace vorn {

namespace {

constexpr double kFirstDay = -693593; // 1 January 0001
constexpr double kLastDay = 2958465;  // 31 December 9999
// Pictures may name the settings' own pictures ("c", "ddddd", "t"); those
// are expanded this deep at most, so a picture that names itself ends.
constexpr int kMaxNesting = 2;

// Holds the calendar date and clock fields of one value. A value at exactly midnight counts as
// having no time, so "c" then prints the date alone.
struct Parts {
    QDate date;
    int hour = 0, minute = 0, second = 0, msec = 0;
    bool hasTime() const { return hour || minute || second || msec; }
};

bool split(double value, Parts& p) {
    // Before 30 December 1899 the time of day is added in magnitude: the first
    // day runs from kFirstDay down to just above kFirstDay - 1.
    if (!std::isfinite(value) || value <= kFirstDay - 1 || value >= kLastDay + 1) return false;
    // For -1.25 the day part is -1 (29 December 1899), and the fraction's magnitude 0.25 gives
    // 06:00.
    const double days = std::trunc(value);
    long long ms = std::llround(std::fabs(value - days) * 86400000.0);
    // Rounding to milliseconds can reach a full day, as with a fraction of 0.9999999999, so it is
    // held at 23:59:59.999 rather than reaching 24:00.
    if (ms >= 86400000) ms = 86399999;
    p.date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    p.hour = int(ms / 3600000);
    p.minute = int(ms / 60000 % 60);
    p.second = int(ms / 1000 % 60);
    p.msec = int(ms % 1000);
    return true;
}

QString padded(int n, int width) {
    return QStringLiteral("%1").arg(n, width, 10, QChar(u'0'));
}

// True when an am/pm, a/p or ampm marker follows in the picture.
bool twelveHourAhead(QStringView rest) {
    return rest.contains(u"am/pm", Qt::CaseInsensitive) || rest.contains(u"a/p", Qt::CaseInsensitive) ||
           rest.contains(u"ampm", Qt::CaseInsensitive);
}

// True when an am/pm, a/p or ampm marker ends `before`, blanks and quoted
// texts aside: a marker written before the hour ("ampm h:nn", or as a
// locale's time format does, "ampm \"ga\" h:nn") asks for the 12-hour clock too.
bool twelveHourBefore(QStringView before) {
    // Peels trailing blanks and whole quoted texts off the end until a marker or something else
    // shows; a closing quote without its opening one stops the peeling. For "ampm \"ga\" h:nn"
    // before the h, it removes the blank, the quoted ga and the next blank, leaving "ampm".
    for (;;) {
        while (before.endsWith(u' '))
            before.chop(1);
        if (before.isEmpty() || (before.back() != u'"' && before.back() != u'\'')) break;
        const qsizetype open = before.left(before.size() - 1).lastIndexOf(before.back());
        if (open < 0) break;
        before.truncate(open);
    }
    return before.endsWith(u"am/pm", Qt::CaseInsensitive) || before.endsWith(u"a/p", Qt::CaseInsensitive) ||
           before.endsWith(u"ampm", Qt::CaseInsensitive);
}

class DateFormatter {
public:
    DateFormatter(const Parts& parts, const FormatSettings& settings)
        : m_parts(parts), m_settings(settings) {}

    void append(QStringView picture, int level) {
        // An empty picture means "c" at any level, so an empty settings picture expands "c" again
        // until kMaxNesting stops it.
        if (picture.isEmpty()) picture = u"c";
        bool lastWasHour = false;
        const qsizetype n = picture.size();
        for (qsizetype i = 0; i < n;) {
            const QChar c = picture[i];
            // Copies quoted text without its quotes; an unclosed quote copies to the end of the
            // picture.
            if (c == u'"' || c == u'\'') {
                qsizetype end = picture.indexOf(c, i + 1);
                if (end < 0) end = n;
                m_out += picture.mid(i + 1, end - i - 1);
                i = end + 1;
                continue;
            }
            const char16_t lower = QChar::toLower(c.unicode());
            // Every a or A goes to marker, which consumes a whole marker or the single letter, so
            // a's never form a run.
            if (lower == u'a') {
                i += marker(picture, i);
                continue;
            }
            // Letters are grouped case-insensitively, so "Dd" is the same run as "dd"; the run
            // length picks the field's form.
            qsizetype run = 1;
            while (i + run < n && QChar::toLower(picture[i + run].unicode()) == lower)
                ++run;
            const bool hourLetter = lower == u'h';
            switch (lower) {
            case u'c':
                // Each c is handled alone, so "cc" expands twice.
                run = 1;
                if (level < kMaxNesting) {
                    append(m_settings.shortDateFormat, level + 1);
                    if (m_parts.hasTime()) {
                        m_out += u' ';
                        append(m_settings.longTimeFormat, level + 1);
                    }
                }
                break;
            case u'y':
                // One or two y's give the year modulo 100; three or more give the four-digit year.
                m_out += run <= 2 ? padded(m_parts.date.year() % 100, 2) : padded(m_parts.date.year(), 4);
                break;
            case u'm':
                // Straight after an hour, with only non-letters between, m or mm is the minute. In
                // "h:mm" it is the minute, but in "h dd mm" it is the month, since the d's reset
                // lastWasHour; mmm and longer are always month names.
                if (lastWasHour && run <= 2)
                    m_out += run == 2 ? padded(m_parts.minute, 2) : QString::number(m_parts.minute);
                else if (run <= 2)
                    m_out +=
                        run == 2 ? padded(m_parts.date.month(), 2) : QString::number(m_parts.date.month());
                else
                    m_out += (run == 3 ? m_settings.shortMonthNames : m_settings.longMonthNames)
                                 .value(m_parts.date.month() - 1);
                break;
            case u'd':
                day(run, level);
                break;
            case u'h': {
                int hour = m_parts.hour;
                // The 12-hour clock maps 0 to 12 and 13 to 1; a marker anywhere after the hour
                // run, or one ending the text before it, switches it on.
                if (twelveHourAhead(picture.mid(i + run)) || twelveHourBefore(picture.left(i)))
                    hour = hour % 12 == 0 ? 12 : hour % 12;
                m_out += run >= 2 ? padded(hour, 2) : QString::number(hour);
                break;
            }
            case u'n':
                m_out += run >= 2 ? padded(m_parts.minute, 2) : QString::number(m_parts.minute);
                break;
            case u's':
                m_out += run >= 2 ? padded(m_parts.second, 2) : QString::number(m_parts.second);
                break;
            case u'z':
                m_out += run >= 3 ? padded(m_parts.msec, 3) : QString::number(m_parts.msec);
                break;
            case u't':
                // The run is capped at two, so "ttt" is read as "tt" and then "t".
                run = std::min<qsizetype>(run, 2);
                if (level < kMaxNesting)
                    append(run == 1 ? m_settings.shortTimeFormat : m_settings.longTimeFormat, level + 1);
                break;
            case u'/':
                // Each / or : in the run becomes the settings' separator, so "//" gives two.
                m_out += QString(run, m_settings.dateSeparator);
                break;
            case u':':
                m_out += QString(run, m_settings.timeSeparator);
                break;
            default:
                // Any other run, digits and unhandled letters included, is copied as written.
                m_out += picture.mid(i, run);
                break;
            }
            // Non-letters leave lastWasHour as it was, which keeps the m in "h:m" a minute.
            if (hourLetter)
                lastWasHour = true;
            else if (QChar(lower).isLetter())
                lastWasHour = false;
            i += run;
        }
    }

    const QString& text() const { return m_out; }

private:
    void day(qsizetype run, int level) {
        switch (run) {
        case 1:
            m_out += QString::number(m_parts.date.day());
            break;
        case 2:
            m_out += padded(m_parts.date.day(), 2);
            break;
        case 3:
            // QDate numbers Monday 1 through Sunday 7; modulo 7 puts Sunday at index 0, so the
            // day-name lists start on Sunday.
            m_out += m_settings.shortDayNames.value(m_parts.date.dayOfWeek() % 7);
            break;
        case 4:
            m_out += m_settings.longDayNames.value(m_parts.date.dayOfWeek() % 7);
            break;
        // Five d's expand the short date picture, and six or more expand the long one.
        case 5:
            if (level < kMaxNesting) append(m_settings.shortDateFormat, level + 1);
            break;
        default:
            if (level < kMaxNesting) append(m_settings.longDateFormat, level + 1);
            break;
        }
    }

    // An "a" starting am/pm, a/p or ampm; else the letter itself. Returns the
    // units consumed.
    qsizetype marker(QStringView picture, qsizetype i) {
        // am/pm and a/p copy the chosen half from the picture itself, keeping its case: at 14:00
        // "AM/PM" gives "PM" and "a/p" gives "p". Only ampm uses the settings' strings.
        const bool pm = m_parts.hour >= 12;
        if (picture.mid(i, 5).compare(u"am/pm", Qt::CaseInsensitive) == 0) {
            m_out += picture.mid(pm ? i + 3 : i, 2);
            return 5;
        }
        if (picture.mid(i, 3).compare(u"a/p", Qt::CaseInsensitive) == 0) {
            m_out += picture[pm ? i + 2 : i];
            return 3;
        }
        if (picture.mid(i, 4).compare(u"ampm", Qt::CaseInsensitive) == 0) {
            m_out += pm ? m_settings.timePMString : m_settings.timeAMString;
            return 4;
        }
        m_out += picture[i];
        return 1;
    }

    const Parts& m_parts;
    const FormatSettings& m_settings;
    QString m_out;
};

} // namespace

QString FormatDateTime(QStringView picture, double value, const FormatSettings& settings) {
    Parts parts;
    if (!split(value, parts))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(FloatToStr(value, settings)));
    DateFormatter formatter(parts, settings);
    formatter.append(picture, 0);
    return formatter.text();
}

} // namespace vorn

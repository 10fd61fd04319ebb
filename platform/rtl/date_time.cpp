/*
 * Turns a date-time value into text by the settings' picture formats. splitDateTime first breaks
 * the value into a calendar date and clock parts; formatPicture then walks a picture in runs of
 * one repeated letter and writes each run from those parts and the settings' names and separators.
 * DateToStr, TimeToStr and DateTimeToStr pick the short date format, the long time format or both.
 * A value with no date in years 1..9999 skips the pictures and comes back as FloatToStr.
 */
#include "platform/rtl/date_time.h"

#include "platform/rtl/conversions.h"

#include <QDate>
#include <cmath>

namespace vorn {

namespace {

// 1 January 0001 and 31 December 9999 as day counts: the range with a date text.
constexpr double kFirstDay = -693593;
constexpr double kLastDay = 2958465;

struct DateTimeParts {
    QDate date;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

// False for NaN, infinities and day counts outside years 1..9999; parts is then left as it was.
bool splitDateTime(double value, DateTimeParts& parts) {
    // Before 30 December 1899 the time of day is added in magnitude: the first
    // day runs from kFirstDay down to just above kFirstDay - 1.
    if (!std::isfinite(value) || value <= kFirstDay - 1 || value >= kLastDay + 1) return false;
    const double days = std::trunc(value);
    // The fraction is read in magnitude, so -1.25 gives days -1 and 21600000 ms: 29 December 1899,
    // 06:00.
    long long ms = std::llround(std::fabs(value - days) * 86400000.0);
    // A fraction just below one can round up to a full day; holding it at 23:59:59.999 keeps the
    // hour below 24 and the date on its own day.
    if (ms >= 86400000) ms = 86399999;
    parts.date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
    parts.hour = int(ms / 3600000);
    parts.minute = int(ms / 60000 % 60);
    parts.second = int(ms / 1000 % 60);
    parts.msec = int(ms % 1000);
    return true;
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
}

// The length of an am/pm marker ("am/pm" or "ampm") at `i`, or 0.
qsizetype markerLength(const QString& picture, qsizetype i) {
    for (QStringView marker : {u"am/pm", u"ampm"})
        if (picture.mid(i, marker.size()).compare(marker, Qt::CaseInsensitive) == 0) return marker.size();
    return 0;
}

// The picture letters the settings' date and time formats use; either
// am/pm marker writes the settings' AM and PM texts.
QString formatPicture(const QString& picture, const DateTimeParts& p, const FormatSettings& s) {
    QString out;
    bool lastWasHour = false;
    const qsizetype n = picture.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = picture[i];
        const QChar lower = c.toLower();
        qsizetype run = 1;
        // Letters group without regard to case, so "Mm" is one run of two.
        while (i + run < n && picture[i + run].toLower() == lower)
            ++run;
        // Quoted text is copied without its quotes; an unclosed quote takes the rest of the
        // picture.
        if (c == u'"' || c == u'\'') {
            qsizetype end = picture.indexOf(c, i + 1);
            if (end < 0) end = n;
            out += picture.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        // Checked before the letter switch, so the "m" inside "am/pm" is never read as a month.
        const qsizetype marker = markerLength(picture, i);
        if (marker) {
            out += p.hour < 12 ? s.timeAMString : s.timePMString;
            i += marker;
            continue;
        }
        // A marker anywhere in the picture, even after the hours, switches every hour run to the
        // 12-hour clock.
        const bool hour12 =
            picture.contains(u"am/pm", Qt::CaseInsensitive) || picture.contains(u"ampm", Qt::CaseInsensitive);
        switch (lower.unicode()) {
        case u'y':
            // Four digits at least: a year written as "50" would read back as 1950.
            out += run <= 2 ? twoDigits(p.date.year() % 100)
                            : QStringLiteral("%1").arg(p.date.year(), 4, 10, QChar(u'0'));
            break;
        case u'm':
            // Only one or two letters right after an hour run mean minutes. Separators and quoted
            // text between them keep the hour in effect, so "hh:mm" and "hh:mmm" differ: the
            // second writes a month name.
            if (lastWasHour && run <= 2) {
                out += run == 2 ? twoDigits(p.minute) : QString::number(p.minute);
            } else if (run == 1) {
                out += QString::number(p.date.month());
            } else if (run == 2) {
                out += twoDigits(p.date.month());
            } else {
                // value() gives an empty text when the list is shorter than the month number.
                out += (run == 3 ? s.shortMonthNames : s.longMonthNames).value(p.date.month() - 1);
            }
            break;
        case u'n':
            out += run >= 2 ? twoDigits(p.minute) : QString::number(p.minute);
            break;
        // dayOfWeek() % 7 maps Sunday to 0 and Monday to 1, so the name lists start on Sunday.
        case u'd':
            if (run == 1)
                out += QString::number(p.date.day());
            else if (run == 2)
                out += twoDigits(p.date.day());
            else
                out += (run == 3 ? s.shortDayNames : s.longDayNames).value(p.date.dayOfWeek() % 7);
            break;
        case u'h': {
            int hour = p.hour;
            // 0 becomes 12 and 13 becomes 1.
            if (hour12) hour = hour % 12 == 0 ? 12 : hour % 12;
            out += run >= 2 ? twoDigits(hour) : QString::number(hour);
            break;
        }
        case u's':
            out += run >= 2 ? twoDigits(p.second) : QString::number(p.second);
            break;
        case u'z':
            // Only "zzz" pads: 7 ms is "007" with three letters but "7" with one or two.
            out += run >= 3 ? QStringLiteral("%1").arg(p.msec, 3, 10, QChar(u'0')) : QString::number(p.msec);
            break;
        case u'/':
            out += QString(run, s.dateSeparator);
            break;
        case u':':
            out += QString(run, s.timeSeparator);
            break;
        default:
            out += picture.mid(i, run);
            break;
        }
        // Non-letters leave the flag as it is, which lets a separator stand between hour and
        // minute.
        if (lower == u'h')
            lastWasHour = true;
        else if (lower.isLetter())
            lastWasHour = false;
        i += run;
    }
    return out;
}

} // namespace

QString DateToStr(double value, const FormatSettings& settings) {
    DateTimeParts parts;
    if (!splitDateTime(value, parts)) return FloatToStr(value, settings);
    return formatPicture(settings.shortDateFormat, parts, settings);
}

QString TimeToStr(double value, const FormatSettings& settings) {
    DateTimeParts parts;
    if (!splitDateTime(value, parts)) return FloatToStr(value, settings);
    return formatPicture(settings.longTimeFormat, parts, settings);
}

QString DateTimeToStr(double value, const FormatSettings& settings) {
    DateTimeParts parts;
    if (!splitDateTime(value, parts)) return FloatToStr(value, settings);
    QString text = formatPicture(settings.shortDateFormat, parts, settings);
    // Midnight writes no time at all.
    if (parts.hour || parts.minute || parts.second || parts.msec)
        text += u' ' + formatPicture(settings.longTimeFormat, parts, settings);
    return text;
}

} // namespace vorn

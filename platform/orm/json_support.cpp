/*
 * Converts values to and from the text forms used in entity-graph JSON: date-times as short text
 * or ISO 8601, text as line-wrapped Base64 of its UTF-8 bytes, and byte arrays as Base64 written
 * with a second alphabet. Every date-time these functions return or read is treated as UTC, so a
 * time written without a zone keeps its wall-clock value. The byte codec encodes with Qt's
 * standard Base64, then maps each character by its index in kStandard to the same index in
 * kByteAlphabet; decoding reverses that map.
 */
#include "platform/orm/json_support.h"

#include <QRegularExpression>

namespace vorn::orm::json {

namespace {

const char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kByteAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";

int indexIn(const char* alphabet, QChar c) {
    // Characters above 127 are refused before toLatin1, so a non-ASCII character never matches an
    // alphabet byte.
    if (c.unicode() > 127) return -1;
    for (int i = 0; i < 64; ++i)
        if (alphabet[i] == c.toLatin1()) return i;
    return -1;
}

} // namespace

void raiseIncompatible(const QString& text) {
    throw EIncompatibleJsonValueType(
        QStringLiteral("Incompatible json value. Cannot serialize to the proper type.\r\n") + text);
}

QDateTime DateTimeOrigin() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

QString DateTimeToJsonText(const QDateTime& value) {
    if (!value.isValid()) return QString();
    const QDate date = value.date();
    const QTime time = value.time();
    // The origin date alone is written as a bare time, and midnight alone as a bare date; when
    // both hold, the result is empty text.
    const bool originDate = date == QDate(1899, 12, 30);
    const bool midnight = time == QTime(0, 0);
    if (originDate && midnight) return QString();
    if (midnight) return date.toString(QStringLiteral("yyyy-MM-dd"));
    if (originDate) return time.toString(QStringLiteral("HH:mm:ss.zzz"));
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

bool TryJsonTextToDateTime(const QString& text, QDateTime& result) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return false;
    // A 'T' marks ISO 8601; any other text must match the space-separated pattern below.
    if (trimmed.contains(u'T') || trimmed.contains(u't')) {
        QString iso = trimmed;
        iso.replace(u't', u'T');
        if (iso.endsWith(u'z')) iso[iso.size() - 1] = u'Z';
        // A time without a zone keeps the time as written: read in UTC, as
        // read in local time a time in the hour a daylight-saving change
        // skips would be invalid.
        const qsizetype timeStart = iso.indexOf(u'T');
        // Digits beyond the milliseconds (the service sends up to seven) are
        // cut off, not rounded: rounding would carry 23:59:59.9999999 into the
        // next day, and the last day of 9999 into a year no date text holds.
        qsizetype point = iso.indexOf(u'.', timeStart);
        if (point < 0) point = iso.indexOf(u',', timeStart); // ISO 8601 allows either
        if (point >= 0) {
            qsizetype end = point + 1;
            while (end < iso.size() && iso.at(end) >= u'0' && iso.at(end) <= u'9')
                ++end;
            // Keeps the point and three digits: ".1234567" gives end - point = 8, so four
            // characters go from point + 4, leaving ".123".
            if (end - point > 4) iso.remove(point + 4, end - point - 4);
        }
        // Hyphens after the 'T' can only belong to a zone offset, since the date's hyphens come
        // before it.
        if (!iso.endsWith(u'Z') && iso.indexOf(u'+', timeStart) < 0 && iso.indexOf(u'-', timeStart) < 0)
            iso += u'Z';
        QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
        if (!dt.isValid()) return false;
        // An offset time is converted to UTC before it is rebuilt, so "10:00+02:00" gives 08:00
        // UTC.
        if (dt.timeSpec() == Qt::OffsetFromUTC) dt = dt.toUTC();
        result = QDateTime(dt.date(), dt.time(), Qt::UTC);
        return true;
    }
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{1,4})-(\\d{1,2})-(\\d{1,2})(?: (\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?)?$"));
    const QRegularExpressionMatch m = pattern.match(trimmed);
    if (!m.hasMatch()) return false;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QTime time(0, 0);
    if (m.capturedLength(4) > 0) {
        QString millis = m.captured(7);
        // Pads the fraction on the right, so ".5" reads as 500 ms rather than 5.
        while (!millis.isEmpty() && millis.size() < 3)
            millis += u'0';
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), millis.toInt());
    }
    if (!date.isValid() || !time.isValid()) return false;
    result = QDateTime(date, time, Qt::UTC);
    return true;
}

QString TextToBase64(const QString& text) {
    const QByteArray encoded = text.toUtf8().toBase64();
    QString out;
    // Reserves room for a CRLF after every full 76-character line.
    out.reserve(encoded.size() + encoded.size() / 76 * 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        if (i > 0) out += QStringLiteral("\r\n");
        out += QString::fromLatin1(encoded.mid(i, 76));
    }
    return out;
}

QString Base64ToText(const QString& base64) {
    QByteArray filtered;
    filtered.reserve(base64.size());
    for (QChar c : base64)
        if (indexIn(kStandard, c) >= 0 || c == u'=') filtered.append(c.toLatin1());
    return QString::fromUtf8(QByteArray::fromBase64(filtered));
}

QString BytesToByteBase64(const QByteArray& bytes) {
    QByteArray standard = bytes.toBase64();
    for (char& c : standard)
        if (c != '=') c = kByteAlphabet[indexIn(kStandard, QChar::fromLatin1(c))];
    return QString::fromLatin1(standard);
}

QByteArray ByteBase64ToBytes(const QString& text) {
    QByteArray standard;
    standard.reserve(text.size());
    for (QChar c : text) {
        const int index = indexIn(kByteAlphabet, c);
        // Decoding stops at the first character outside kByteAlphabet, such as padding or a line
        // break; only the characters before it are decoded.
        if (index < 0) break;
        standard.append(kStandard[index]);
    }
    return QByteArray::fromBase64(standard);
}

} // namespace vorn::orm::json

/*
 * Converts ISO 8601 date-times, GUID text and base64 to and from Qt values. The parsers walk the
 * text with a small cursor, Scanner, and return no value on any mismatch rather than throwing.
 * Formatting always gives UTC with milliseconds and a Z, and GUIDs braced and upper case.
 * base64Decode accepts the line breaks that base64Encode inserts.
 */
#include "platform/json/json_helpers.h"

namespace vorn::json {

// The value is converted to UTC first, so 10:00 at +02:00 is written as 08:00:00.000Z.
QString formatIsoDateTime(const QDateTime& value) {
    return value.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

namespace {

// A small cursor over the text; plain scanning keeps the helpers free of shared state, so they
// run on any thread.
class Scanner {
public:
    explicit Scanner(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }
    bool take(QChar c) {
        if (peek() != c) return false;
        ++m_pos;
        return true;
    }
    // Exactly `count` decimal digits.
    bool digits(int count, int* value) {
        // Digits read before a failure stay consumed; callers abandon the parse then, except the
        // fraction loop, whose single-digit reads stop cleanly at the first non-digit.
        int result = 0;
        for (int i = 0; i < count; ++i) {
            const QChar c = peek();
            if (c < u'0' || c > u'9') return false;
            result = result * 10 + (c.unicode() - u'0');
            ++m_pos;
        }
        *value = result;
        return true;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

std::optional<QDateTime> parseIsoDateTime(QStringView text) {
    Scanner s(text);
    int year = 0, month = 0, day = 0;
    if (!s.digits(4, &year) || !s.take(u'-') || !s.digits(2, &month) || !s.take(u'-') || !s.digits(2, &day))
        return std::nullopt;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    // The time part is optional, and so are its seconds; a bare date gives midnight.
    if (s.take(u'T') || s.take(u't') || s.take(u' ')) {
        if (!s.digits(2, &hour) || !s.take(u':') || !s.digits(2, &minute)) return std::nullopt;
        if (s.take(u':')) {
            if (!s.digits(2, &second)) return std::nullopt;
            if (s.take(u'.') || s.take(u',')) {
                // Milliseconds from the first three digits of the fraction; further digits are dropped.
                int count = 0;
                // ".5" gives count 1 and millisecond 5, padded to 500; ".1234" keeps 123 and drops
                // the 4.
                for (int digit = 0; s.digits(1, &digit); ++count)
                    if (count < 3) millisecond = millisecond * 10 + digit;
                if (count == 0) return std::nullopt;
                for (int i = count; i < 3; ++i)
                    millisecond *= 10;
            }
        }
    }
    // "Z" (or no zone) keeps the time as written; an offset is taken off to give UTC.
    int offsetSeconds = 0;
    // "+05:30" gives 19800 seconds, so 10:00+05:30 becomes 04:30 UTC; the colon is optional, and
    // hours alone are accepted only at the end of the text.
    if (!s.take(u'Z') && !s.take(u'z') && (s.peek() == u'+' || s.peek() == u'-')) {
        const int sign = s.take(u'-') ? -1 : 1;
        s.take(u'+');
        int hours = 0, minutes = 0;
        if (!s.digits(2, &hours)) return std::nullopt;
        if (!s.atEnd()) {
            s.take(u':');
            if (!s.digits(2, &minutes)) return std::nullopt;
        }
        if (hours > 23 || minutes > 59) return std::nullopt;
        offsetSeconds = sign * (hours * 3600 + minutes * 60);
    }
    // Any text left after the zone rejects the whole value.
    if (!s.atEnd()) return std::nullopt;

    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millisecond);
    // QDate and QTime reject values such as month 13, February 30 or hour 24.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

QString formatGuid(const QUuid& value) {
    return value.toString(QUuid::WithBraces).toUpper();
}

std::optional<QUuid> parseGuid(QStringView text) {
    const bool braced = text.startsWith(u'{');
    // Braces must come as a pair or not at all.
    if (braced != text.endsWith(u'}')) return std::nullopt;
    const QStringView bare = braced ? text.sliced(1, text.size() - 2) : text;
    if (bare.size() != 36) return std::nullopt;
    for (qsizetype i = 0; i < bare.size(); ++i) {
        // Hyphens sit at offsets 8, 13, 18 and 23 of the 8-4-4-4-12 layout, and every other
        // character must be a hex digit.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? bare[i] != u'-' : !isHexDigit(bare[i])) return std::nullopt;
    }
    return QUuid::fromString(bare);
}

QString base64Encode(const QByteArray& bytes, int lineLength) {
    const QByteArray encoded = bytes.toBase64();
    // No breaks are added when lineLength is zero or negative, or when the whole text fits on one
    // line.
    if (lineLength <= 0 || encoded.size() <= lineLength) return QString::fromLatin1(encoded);
    QString out;
    // Each break adds two characters, CR and LF.
    out.reserve(encoded.size() + encoded.size() / lineLength * 2);
    for (qsizetype i = 0; i < encoded.size(); i += lineLength) {
        if (i > 0) out += QStringLiteral("\r\n");
        out += QString::fromLatin1(encoded.mid(i, lineLength));
    }
    return out;
}

QByteArray base64Decode(QStringView text) {
    // Every character outside the base64 alphabet and padding is dropped, including the CR LF
    // breaks from base64Encode.
    QByteArray alphabetOnly;
    alphabetOnly.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' ||
            u == u'/' || u == u'=')
            alphabetOnly += static_cast<char>(u);
    }
    return QByteArray::fromBase64(alphabetOnly);
}

} // namespace vorn::json

#include "platform/json/json_helpers.h"

#include <QRegularExpression>

namespace vorn::json {

QString formatIsoDateTime(const QDateTime& value) {
    return value.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

std::optional<QDateTime> parseIsoDateTime(QStringView text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)"
                       R"((?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    auto number = [&](int group) { return m.capturedView(group).toInt(); };

    const QDate date(number(1), number(2), number(3));
    int milliseconds = 0;
    if (m.hasCaptured(7)) {
        const QString fraction = (m.captured(7) + QStringLiteral("00")).left(3);
        milliseconds = fraction.toInt();
    }
    const QTime time(m.hasCaptured(4) ? number(4) : 0, m.hasCaptured(5) ? number(5) : 0,
                     m.hasCaptured(6) ? number(6) : 0, milliseconds);
    if (!date.isValid() || !time.isValid()) return std::nullopt;

    QDateTime result(date, time, Qt::UTC);
    if (m.hasCaptured(9)) {
        const int hours = number(10);
        const int minutes = m.hasCaptured(11) ? number(11) : 0;
        if (hours > 23 || minutes > 59) return std::nullopt;
        const int offset = (hours * 3600 + minutes * 60) * (m.capturedView(9) == u'-' ? -1 : 1);
        result = result.addSecs(-offset);
    }
    return result;
}

QString formatGuid(const QUuid& value) {
    return value.toString(QUuid::WithBraces).toUpper();
}

std::optional<QUuid> parseGuid(QStringView text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}?$)"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    // Braces must come as a pair.
    if (text.startsWith(u'{') != text.endsWith(u'}')) return std::nullopt;
    const QStringView bare = text.startsWith(u'{') ? text.sliced(1, 36) : text;
    return QUuid::fromString(bare);
}

QString base64Encode(const QByteArray& bytes, int lineLength) {
    const QByteArray encoded = bytes.toBase64();
    if (lineLength <= 0 || encoded.size() <= lineLength) return QString::fromLatin1(encoded);
    QString out;
    out.reserve(encoded.size() + encoded.size() / lineLength * 2);
    for (qsizetype i = 0; i < encoded.size(); i += lineLength) {
        if (i > 0) out += QStringLiteral("\r\n");
        out += QString::fromLatin1(encoded.mid(i, lineLength));
    }
    return out;
}

QByteArray base64Decode(QStringView text) {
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

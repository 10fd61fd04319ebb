/*
 * Checks the JSON helper functions for dates, GUIDs and Base64 by formatting fixed values and
 * parsing fixed text, then comparing both against expected results. Malformed input must make each
 * parser return an empty optional rather than a value. Dates come back in UTC whatever offset the
 * text carries, GUIDs are written braced and uppercase, and Base64 is split into lines when
 * encoded and read leniently when decoded.
 */
#include "platform/json/json_helpers.h"
#include "tests/json/qt_print.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace vorn::json {
namespace {

TEST(JsonHelpers, IsoDatesAreUtc) {
    const QDateTime utc(QDate(2024, 5, 1), QTime(8, 0, 0, 5), Qt::UTC);
    EXPECT_EQ(formatIsoDateTime(utc), QStringLiteral("2024-05-01T08:00:00.005Z"));
    // 10:00 at an offset of 7200 s (two hours) is written as 08:00 UTC, with a zero millisecond
    // fraction still shown as three digits.
    const QDateTime zoned(QDate(2024, 5, 1), QTime(10, 0), Qt::OffsetFromUTC, 2 * 3600);
    EXPECT_EQ(formatIsoDateTime(zoned), QStringLiteral("2024-05-01T08:00:00.000Z"));

    struct Case {
        const char* text;
        QDateTime expected;
    };
    // Offsets are applied: 01:30 at -01:30 becomes 03:00, and 00:30 at +01:00 falls back to 23:30
    // the day before. Text without an offset, or without a time, is taken as UTC. A six-digit
    // fraction keeps only its milliseconds.
    const Case cases[] = {
        {"2024-05-01T10:00:00+02:00", QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC)},
        {"2024-05-01T10:00:00.123456Z", QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 123), Qt::UTC)},
        {"2024-05-01T10:00", QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)},
        {"2024-05-01 01:30:00-0130", QDateTime(QDate(2024, 5, 1), QTime(3, 0), Qt::UTC)},
        {"2024-05-01", QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC)},
        {"2024-05-01T00:30:00+01:00", QDateTime(QDate(2024, 4, 30), QTime(23, 30), Qt::UTC)},
    };
    for (const Case& c : cases) {
        const auto parsed = parseIsoDateTime(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
        EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << c.text;
    }
    // Rejected: empty text, month 13, February 30, hour 25, a day-first dotted date and an offset
    // with a single hour digit.
    for (const char* bad :
         {"", "2024-13-01", "2024-02-30", "2024-05-01T25:00", "01.05.2024", "2024-05-01T10:00+2"})
        EXPECT_FALSE(parseIsoDateTime(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(JsonHelpers, Guids) {
    const QUuid id = QUuid::fromString(QStringLiteral("{0123abcd-4567-89ab-cdef-0123456789ab}"));
    EXPECT_EQ(formatGuid(id), QStringLiteral("{0123ABCD-4567-89AB-CDEF-0123456789AB}"));
    // The braced uppercase form and the bare lowercase form parse to the same id.
    for (const char* text :
         {"{0123ABCD-4567-89AB-CDEF-0123456789AB}", "0123abcd-4567-89ab-cdef-0123456789ab"})
        EXPECT_EQ(parseGuid(QString::fromLatin1(text)), std::optional<QUuid>(id)) << text;
    // Rejected: empty text, a missing closing brace, no hyphens, and a non-hex digit.
    for (const char* bad : {"", "{0123ABCD-4567-89AB-CDEF-0123456789AB", "0123ABCD456789ABCDEF0123456789AB",
                            "{0123ABCD-4567-89AB-CDEF-0123456789AG}"})
        EXPECT_FALSE(parseGuid(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(JsonHelpers, Base64LinesAndLenientDecoding) {
    // 100 bytes encode to 136 characters (33 full groups of four plus one padded group), so a
    // 76-character limit gives lines of 76 and 60 joined by CR LF. Each 0xFB triple yields the
    // 6-bit values 62, 63, 47, 59, so the output holds '/'.
    const QByteArray bytes(100, '\xFB');
    const QString encoded = base64Encode(bytes, 76);
    const QStringList lines = encoded.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 76);
    EXPECT_TRUE(encoded.contains(u'/'));
    EXPECT_EQ(base64Decode(encoded), bytes);
    EXPECT_EQ(base64Encode(QByteArray("ab")), QStringLiteral("YWI="));
    // Decoding skips spaces and line breaks, even those inside the padding.
    EXPECT_EQ(base64Decode(u" Y W\r\nI = "), QByteArray("ab"));
}

} // namespace
} // namespace vorn::json

/*
 * Tests the JSON helpers: the reserved names and enum mode of a default TJsonSettings, converting
 * QDateTime to and from text, reading zone-less texts as UTC even in an hour the local clock
 * skips, the two Base64 forms (line-broken text and a digits-first byte alphabet), and the message
 * of EIncompatibleJsonValueType.
 */
#include "platform/orm/json_support.h"
#include "platform/orm/value_traits.h"

#include <ctime>

#include <gtest/gtest.h>

namespace vorn::orm::json {
namespace {

TEST(JsonSupportTest, SettingsHoldTheReservedNames) {
    const TJsonSettings s;
    EXPECT_EQ(s.RefProperty, QStringLiteral("$ref"));
    EXPECT_EQ(s.RefIdProperty, QStringLiteral("$id"));
    EXPECT_EQ(s.TypeProperty, QStringLiteral("$typename"));
    EXPECT_EQ(s.ProxyProperty, QStringLiteral("$proxy"));
    EXPECT_EQ(s.BlobProperty, QStringLiteral("$lazyblob"));
    EXPECT_EQ(s.EnumMode, TJsonEnumMode::Text);
}

TEST(JsonSupportTest, DateTextsByKindOfValue) {
    // An invalid value and DateTimeOrigin() give an empty text; midnight gives the date alone, a
    // time on 1899-12-30 the time alone, and any other value both, with three-digit milliseconds.
    EXPECT_EQ(DateTimeToJsonText(QDateTime()), QString());
    EXPECT_EQ(DateTimeToJsonText(DateTimeOrigin()), QString());
    EXPECT_EQ(DateTimeToJsonText(QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC)),
              QStringLiteral("2024-05-01"));
    EXPECT_EQ(DateTimeToJsonText(QDateTime(QDate(1899, 12, 30), QTime(7, 5, 3, 9), Qt::UTC)),
              QStringLiteral("07:05:03.009"));
    EXPECT_EQ(DateTimeToJsonText(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 250), Qt::UTC)),
              QStringLiteral("2024-05-01 10:00:00.250"));
}

struct DateReadCase {
    const char* text;
    const char* expected; // "yyyy-MM-dd HH:mm:ss.zzz", or null for a conversion error
};

class DateReadTest : public ::testing::TestWithParam<DateReadCase> {};

// Every value read is expected in UTC, whatever zone or offset the text had.
TEST_P(DateReadTest, ReadsIsoAndPlainForms) {
    QDateTime result;
    const bool ok = TryJsonTextToDateTime(QString::fromLatin1(GetParam().text), result);
    if (!GetParam().expected) {
        EXPECT_FALSE(ok);
        return;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(result.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
              QString::fromLatin1(GetParam().expected));
    EXPECT_EQ(result.timeSpec(), Qt::UTC);
}

// An offset is applied to reach UTC (10:00 at +02:00 is 08:00); a lowercase t, a space, a comma
// before the fraction, missing seconds and one-digit month or day are accepted; month 13, an empty
// text and a word are conversion errors.
INSTANTIATE_TEST_SUITE_P(
    Texts, DateReadTest,
    ::testing::Values(DateReadCase{"2024-05-01T10:00:00+02:00", "2024-05-01 08:00:00.000"},
                      DateReadCase{"2024-05-01T10:00:00Z", "2024-05-01 10:00:00.000"},
                      DateReadCase{"2024-05-01t10:00:00.5", "2024-05-01 10:00:00.500"},
                      DateReadCase{"2024-05-01 10:11:12.345", "2024-05-01 10:11:12.345"},
                      DateReadCase{"2024-05-01 10:11", "2024-05-01 10:11:00.000"},
                      DateReadCase{"2024-5-1", "2024-05-01 00:00:00.000"},
                      // Digits beyond the milliseconds are cut off, never carried into the next second.
                      DateReadCase{"2024-05-01T10:00:00.1234567+02:00", "2024-05-01 08:00:00.123"},
                      DateReadCase{"2024-05-01T10:00:00.9999Z", "2024-05-01 10:00:00.999"},
                      DateReadCase{"2024-05-01T23:59:59,9999Z", "2024-05-01 23:59:59.999"},
                      DateReadCase{"9999-12-31T23:59:59.9999999", "9999-12-31 23:59:59.999"},
                      DateReadCase{"", nullptr}, DateReadCase{"yesterday", nullptr},
                      DateReadCase{"2024-13-01", nullptr}));

// The hour a daylight-saving change skips in the user's zone exists in the
// service's and the store's texts, which carry no zone: such a value reads as
// written, from the service and from the store.
TEST(JsonSupportTest, TimesInTheHourTheLocalClockSkipsReadAsWritten) {
    // TZ is saved so the process's zone can be put back; tzset makes the C library reread it after
    // each change.
    const QByteArray savedTz = qgetenv("TZ");
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3"); // 31 March 2024: 02:00 becomes 03:00
    tzset();
    // The expected value is the written clock time taken as UTC, not converted from the local
    // zone, in which it does not exist.
    const QDateTime written(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC);
    QDateTime fromService;
    EXPECT_TRUE(TryJsonTextToDateTime(QStringLiteral("2024-03-31T02:30:00"), fromService));
    EXPECT_EQ(fromService, written);
    // The store's reader is expected to give the same UTC value for its own format with
    // milliseconds, for the ISO form, and for the ISO form carrying +01:00.
    EXPECT_EQ(sql::dateTimeFromText(QStringLiteral("2024-03-31 02:30:00.000")), written);
    EXPECT_EQ(sql::dateTimeFromText(QStringLiteral("2024-03-31T02:30:00")), written);
    EXPECT_EQ(sql::dateTimeFromText(QStringLiteral("2024-03-31T02:30:00+01:00")), written);
    // An unset TZ is put back as unset, not as an empty value, which the C library may read
    // differently.
    if (savedTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedTz);
    tzset();
}

TEST(JsonSupportTest, TextBase64UsesLinesOf76) {
    const QString text = QString(100, u'\u00e9') + QStringLiteral("/?>");
    // 100 copies of é plus three characters encode to more than one 76-character line, and the
    // decoder must accept the CRLF breaks.
    const QString encoded = TextToBase64(text);
    const QStringList lines = encoded.split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 1);
    EXPECT_EQ(lines.first().size(), 76);
    EXPECT_EQ(Base64ToText(encoded), text);
    EXPECT_EQ(Base64ToText(QStringLiteral("aGVs\r\nbG8=")), QStringLiteral("hello"));
}

TEST(JsonSupportTest, ByteBase64HasDigitsFirst) {
    // Three zero bytes give 0000, so value 0 is the digit 0. Man is the bits 010011 010110 000101
    // 101110, values 19, 22, 5 and 46; with 0-9 as digits, 10-35 as A-Z and 36-61 as a-z these
    // give J, M, 5 and k.
    EXPECT_EQ(BytesToByteBase64(QByteArray("\x00\x00\x00", 3)), QStringLiteral("0000"));
    EXPECT_EQ(BytesToByteBase64(QByteArray("Man")), QStringLiteral("JM5k"));
    EXPECT_EQ(ByteBase64ToBytes(BytesToByteBase64(QByteArray("hello!?"))), QByteArray("hello!?"));
    // Decoding stops at the first character outside the alphabet and returns what was decoded
    // before it.
    EXPECT_EQ(ByteBase64ToBytes(QStringLiteral("JM5k*garbage")), QByteArray("Man"));
}

TEST(JsonSupportTest, IncompatibleValueMessage) {
    try {
        // FAIL is reached only if raiseIncompatible returns without throwing.
        raiseIncompatible(QStringLiteral("(TGUID): Not a JSON String or NULL"));
        FAIL();
    } catch (const EIncompatibleJsonValueType& e) {
        // The message is a fixed first line, CRLF, then the detail as given; className reports the
        // exception class's own name.
        EXPECT_EQ(e.message(),
                  QStringLiteral("Incompatible json value. Cannot serialize to the proper type.\r\n"
                                 "(TGUID): Not a JSON String or NULL"));
        EXPECT_EQ(e.className(), QStringLiteral("EIncompatibleJsonValueType"));
    }
}

} // namespace
} // namespace vorn::orm::json

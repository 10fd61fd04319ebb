/*
 * Checks the JSON reader. parse builds a Value tree from bytes or text, keeping member order,
 * repeated names and each number's original spelling, so that toJson writes the same text back.
 * Escapes and lone surrogate halves must survive a write and read cycle. Malformed input must
 * raise an EJsonParseError that names the line and column. The tests also cover a nesting bound
 * that ParseOptions can lower, and decodeText choosing UTF-8 or UTF-16 from a byte-order mark.
 */
#include "platform/json/json_error.h"
#include "platform/json/json_reader.h"
#include "platform/json/json_writer.h"
#include "tests/json/qt_print.h"

#include <gtest/gtest.h>

namespace vorn::json {
namespace {

TEST(JsonReader, KeepsOrderDuplicatesAndNumberText) {
    // Five members, two of them named z. Numbers are kept as their source text, so 1.0 is not an
    // integer and -0.10 keeps its trailing zero.
    const Value doc = parse(QByteArray(R"({"z":1.0,"a":[true,false,null],"z":"second","n":-0.10,"e":1E3})"));
    ASSERT_TRUE(doc.isObject());
    ASSERT_EQ(doc.memberCount(), 5);
    EXPECT_EQ(doc.member(0).name, QStringLiteral("z"));
    EXPECT_EQ(doc.member(0).value.numberText(), QStringLiteral("1.0"));
    EXPECT_FALSE(doc.member(0).value.isIntegerNumber());
    EXPECT_EQ(doc.member(2).value.stringValue(), QStringLiteral("second"));
    // find returns the first z, not the later string member of the same name.
    EXPECT_EQ(doc.find(u"z")->numberText(), QStringLiteral("1.0"));
    EXPECT_EQ(doc.find(u"n")->numberText(), QStringLiteral("-0.10"));
    EXPECT_EQ(doc.find(u"e")->numberText(), QStringLiteral("1E3"));
    const Value& array = *doc.find(u"a");
    ASSERT_EQ(array.size(), 3);
    EXPECT_TRUE(array.at(0).toBool());
    EXPECT_FALSE(array.at(1).toBool());
    EXPECT_TRUE(array.at(2).isNull());
    // Written back, the text is unchanged.
    EXPECT_EQ(toJson(doc), QByteArray(R"({"z":1.0,"a":[true,false,null],"z":"second","n":-0.10,"e":1E3})"));
}

TEST(JsonReader, TopLevelScalarsAndUnicode) {
    EXPECT_TRUE(parse(QStringLiteral(" null ")).isNull());
    // parse also takes a QString, and whitespace around a top-level scalar is allowed.
    EXPECT_EQ(parse(QStringLiteral("42")).toInt64(), 42);
    // Single escapes, a surrogate pair given as two escapes, and raw UTF-8 bytes all combine into
    // one string.
    EXPECT_EQ(parse(QByteArray("\"\\u00FC\\uD83D\\uDE00\xC3\xA9\"")).stringValue(),
              QString::fromUtf8("\xC3\xBC\xF0\x9F\x98\x80\xC3\xA9"));
    // A UTF-8 byte-order mark is skipped.
    EXPECT_EQ(parse(QByteArray("\xEF\xBB\xBF{}")).memberCount(), 0);
}

// A text holding half of a surrogate pair (a string cut inside an emoji) is
// written in the ASCII form as a lone escape; it must read back unchanged.
TEST(JsonReader, LoneSurrogatesWrittenAsEscapesReadBack) {
    const QChar high(char16_t(0xD83D));
    const QChar low(char16_t(0xDE00));
    const QChar nonCharacter(char16_t(0xFFFF));
    // Cases: a trailing high half, a leading low half, the halves in reverse order, a lone high
    // half between U+FFFF noncharacters next to a full pair, and text that literally contains a
    // backslash-u sequence. That last sequence must be written as an escaped backslash and not
    // read back as a surrogate.
    const QString texts[] = {
        QStringLiteral("cut ") + high, low + QStringLiteral(" first"), QString(low) + high,
        nonCharacter + QString(high) + nonCharacter + QString::fromUtf8("\xF0\x9F\x98\x80"),
        QStringLiteral("\\uD800 \"") + high};
    WriteOptions ascii;
    ascii.asciiOnly = true;
    for (const QString& text : texts) {
        Value document = Value::object();
        // The same text serves as member name and as string value, so both escaping paths are
        // checked.
        document.add(text, Value::array());
        document.member(0).value.append(Value::string(text));
        const QByteArray written = toJson(document, ascii);
        const Value back = parse(written);
        ASSERT_EQ(back.memberCount(), 1) << written.constData();
        EXPECT_EQ(back.member(0).name, text) << written.constData();
        EXPECT_EQ(back.member(0).value.at(0).stringValue(), text) << written.constData();
    }
    // The lowercase escape at index 2 is a lone high half and must come back as that single code
    // unit.
    EXPECT_EQ(parse(QByteArray("[\"\\uFFFF\",\"\\uDBFF\\uDFFF\",\"\\udbff\"]")).at(2).stringValue(),
              QString(QChar(char16_t(0xDBFF))));
}

TEST(JsonReader, RejectsBadTextWithPosition) {
    // Covers empty input, an unclosed object, a missing value, trailing commas, text after the
    // value, single quotes, a leading zero, NaN, a raw control character, invalid UTF-8 and a
    // missing colon.
    const char* bad[] = {"",           "{",    "{\"a\":}", "[1,]",     "{} x",         "'a'",
                         "{\"a\":1,}", "[01]", "NaN",      "\"\x01\"", "\"\xC3\x28\"", "{\"a\" 1}"};
    for (const char* text : bad)
        EXPECT_THROW(parse(QByteArray(text)), EJsonParseError) << text;
    // The seven bytes hold a NUL after [1]. The parse must fail on the bytes after the first value
    // rather than stop at the NUL.
    EXPECT_THROW(parse(QByteArray("[1]\0[2]", 7)), EJsonParseError);
    try {
        parse(QByteArray("{\n  \"a\": tru\n}"));
        FAIL();
    } catch (const EJsonParseError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Invalid JSON at line 2, column"))) << e.what();
    }
}

TEST(JsonReader, NestingBound) {
    // 100000 levels must end in the parse error, not a stack overflow.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    try {
        parse(deep);
        FAIL();
    } catch (const EJsonParseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nesting deeper than 512 levels"))) << e.what();
    }
    // 512 levels are accepted, so a depth equal to the bound passes. With a bound of 2, [[]]
    // passes and [[[]]] fails.
    const QByteArray ok = QByteArray(512, '[') + QByteArray(512, ']');
    EXPECT_NO_THROW(parse(ok));
    EXPECT_THROW(parse(QByteArray("[[[]]]"), ParseOptions{2}), EJsonParseError);
    EXPECT_NO_THROW(parse(QByteArray("[[]]"), ParseOptions{2}));
}

TEST(JsonReader, DecodeTextHonoursByteOrderMarks) {
    const QString expected = QString::fromUtf8("{\"a\":\"\xC3\xBC\"}");
    EXPECT_EQ(decodeText(QByteArray("\xEF\xBB\xBF{\"a\":\"\xC3\xBC\"}")), expected);
    EXPECT_EQ(decodeText(expected.toUtf8()), expected);
    // UTF-16 in both byte orders is built by hand from the expected string. Every character is in
    // the BMP, so each QChar is one code unit written as two bytes.
    QByteArray le("\xFF\xFE");
    QByteArray be("\xFE\xFF");
    for (QChar c : expected) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    EXPECT_EQ(decodeText(le), expected);
    EXPECT_EQ(decodeText(be), expected);
}

} // namespace
} // namespace vorn::json

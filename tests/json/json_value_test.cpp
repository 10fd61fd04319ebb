/*
 * Checks the Value type and number formatting. Objects keep insertion order and repeated names,
 * typed accessors throw EJsonTypeError on the wrong kind, and a number's kind and text follow the
 * text it was made from. formatNumber is compared against a shared table of shortest and 17-digit
 * forms. The last test reruns that table under a decimal-comma C locale, using ScopedNumericLocale
 * to switch LC_NUMERIC and decimalCommaLocale to find an installed locale, to show that output and
 * reading do not depend on the locale.
 */
#include "platform/json/json_error.h"
#include "platform/json/json_value.h"

#include "tests/json/qt_print.h"

#include <clocale>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace vorn::json {
namespace {

TEST(JsonValue, ObjectKeepsOrderAndDuplicateNames) {
    Value object = Value::object();
    object.add(QStringLiteral("b"), Value::number(qint64(1)));
    object.add(QStringLiteral("a"), Value::number(qint64(2)));
    object.add(QStringLiteral("b"), Value::number(qint64(3)));
    ASSERT_EQ(object.memberCount(), 3);
    EXPECT_EQ(object.member(0).name, QStringLiteral("b"));
    EXPECT_EQ(object.member(1).name, QStringLiteral("a"));
    EXPECT_EQ(object.member(2).value.toInt64(), 3);
    // A lookup by name finds the first of two.
    EXPECT_EQ(object.find(u"b")->toInt64(), 1);
    // Lookup is case-sensitive, and an index past the last member throws rather than returning a
    // member.
    EXPECT_EQ(object.find(u"B"), nullptr);
    EXPECT_THROW(object.member(3), EJsonTypeError);
}

TEST(JsonValue, TypedAccessChecksTheKind) {
    const Value text = Value::string(QStringLiteral("true"));
    EXPECT_THROW(text.toBool(), EJsonTypeError);
    EXPECT_THROW(text.toDouble(), EJsonTypeError);
    EXPECT_THROW(text.size(), EJsonTypeError);
    EXPECT_THROW(Value::array().at(0), EJsonTypeError);
    EXPECT_THROW(Value::null().find(u"x"), EJsonTypeError);
    // 1.0 is a number but not an integer number, so toInt64 refuses it.
    EXPECT_THROW(Value::numberFromText(QStringLiteral("1.0")).toInt64(), EJsonTypeError);
}

TEST(JsonValue, NumberKindFollowsTheText) {
    struct Case {
        const char* text;
        bool integer;
    };
    // 9223372036854775807 is the largest qint64 and stays an integer. One more no longer fits and
    // counts as non-integer, while its text is still kept exactly.
    const Case cases[] = {
        {"0", true},
        {"-3", true},
        {"9223372036854775807", true},
        {"9223372036854775808", false},
        {"1.0", false},
        {"1E3", false},
        {"-0.5e-2", false},
    };
    for (const Case& c : cases) {
        const Value v = Value::numberFromText(QString::fromLatin1(c.text));
        EXPECT_EQ(v.isIntegerNumber(), c.integer) << c.text;
        EXPECT_EQ(v.numberText(), QString::fromLatin1(c.text));
    }
    EXPECT_DOUBLE_EQ(Value::numberFromText(QStringLiteral("-0.5e-2")).toDouble(), -0.005);
    // Each breaks JSON number grammar: empty text, a plus sign, a leading zero, no integer part,
    // no fraction digits, no exponent digits, a word, hex, and a leading space.
    for (const char* bad : {"", "+1", "01", ".5", "1.", "1e", "NaN", "0x10", " 1"})
        EXPECT_THROW(Value::numberFromText(QString::fromLatin1(bad)), EJsonTypeError) << bad;
}

struct NumberStyleCase {
    double value;
    const char* shortest;
    const char* digits17;
};

// Shortest output drops a trailing .0 and uses a signed two-digit exponent. Digits17 adds .0 to
// whole numbers and spells out up to 17 significant digits, as 0.1 shows. In this table it
// switches to an E exponent between 1e16 and 1e17.
const NumberStyleCase kNumberStyleCases[] = {
    {12, "12", "12.0"},
    {0, "0", "0.0"},
    {0.1, "0.1", "0.10000000000000001"},
    {2.5, "2.5", "2.5"},
    {-123456.75, "-123456.75", "-123456.75"},
    {0.0001, "1e-04", "0.0001"},
    {1.5e-5, "1.5e-05", "1.5E-5"},
    {1e20, "1e+20", "1E20"},
    {1e16, "1e+16", "10000000000000000.0"},
    {1e17, "1e+17", "1E17"},
};

TEST(JsonValue, NumberStyles) {
    for (const NumberStyleCase& c : kNumberStyleCases) {
        EXPECT_EQ(formatNumber(c.value), QString::fromLatin1(c.shortest)) << c.value;
        EXPECT_EQ(formatNumber(c.value, NumberStyle::Digits17), QString::fromLatin1(c.digits17)) << c.value;
    }
    // NaN cannot be formatted and infinity cannot become a Value; both count as write errors.
    EXPECT_THROW(formatNumber(std::numeric_limits<double>::quiet_NaN()), EJsonWriteError);
    EXPECT_THROW(Value::number(std::numeric_limits<double>::infinity()), EJsonWriteError);
}

// Sets LC_NUMERIC for the scope, as a Qt application does from the
// environment, and puts the old setting back.
class ScopedNumericLocale {
public:
    // The current name is copied because the next setlocale call may overwrite the buffer it
    // points into.
    explicit ScopedNumericLocale(const char* name) : m_old(std::setlocale(LC_NUMERIC, nullptr)) {
        // A null result means the locale is not installed. The setting is then unchanged and
        // active() is false.
        m_active = std::setlocale(LC_NUMERIC, name) != nullptr;
    }
    ~ScopedNumericLocale() { std::setlocale(LC_NUMERIC, m_old.c_str()); }
    ScopedNumericLocale(const ScopedNumericLocale&) = delete;
    ScopedNumericLocale& operator=(const ScopedNumericLocale&) = delete;
    bool active() const { return m_active; }

private:
    std::string m_old;
    bool m_active = false;
};

// The first installed locale whose decimal mark is a comma; empty when none is.
std::string decimalCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                             "ru_RU.UTF-8", "de_DE", "fr_FR"}) {
        ScopedNumericLocale locale(name);
        // The local object's destructor restores the previous setting before the caller receives
        // the name.
        if (locale.active() && std::string(std::localeconv()->decimal_point) == ",") return name;
    }
    return {};
}

TEST(JsonValue, NumbersAreWrittenAndReadAlikeUnderEveryDecimalMark) {
    const std::string comma = decimalCommaLocale();
    if (comma.empty()) GTEST_SKIP() << "no decimal-comma locale is installed";
    // The C pass gives a baseline, and the comma pass must give the same text and the same values.
    for (const char* name : {"C", comma.c_str()}) {
        ScopedNumericLocale locale(name);
        ASSERT_TRUE(locale.active()) << name;
        SCOPED_TRACE(name);
        for (const NumberStyleCase& c : kNumberStyleCases) {
            EXPECT_EQ(formatNumber(c.value), QString::fromLatin1(c.shortest)) << c.value;
            EXPECT_EQ(formatNumber(c.value, NumberStyle::Digits17), QString::fromLatin1(c.digits17))
                << c.value;
            // Both written forms must read back to the exact double.
            EXPECT_EQ(Value::numberFromText(QString::fromLatin1(c.shortest)).toDouble(), c.value);
            EXPECT_EQ(Value::numberFromText(QString::fromLatin1(c.digits17)).toDouble(), c.value);
        }
        // Out-of-range text reads as infinity or zero instead of failing, unlike Value::number
        // given an infinite double.
        const struct {
            const char* text;
            double value;
        } reads[] = {
            {"12.5", 12.5},
            {"-0.5e-2", -0.005},
            {"3", 3},
            {"1E400", std::numeric_limits<double>::infinity()},
            {"-1e400", -std::numeric_limits<double>::infinity()},
            {"1e-400", 0},
        };
        for (const auto& r : reads)
            EXPECT_EQ(Value::numberFromText(QString::fromLatin1(r.text)).toDouble(), r.value) << r.text;
    }
}

} // namespace
} // namespace vorn::json

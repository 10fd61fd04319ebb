#include "engine/model/variant.h"
#include "platform/rtl/format_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

class VariantTest : public ::testing::Test {
protected:
    // Every test begins from the invariant settings; tests that need other separators or date
    // formats install them within their own scope.
    ScopedFormatSettings settings{FormatSettings::invariant()};
};

// Only exceptions of type E are caught, so an error of another type escapes and fails the test.
// The message must match exactly.
template <class E, class F> void expectMessage(F&& action, const char* message) {
    try {
        action();
        FAIL() << "nothing raised, expected: " << message;
    } catch (const E& e) {
        EXPECT_EQ(e.message(), QString::fromLatin1(message));
    }
}

TEST_F(VariantTest, KindsOfConstructedValues) {
    struct Case {
        Variant value;
        VarKind kind;
    };
    int slot = 0;
    Variant target = 1;
    // A pointer given to fromObject is held as Int64, and a plain C string constructs a
    // UnicodeString, not an AnsiString.
    const Case cases[] = {
        {Variant(), varEmpty},
        {Variant::null(), varNull},
        {Variant(true), varBoolean},
        {Variant(5), varInteger},
        {Variant(qint64(5)), varInt64},
        {Variant(std::int64_t(5)), varInt64},
        {Variant(5u), varLongWord},
        {Variant(quint64(5)), varUInt64},
        {Variant(std::int16_t(5)), varSmallint},
        {Variant(std::int8_t(5)), varShortInt},
        {Variant(std::uint8_t(5)), varByte},
        {Variant(std::uint16_t(5)), varWord},
        {Variant(2.5), varDouble},
        {Variant(2.5f), varSingle},
        {Variant("x"), varUString},
        {Variant(QStringLiteral("x")), varUString},
        {Variant::fromString(QStringLiteral("x"), varString), varString},
        {Variant::fromString(QStringLiteral("x"), varOleStr), varOleStr},
        {Variant::fromCurrency(10000), varCurrency},
        {Variant::fromDate(1.5), varDate},
        {Variant::fromInt(3, varError), varError},
        {Variant::fromObject(&slot), varInt64},
        {Variant::createVector(0, 1), varVariantArray},
        {Variant::reference(&target), varVariantRef},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].value.kind(), cases[i].kind) << i;
    // Pins the in-memory size of every Variant at 16 bytes.
    EXPECT_EQ(sizeof(Variant), 16u);
}

TEST_F(VariantTest, IntegersAreCutToTheirKind) {
    // The value keeps only the bits of its kind: 70000 - 65536 = 4464 for Smallint, -1 becomes 255
    // as Byte and 4294967295 as LongWord, and 0x100000005 keeps 5 as Integer. fromInt accepts only
    // integer kinds and fromString only text kinds.
    EXPECT_EQ(Variant::fromInt(70000, varSmallint).rawInt(), 4464);
    EXPECT_EQ(Variant::fromInt(-1, varByte).rawInt(), 255);
    EXPECT_EQ(Variant::fromInt(-1, varLongWord).rawInt(), 4294967295);
    EXPECT_EQ(Variant::fromInt(0x1'0000'0005, varInteger).rawInt(), 5);
    EXPECT_THROW(Variant::fromInt(1, varDouble), EVariantTypeCastError);
    EXPECT_THROW(Variant::fromString(QStringLiteral("x"), varInteger), EVariantTypeCastError);
}

TEST_F(VariantTest, CopiesShareTextAndNeverChangeTheSource) {
    Variant a = QStringLiteral("hello");
    Variant b = a;
    // Equal addresses show the copy shares the source's string rather than holding its own.
    EXPECT_EQ(&a.rawString(), &b.rawString());
    b = Variant(QStringLiteral("other"));
    EXPECT_EQ(a.rawString(), QStringLiteral("hello"));
    // A move leaves the source Empty.
    Variant c = std::move(a);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(c.rawString(), QStringLiteral("hello"));
    c = c; // self-assignment keeps the value
    EXPECT_EQ(c.rawString(), QStringLiteral("hello"));
    c.clear();
    EXPECT_TRUE(c.isEmpty());
}

TEST_F(VariantTest, ArraysAreCopiedOnWrite) {
    Variant a = Variant::createVector(0, 2);
    a.arrayPut(0, Variant(QStringLiteral("first")));
    // Writing to b detaches it from a, so a keeps "first".
    Variant b = a;
    b.arrayPut(0, Variant(5));
    EXPECT_EQ(a.arrayGet(0).rawString(), QStringLiteral("first"));
    EXPECT_EQ(b.arrayGet(0).rawInt(), 5);

    // Writing through a reference changes the variable it points at.
    Variant ref = Variant::reference(&a);
    // followed() yields the variable the reference points at, so the write lands in a; b detached
    // earlier and still has an Empty element 1.
    ref.followed().arrayPut(1, Variant(7));
    EXPECT_EQ(a.arrayGet(1).rawInt(), 7);
    EXPECT_TRUE(b.arrayGet(1).isEmpty());
}

TEST_F(VariantTest, AssigningAnElementOfTheOnlyCopyOfItsArray) {
    Variant a = Variant::fromElements({Variant("inner")});
    // The element is read out of the array that a alone holds and is then assigned over that
    // array, so its value must outlive the array it came from; b repeats this one level deeper.
    a = a.arrayGet(0);
    EXPECT_EQ(a.rawString(), QStringLiteral("inner"));
    Variant b = Variant::fromElements({Variant::fromElements({Variant(3)})});
    b = b.arrayGet(0);
    b = Variant(b.arrayGet(0));
    EXPECT_EQ(b.rawInt(), 3);
}

TEST_F(VariantTest, ReferencesNeverChain) {
    Variant slot = 7;
    Variant first = Variant::reference(&slot);
    // A reference to a reference is resolved when it is created, so second points straight at
    // slot.
    Variant second = Variant::reference(&first);
    EXPECT_EQ(second.refTarget(), &slot);
    EXPECT_EQ(second.followed().rawInt(), 7);
    // A reference to null produces Empty rather than a reference.
    EXPECT_TRUE(Variant::reference(nullptr).isEmpty());
}

TEST_F(VariantTest, StrictIntegerConversions) {
    struct Case {
        Variant value;
        std::int32_t expected;
    };
    // Ties round to even: 2.5 goes to 2, 3.5 to 4 and -2.5 to -2, and currency 25000 and 35000
    // (2.5 and 3.5) do the same. " $10" skips the space and reads $ as a hexadecimal prefix,
    // giving 16. Results keep the low 32 bits: 1e10 - 2 * 4294967296 = 1410065408.
    const Case cases[] = {
        {Variant(), 0},
        {Variant(true), -1},
        {Variant(false), 0},
        {Variant(2.5), 2},
        {Variant(3.5), 4},
        {Variant(-2.5), -2},
        {Variant("42"), 42},
        {Variant(" $10"), 16},
        {Variant("2.5"), 2},
        {Variant(qint64(0x1'0000'0005)), 5},
        {Variant::fromCurrency(25000), 2},
        {Variant::fromCurrency(35000), 4},
        {Variant::fromCurrency(-25000), -2},
        {Variant(1e10), 1410065408},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].value.toInt32(), cases[i].expected) << i;

    // The messages name both the source kind and the target kind.
    expectMessage<EVariantTypeCastError>([] { Variant::null().toInt32(); },
                                         "Could not convert variant of type (Null) into type (Integer)");
    expectMessage<EVariantTypeCastError>(
        [] { Variant("abc").toInt64(); },
        "Could not convert variant of type (UnicodeString) into type (Int64)");
    expectMessage<EVariantTypeCastError>(
        [] { Variant::createVector(0, 0).toInt32(); },
        "Could not convert variant of type (Array Variant) into type (Integer)");
}

TEST_F(VariantTest, NonFiniteAndOutOfRangeFloatsAreConversionErrors) {
    // 2^63 is just above the Int64 range, and ±1e19 lie beyond it, so every one of these values
    // fails for Int32, Int64 and Currency alike.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          1e19,
                          -1e19,
                          9223372036854775808.0};
    for (double d : bad) {
        EXPECT_THROW(Variant(d).toInt32(), EVariantOverflowError) << d;
        EXPECT_THROW(Variant(d).toInt64(), EVariantOverflowError) << d;
        EXPECT_THROW(Variant(d).castTo(varCurrency), EVariantOverflowError) << d;
    }
    expectMessage<EVariantOverflowError>(
        [] { Variant(1e300).toInt64(); },
        "Overflow while converting variant of type (Double) into type (Int64)");
    // Text that is out of range fails as a failed cast, not as an overflow.
    EXPECT_THROW(Variant("1e400").toInt32(), EVariantTypeCastError);
    // Unsigned targets take the range up to 2^64 and the bits of negative values.
    EXPECT_EQ(Variant(-1.0).toUInt64(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(Variant(1.8e19).toUInt64(), 18000000000000000000ull);
    EXPECT_THROW(Variant(2e19).toUInt64(), EVariantOverflowError);
    // -2^63 is accepted although +2^63 is rejected above, because the Int64 range is one larger on
    // the negative side.
    EXPECT_EQ(Variant(-9223372036854775808.0).toInt64(), std::numeric_limits<std::int64_t>::min());
}

TEST_F(VariantTest, StrictDoubleBooleanAndText) {
    EXPECT_EQ(Variant(true).toDouble(), -1.0);
    // Currency 12345 is read as 12345 / 10000.
    EXPECT_EQ(Variant::fromCurrency(12345).toDouble(), 1.2345);
    EXPECT_EQ(Variant(" 1.5e2 ").toDouble(), 150.0);
    // Under the invariant settings a comma is not a decimal separator.
    EXPECT_THROW(Variant("1,5").toDouble(), EVariantTypeCastError);
    EXPECT_THROW(Variant::null().toDouble(), EVariantTypeCastError);

    EXPECT_TRUE(Variant("true").toBool());
    EXPECT_FALSE(Variant("0").toBool());
    EXPECT_FALSE(Variant(0.0).toBool());
    // 2^40 has its low 32 bits at zero, so true here shows toBool tests the whole 64-bit value.
    EXPECT_TRUE(Variant(qint64(1) << 40).toBool());
    EXPECT_THROW(Variant("xyz").toBool(), EVariantTypeCastError);

    struct Case {
        Variant value;
        const char* text;
    };
    // The unsigned maximum prints without a sign, and the Single 0.1 prints as "0.1", not with the
    // extra digits of its Double widening.
    const Case cases[] = {
        {Variant(), ""},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(-12), "-12"},
        {Variant(quint64(18446744073709551615ull)), "18446744073709551615"},
        {Variant(1.5), "1.5"},
        {Variant(0.1f), "0.1"},
        {Variant::fromCurrency(-12500), "-1.25"},
        {Variant::fromDate(45000.5), "2023-03-15 12:00:00"},
        {Variant::fromString(QStringLiteral("ansi"), varString), "ansi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.toString(), QString::fromLatin1(c.text)) << c.text;
    expectMessage<EVariantTypeCastError>(
        [] { Variant::null().toString(); },
        "Could not convert variant of type (Null) into type (UnicodeString)");
}

TEST_F(VariantTest, ConversionsFollowTheFormatSettings) {
    // Only the decimal separator changes, and it applies to reading and to writing: "3,5" is read
    // as 3.5, which rounds to even 4.
    FormatSettings comma = FormatSettings::invariant();
    comma.decimalSeparator = u',';
    ScopedFormatSettings scoped(comma);
    EXPECT_EQ(Variant("1,5").toDouble(), 1.5);
    EXPECT_EQ(Variant(2.25).toString(), QStringLiteral("2,25"));
    EXPECT_EQ(Variant("3,5").toInt32(), 4);
}

TEST_F(VariantTest, CastTo) {
    EXPECT_EQ(Variant(70000).castTo(varSmallint).rawInt(), 4464);
    // 1.23456 times 10000 is 12345.6, which rounds to 12346.
    const Variant money = Variant(1.23456).castTo(varCurrency);
    EXPECT_EQ(money.kind(), varCurrency);
    EXPECT_EQ(money.rawInt(), 12346);
    const Variant text = Variant(12).castTo(varOleStr);
    EXPECT_EQ(text.kind(), varOleStr);
    EXPECT_EQ(text.rawString(), QStringLiteral("12"));
    EXPECT_EQ(Variant("1").castTo(varBoolean).rawBool(), true);
    // A cast to Null gives Null whatever the source.
    EXPECT_EQ(Variant(7).castTo(varNull).kind(), varNull);
    EXPECT_THROW(Variant(7).castTo(varVariantArray), EVariantTypeCastError);
    expectMessage<EVariantTypeCastError>([] { Variant::null().castTo(varCurrency); },
                                         "Could not convert variant of type (Null) into type (Currency)");
    expectMessage<EVariantOverflowError>(
        [] { Variant(1e300).castTo(varCurrency); },
        "Overflow while converting variant of type (Double) into type (Currency)");
}

// A text cast to a date is read by the settings' date and time formats (day
// counts from an independent calendar: 29 February 2024 is day 45351 after
// 30 December 1899); a number written as text is still a day count.
TEST_F(VariantTest, TextCastToADateIsReadByTheDateAndTimeFormats) {
    // Each case keeps a reference to its settings, so dayFirst has to outlive the loop.
    FormatSettings dayFirst = FormatSettings::invariant();
    dayFirst.dateSeparator = u'.';
    dayFirst.decimalSeparator = u',';
    dayFirst.shortDateFormat = QStringLiteral("dd/mm/yyyy");
    const struct Case {
        const FormatSettings& settings;
        const char* text;
        double day;
    } cases[] = {
        {FormatSettings::invariant(), "2024-02-29", 45351},
        {FormatSettings::invariant(), "1999-12-31 06:00", 36525.25},
        {FormatSettings::invariant(), "2.5", 2.5},
        {dayFirst, "29.02.2024", 45351},
        {dayFirst, "29.02.2024 13:30:00", 45351.5625},
        {dayFirst, "18:00", 0.75},
        {dayFirst, "2,5", 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScopedFormatSettings scoped(c.settings);
        const Variant date = Variant(QString::fromLatin1(c.text)).castTo(varDate);
        EXPECT_EQ(date.kind(), varDate);
        EXPECT_DOUBLE_EQ(date.rawDouble(), c.day);
    }
    ScopedFormatSettings scoped(dayFirst);
    // 31 February is not a date, so the cast fails even though the text fits the format.
    expectMessage<EVariantTypeCastError>(
        [] { Variant(QStringLiteral("31.02.2024")).castTo(varDate); },
        "Could not convert variant of type (UnicodeString) into type (Date)");
}

TEST_F(VariantTest, MultiDimensionalArrays) {
    // Bounds come in low/high pairs, one pair per dimension: 1..3 and 0..1 hold 3 * 2 = 6
    // elements.
    const std::int32_t bounds[] = {1, 3, 0, 1};
    Variant grid = Variant::createArray(bounds);
    EXPECT_EQ(grid.arrayDimCount(), 2);
    EXPECT_EQ(grid.arrayLow(1), 1);
    EXPECT_EQ(grid.arrayHigh(1), 3);
    EXPECT_EQ(grid.arrayHigh(2), 1);
    EXPECT_EQ(grid.arrayElementCount(), 6u);
    // Both indices sit at their upper bounds, so this is the last element, flat index 5.
    const std::int32_t at[] = {3, 1};
    grid.arrayPut(at, Variant(9));
    EXPECT_EQ(grid.arrayGet(at).rawInt(), 9);
    EXPECT_TRUE(grid.arrayElements()[4].isEmpty());
    EXPECT_EQ(grid.arrayElements()[5].rawInt(), 9);

    const std::int32_t outside[] = {4, 0};
    expectMessage<EVariantBadIndexError>([&] { grid.arrayGet(outside); },
                                         "Variant or safe array index out of bounds");
    // The count of indices must match the count of dimensions.
    EXPECT_THROW(grid.arrayGet(1), EVariantBadIndexError); // one index for two dimensions
    expectMessage<EVariantInvalidArgError>([&] { grid.arrayBound(3); }, "Invalid argument");
    EXPECT_THROW(Variant(5).arrayLow(), EVariantInvalidArgError);
    EXPECT_THROW(Variant(5).arrayPut(0, Variant(1)), EVariantInvalidArgError);
    // A value that is not an array reports 0 dimensions instead of throwing.
    EXPECT_EQ(Variant(5).arrayDimCount(), 0);
}

TEST_F(VariantTest, ArrayCreationErrors) {
    // Three values cannot form low/high pairs.
    const std::int32_t odd[] = {0, 1, 2};
    expectMessage<EVariantArrayCreateError>([&] { Variant::createArray(odd); },
                                            "Error creating variant or safe array");
    const std::int32_t backwards[] = {5, 3};
    // High below low fails here, yet {0, -1} below makes an empty dimension, so high may lie one
    // below low.
    EXPECT_THROW(Variant::createArray(backwards), EVariantArrayCreateError);
    const std::int32_t pair[] = {0, 1};
    // UnicodeString and Empty are refused as element kinds.
    EXPECT_THROW(Variant::createArray(pair, varUString), EVariantArrayCreateError);
    EXPECT_THROW(Variant::createArray(pair, varEmpty), EVariantArrayCreateError);
    EXPECT_THROW(Variant::createArray({}), EVariantArrayCreateError);
    // 130 values are 65 dimensions.
    std::vector<std::int32_t> tooMany(130, 0);
    EXPECT_THROW(Variant::createArray(tooMany), EVariantArrayCreateError);
    // 2,000,000,001 squared elements and the 2^32 elements of the full Int32 range are both
    // refused.
    const std::int32_t huge[] = {0, 2000000000, 0, 2000000000};
    EXPECT_THROW(Variant::createArray(huge), EVariantArrayCreateError);
    const std::int32_t fullRange[] = {std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max()};
    EXPECT_THROW(Variant::createArray(fullRange), EVariantArrayCreateError);
    const std::int32_t empty[] = {0, -1};
    EXPECT_EQ(Variant::createArray(empty).arrayBound(1).count, 0);
}

TEST_F(VariantTest, TypedArraysHoldTheirElementKind) {
    const std::int32_t pair[] = {0, 2};
    Variant numbers = Variant::createArray(pair, varInteger);
    // A typed array's kind is the array flag joined with its element kind, and new elements start
    // as an Integer 0.
    EXPECT_EQ(numbers.kind(), varArray | varInteger);
    EXPECT_EQ(numbers.arrayGet(0).kind(), varInteger);
    // The text is converted to the element kind on the way in.
    numbers.arrayPut(1, Variant("7"));
    EXPECT_EQ(numbers.arrayGet(1).kind(), varInteger);
    EXPECT_EQ(numbers.arrayGet(1).rawInt(), 7);
    Variant shared = numbers;
    // The conversion fails before shared detaches, so numbers and shared keep one storage.
    EXPECT_THROW(shared.arrayPut(2, Variant("abc")), EVariantTypeCastError);
    EXPECT_EQ(shared.arrayGet(2).rawInt(), 0);
    EXPECT_EQ(&shared.arrayGet(0), &numbers.arrayGet(0)); // a failed write copied nothing
}

TEST_F(VariantTest, DeeplyNestedArraysAreFreedWithoutRecursion) {
    Variant nested = 1;
    // A million levels of nesting: freeing these through recursion would use one stack frame per
    // level.
    for (int i = 0; i < 1000000; ++i)
        nested = Variant::fromElements({nested});
    EXPECT_EQ(nested.arrayGet(0).arrayDimCount(), 1);
    nested.clear();
    EXPECT_TRUE(nested.isEmpty());
}

TEST_F(VariantTest, ElementsFromValues) {
    // fromElements builds a one-dimension Variant array indexed from 0 to the count minus 1.
    Variant list = Variant::fromElements({Variant(1), Variant("two"), Variant::null()});
    EXPECT_EQ(list.kind(), varVariantArray);
    EXPECT_EQ(list.arrayLow(), 0);
    EXPECT_EQ(list.arrayHigh(), 2);
    EXPECT_EQ(list.arrayGet(1).rawString(), QStringLiteral("two"));
}

} // namespace
} // namespace vorn

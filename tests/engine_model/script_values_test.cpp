/*
 * Unit tests pinning down how script values convert between kinds: lenient text-to-number parsing,
 * rounding and overflow in the integer and float conversions, characters, enumeration names, bit
 * sets, text labels, live-object addresses and typed argument records. Every test derives from the
 * fixture, so it runs under invariant format settings, and several expectations depend on that.
 * Most tests are tables of input and expected result checked in a loop, with the loop index or
 * text streamed into the failure message to identify the failing row.
 */
#include "engine/model/engine_errors.h"
#include "engine/model/script_values.h"
#include "platform/rtl/format_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

// Fixture whose only job is to hold format settings for the lifetime of each test. Tests that need
// another decimal separator stack a second scope inside the test body.
class ScriptValues : public ::testing::Test {
protected:
    // Under these settings the decimal separator is not a comma, so strict conversions reject
    // "3,5" while the lenient StrVal still reads it.
    ScopedFormatSettings settings{FormatSettings::invariant()};
};

// Enumeration names used by the enum and set tests: Alpha, Beta and Gamma map to ordinals 0 to 2,
// matched without regard to case, and any other name gives -1.
struct Greek : EnumNames {
    std::int32_t ordinalOf(QStringView name) const override {
        const char* names[] = {"Alpha", "Beta", "Gamma"};
        for (int i = 0; i < 3; ++i)
            if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
};

// Builds a Unicode string variant from UTF-8, so non-ASCII test text such as U+0141 arrives
// intact.
Variant text(const char* t) {
    return Variant(QString::fromUtf8(t));
}

// StrVal reads the longest numeric prefix and returns 0 when there is none. The first ',' or '.'
// counts as the decimal point and a second one ends the number, so "1,5,5" gives 1.5. Leading
// spaces are skipped but a tab is not. An exponent with no digits is dropped, so "1e" gives 1. Hex
// is not recognised, and exponent overflow gives infinity.
TEST_F(ScriptValues, StrValIsLenient) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"3,5", 3.5}, {"1,5,5", 1.5}, {"1.234,5", 1.234}, {"  12abc", 12},          {"abc", 0},
        {"", 0},      {"$10", 0},     {"0x1F", 0},        {"-2,5e1", -25},          {"1e3", 1000},
        {"+7", 7},    {".5", 0.5},    {"1e", 1},          {"2E-2", 0.02},           {"\t5", 0},
        {"-", 0},     {"1.5.5", 1.5}, {"007", 7},         {"1e99999999", INFINITY},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StrVal(QString::fromUtf8(c.text)), c.value) << c.text;
    // Exponent underflow yields exactly zero rather than raising, checked with exact equality
    // instead of DOUBLE_EQ.
    EXPECT_EQ(StrVal(u"1e-99999999"), 0.0);
}

// The rows show round-half-to-even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, also for text,
// currency and dates. A currency of 25000 is 2.5 because currency is scaled by 10000. 1e10 fits in
// 64 bits and is cut to 32: 10000000000 - 2*4294967296 = 1410065408. Null, empty, dispatch and
// unknown values give 0.
TEST_F(ScriptValues, VarToIntegerTable) {
    int slot = 0;
    Variant null = Variant::null();
    struct Case {
        Variant value;
        std::int32_t expected;
    };
    const Case cases[] = {
        {text("2,5"), 2},
        {text("3,5"), 4},
        {text("abc"), 0},
        {Variant(true), 1},
        {Variant(false), 0},
        {Variant(2.5), 2},
        {Variant(3.5), 4},
        {Variant(-2.5), -2},
        {Variant(1e10), 1410065408},
        {Variant::fromCurrency(25000), 2},
        {Variant::fromDate(2.75), 3},
        {Variant::fromDispatch(&slot), 0},
        {Variant::fromUnknown(&slot), 0},
        {Variant::null(), 0},
        {Variant::reference(&null), 0},
        {Variant(), 0},
        {Variant(std::int8_t(-5)), -5},
        {Variant::fromInt(-1, varLongWord), -1},
        {Variant::fromInt(7, varError), 7},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(VarToInteger(cases[i].value), cases[i].expected) << i;
    // An array value has no integer reading, so the conversion raises a type-cast error instead of
    // returning 0.
    EXPECT_THROW(VarToInteger(Variant::createVector(0, 1)), EVariantTypeCastError);
}

// Text reached through a reference does not take the lenient path. It is parsed with the current
// format settings, so "3,5" fails under the invariant settings and gives 4 once the separator is a
// comma.
TEST_F(ScriptValues, AReferenceGoesToTheStrictConversion) {
    Variant target = text("3,5");
    const Variant ref = Variant::reference(&target);
    EXPECT_THROW(VarToInteger(ref), EVariantTypeCastError);
    FormatSettings comma = FormatSettings::invariant();
    comma.decimalSeparator = u',';
    ScopedFormatSettings scoped(comma);
    EXPECT_EQ(VarToInteger(ref), 4);
}

// Values with no integer in range must raise overflow in all three integer conversions rather than
// wrap the way 1e10 does. These are NaN, infinity, -1e19, text beyond double range and a huge
// date.
TEST_F(ScriptValues, FloatsWithoutAnIntegerValueRaiseInsteadOfWrapping) {
    const Variant bad[] = {Variant(std::nan("")), Variant(INFINITY), Variant(-1e19), text("1e400"),
                           Variant::fromDate(1e300)};
    for (const auto& v : bad) {
        EXPECT_THROW(VarToInteger(v), EVariantOverflowError);
        EXPECT_THROW(VarToInt64(v), EVariantOverflowError);
        EXPECT_THROW(VarToUInt64(v), EVariantOverflowError);
        // Checks that the float reading of each input really is non-finite or outside ±1e18, so
        // the overflow above is not caused by some other problem.
        EXPECT_FALSE(std::isfinite(VarToFloat(v)) && VarToFloat(v) < 1e18 && VarToFloat(v) > -1e18);
    }
    // The characters never raise.
    EXPECT_EQ(VarToChar(Variant(std::nan(""))), u'\0');
}

// The 64-bit conversions accept values beyond 32 bits and round text with comma decimals the same
// way VarToInteger does.
TEST_F(ScriptValues, SixtyFourBitAndFloatConversions) {
    EXPECT_EQ(VarToInt64(Variant(qint64(1) << 40)), qint64(1) << 40);
    EXPECT_EQ(VarToInt64(Variant(2.5e12)), 2500000000000);
    EXPECT_EQ(VarToInt64(text("3,5")), 4);
    EXPECT_EQ(VarToInt64(Variant(true)), 1);
    EXPECT_EQ(VarToInt64(text("10000000000")), 10000000000);
    // A negative value wraps into the unsigned range: -1 from text or from a double becomes
    // 2^64-1.
    EXPECT_EQ(VarToUInt64(text("-1")), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(VarToUInt64(Variant(-1.0)), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(VarToUInt64(Variant(quint64(1) << 63)), quint64(1) << 63);
    EXPECT_EQ(VarToUInt64(Variant(qint64(5))), 5u);

    EXPECT_EQ(VarToFloat(text("1,5")), 1.5);
    EXPECT_EQ(VarToFloat(text("abc")), 0.0);
    EXPECT_EQ(VarToFloat(Variant(true)), 1.0);
    EXPECT_EQ(VarToFloat(Variant::null()), 0.0);
    EXPECT_EQ(VarToFloat(Variant(qint64(3))), 3.0);
    // Currency 15000 divided by the 10000 scale gives 1.5.
    EXPECT_EQ(VarToFloat(Variant::fromCurrency(15000)), 1.5);
    EXPECT_THROW(VarToFloat(Variant::createVector(0, 0)), EVariantTypeCastError);
}

// Booleans come from the numeric reading, rounded half to even. The words "True" and "False" parse
// to 0 and give false, 0.5 rounds to 0 and gives false, while 0.6 and "2,7" round to nonzero and
// give true.
TEST_F(ScriptValues, VarToBooleanReadsNumbers) {
    struct Case {
        Variant value;
        bool expected;
    };
    const Case cases[] = {
        {text("True"), false}, {text("False"), false}, {text("1"), true},        {text("2,7"), true},
        {Variant(0.5), false}, {Variant(0.6), true},   {Variant::null(), false}, {Variant(), false},
        {Variant(true), true}, {Variant(-1), true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(VarToBoolean(cases[i].value), cases[i].expected) << i;
}

// VarToChar keeps only the low byte of a small integer, so 0x141 gives 0x41. It takes the first
// character of text and rounds doubles, so 65.4 gives 'A'. A 64-bit integer, empty text and null
// all give '\0'.
TEST_F(ScriptValues, Characters) {
    EXPECT_EQ(VarToChar(Variant(std::int16_t(0x141))), u'\x41');
    EXPECT_EQ(VarToChar(text("\u0141x")), u'\u0141');
    EXPECT_EQ(VarToChar(Variant(qint64(65))), u'\0');
    EXPECT_EQ(VarToChar(Variant(65.4)), u'A');
    EXPECT_EQ(VarToChar(text("")), u'\0');
    EXPECT_EQ(VarToChar(Variant(true)), u'\x01');
    EXPECT_EQ(VarToChar(Variant::null()), u'\0');
    // VarToWideChar keeps the low 16 bits, so 0x10041 gives 0x41 while 0x141 survives whole. A
    // reference is not followed and gives '\0'.
    EXPECT_EQ(VarToWideChar(Variant::fromInt(0x10041, varLongWord)), u'\x41');
    EXPECT_EQ(VarToWideChar(Variant(0x141)), u'\u0141');
    Variant target = 65;
    EXPECT_EQ(VarToWideChar(Variant::reference(&target)), u'\0');
}

// Text is looked up by name through the Greek table, and a missing or empty name yields -1.
// Numbers are rounded half to even, so 1.5 gives 2, and true gives 1.
TEST_F(ScriptValues, Enumerations) {
    const Greek greek;
    EXPECT_EQ(VarToEnumInteger(text("beta"), greek), 1);
    EXPECT_EQ(VarToEnumInteger(text(""), greek), -1);
    EXPECT_EQ(VarToEnumInteger(text("Omega"), greek), -1);
    EXPECT_EQ(VarToEnumInteger(Variant(2), greek), 2);
    EXPECT_EQ(VarToEnumInteger(Variant(1.5), greek), 2);
    EXPECT_EQ(VarToEnumInteger(Variant(true), greek), 1);
}

// An element list sets one bit per element at position modulo 32, so 33 lands on bit 1 and {0, 2,
// 33} gives 0b111. Element 31 sets the sign bit, giving INT32_MIN. Names go through the enum
// table, and a plain number is taken as the mask itself.
TEST_F(ScriptValues, Sets) {
    const Greek greek;
    EXPECT_EQ(VariantToSet(Variant::fromElements({Variant(0), Variant(2), Variant(33)})), 0b111);
    EXPECT_EQ(VariantToSet(Variant(5)), 5);
    EXPECT_EQ(VariantToSet(Variant::null()), 0);
    EXPECT_EQ(VariantToSet(Variant()), 0);
    EXPECT_EQ(VariantToSet(Variant::fromElements({})), 0);
    EXPECT_EQ(VariantToSet(Variant::fromElements({text("Alpha"), Variant(2)}), &greek), 0b101);
    EXPECT_EQ(VarToSet(text("[alpha, Gamma]"), &greek), 0b101);
    EXPECT_EQ(VarToSet(text("3"), &greek), 3);
    EXPECT_EQ(VarToSet(Variant::fromElements({Variant(31)})), std::numeric_limits<std::int32_t>::min());
    const std::int32_t grid[] = {0, 1, 0, 1};
    // A numeric array is not an element list, so converting it to a set raises a type-cast error.
    EXPECT_THROW(VariantToSet(Variant::createArray(grid)), EVariantTypeCastError);

    // Guard bytes of 0xAA on both sides show that IntToSet writes exactly the requested width and
    // nothing past it.
    unsigned char memory[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    IntToSet(memory + 1, 0x12345678, 1);
    EXPECT_EQ(memory[1], 0x78);
    EXPECT_EQ(memory[2], 0xAA);
    EXPECT_EQ(IntFromSet(memory + 1, 1), 0x78);
    IntToSet(memory + 1, 0x12345678, 2);
    EXPECT_EQ(IntFromSet(memory + 1, 2), 0x5678);
    EXPECT_EQ(memory[3], 0xAA);
    IntToSet(memory + 1, -2, 3); // any other size: 32 bits
    // Size 3 wrote four bytes, memory[1] to memory[4], so reading four bytes back gives -2 and
    // memory[5] keeps its guard value.
    EXPECT_EQ(IntFromSet(memory + 1, 4), -2);
    EXPECT_EQ(memory[5], 0xAA);
}

// VarToStr follows references, so a reference to null gives a null QString, and raises a type-cast
// error for arrays. ScriptValueAsString formats 1.5 with the invariant '.' separator.
TEST_F(ScriptValues, TextLengthAndKinds) {
    Variant slot = text("abcd");
    const Variant ref = Variant::reference(&slot);
    EXPECT_EQ(VarToStr(ref), QStringLiteral("abcd"));
    Variant null = Variant::null();
    EXPECT_EQ(VarToStr(Variant::reference(&null)), QString());
    EXPECT_EQ(ScriptValueAsString(Variant(1.5)), QStringLiteral("1.5"));
    EXPECT_THROW(VarToStr(Variant::createVector(0, 0)), EVariantTypeCastError);

    EXPECT_EQ(ScriptValueLength(Variant::createVector(1, 3)), 3);
    EXPECT_EQ(ScriptValueLength(ref), 4);
    // For a number the length is that of its text form: 12345 has five digits.
    EXPECT_EQ(ScriptValueLength(Variant(12345)), 5);
    EXPECT_EQ(ScriptValueLength(Variant::null()), 0);
    EXPECT_EQ(ScriptValueLength(Variant()), 0);
    // Array bounds are inclusive: a vector built from 2 to 5 reports low 2 and high 5, and the
    // vector from 1 to 3 above has length 3.
    EXPECT_EQ(ScriptArrayLow(Variant::createVector(2, 5)), 2);
    EXPECT_EQ(ScriptArrayHigh(Variant::createVector(2, 5)), 5);
    EXPECT_THROW(ScriptArrayLow(Variant(1)), EVariantInvalidArgError);

    EXPECT_TRUE(ScriptValueIsString(ref));
    EXPECT_TRUE(ScriptValueIsString(Variant::fromString(QStringLiteral("a"), varOleStr)));
    EXPECT_FALSE(ScriptValueIsString(Variant(1)));
    EXPECT_TRUE(ScriptValueIsOrdinal(Variant(true)));
    EXPECT_TRUE(ScriptValueIsOrdinal(Variant(quint64(1))));
    EXPECT_FALSE(ScriptValueIsOrdinal(Variant(1.0)));
    // An error code carries an integer but is not treated as ordinal, and neither is a double
    // holding a whole value.
    EXPECT_FALSE(ScriptValueIsOrdinal(Variant::fromInt(1, varError)));
    EXPECT_EQ(ScriptValueAsInt64(text("12")), 12);
    // Unlike StrVal, ScriptValueAsInt64 is strict and rejects "3,5" under the invariant settings.
    EXPECT_THROW(ScriptValueAsInt64(text("3,5")), EVariantTypeCastError);
}

// Each label is the kind name and the value. Signed 8-bit and unsigned 64-bit values print the
// bare number, an object prints its address in decimal, a reference prints its target, and arrays
// or dispatch values print "(unknown)".
TEST_F(ScriptValues, VarContentLabels) {
    Variant seven = 7;
    int object = 0;
    struct Case {
        Variant value;
        QString expected;
    };
    const Case cases[] = {
        {Variant(), QStringLiteral("Empty")},
        {Variant::null(), QStringLiteral("Null")},
        {Variant(5), QStringLiteral("Integer:5")},
        {Variant(std::int16_t(5)), QStringLiteral("Smallint:5")},
        {Variant(1.5f), QStringLiteral("Single:1.5")},
        {Variant(1.5), QStringLiteral("Double:1.5")},
        {Variant::fromCurrency(15000), QStringLiteral("Currency:1.5")},
        {Variant(true), QStringLiteral("Boolean:True")},
        {Variant(std::uint8_t(5)), QStringLiteral("Byte:5")},
        {Variant(std::uint16_t(5)), QStringLiteral("Word:5")},
        {Variant(5u), QStringLiteral("Longword:5")},
        {Variant::fromInt(5, varError), QStringLiteral("Error:5")},
        {Variant::fromString(QStringLiteral("x"), varOleStr), QStringLiteral("OleStr:x")},
        {Variant::fromString(QStringLiteral("x"), varString), QStringLiteral("String:x")},
        {text("ab"), QStringLiteral("UnicodeString:ab")},
        {Variant(std::int8_t(-3)), QStringLiteral("-3")},
        {Variant(quint64(9)), QStringLiteral("9")},
        {Variant::fromObject(&object), QString::number(reinterpret_cast<std::uintptr_t>(&object))},
        {Variant::reference(&seven), QStringLiteral("7")},
        {Variant::createVector(0, 1), QStringLiteral("(unknown)")},
        {Variant::fromDispatch(&object), QStringLiteral("(unknown)")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(VarContent(cases[i].value), cases[i].expected) << i;
    EXPECT_EQ(ScriptValueContent(Variant(5)), QStringLiteral("Integer:5"));
    // The gtest printer appends the numeric kind to the label, so failure messages show both.
    EXPECT_EQ(::testing::PrintToString(Variant(5)), "Integer:5 (kind 3)");
}

// VarToObject turns a number back into a pointer only while that address is registered as live.
// The same address gives nullptr before registration and after the registration scope ends.
// ObjectToVar stores the address as a 64-bit integer, the same raw value PointerToVar produces.
TEST_F(ScriptValues, ObjectsOnlyWhenLive) {
    struct Host {
        int value = 3;
    } host;
    const Variant address = ObjectToVar(&host);
    EXPECT_EQ(address.kind(), varInt64);
    EXPECT_EQ(VarToObject(address), nullptr);
    {
        LiveObjectRegistration registration(&host);
        EXPECT_EQ(VarToObject(address), &host);
        EXPECT_EQ(VarToIntObject(address), &host);
        EXPECT_EQ(VarToPointer(address), &host);
        EXPECT_EQ(VarToObjectAs<Host>(address), &host);
        // The typed lookup also checks the registered type, so asking for int at a Host address
        // gives nullptr.
        EXPECT_EQ(VarToObjectAs<int>(address), nullptr);
        // Any numeric value, text included, is read as an address.
        EXPECT_EQ(VarToObject(Variant(QString::number(address.rawInt()))), &host);
        // Only exact registered addresses resolve: an address eight bytes further on is not live.
        EXPECT_EQ(VarToObject(Variant(address.rawInt() + 8)), nullptr);
    }
    EXPECT_EQ(VarToObject(address), nullptr);
    EXPECT_EQ(VarToObject(ObjectToVar(nullptr)), nullptr);
    EXPECT_EQ(VarToObject(Variant::null()), nullptr);
    EXPECT_EQ(PointerToVar(&host).rawInt(), address.rawInt());
}

// Each case fills one tagged argument record and expects VariantFromVarRec to produce an identical
// variant, compared with isSameAs. Pointer-carrying kinds point at locals that stay alive for the
// whole loop.
TEST_F(ScriptValues, TypedArgumentElements) {
    double real = 2.5;
    std::int64_t money = 12345;
    std::int64_t big = std::int64_t(1) << 40;
    const Variant inner = text("v");
    const QString wide = QStringLiteral("wide");
    const unsigned char shortString[] = {3, 'a', 'b', 'c'};
    int object = 0;

    std::vector<std::pair<TVarRec, Variant>> cases;
    auto add = [&](auto fill, Variant expected) {
        TVarRec r;
        fill(r);
        cases.emplace_back(r, expected);
    };
    add([](TVarRec& r) { r.VType = vtInteger, r.VInteger = -4; }, Variant(-4));
    add([](TVarRec& r) { r.VType = vtBoolean, r.VBoolean = true; }, Variant(true));
    // The single byte 0x80 must come back as U+20AC, so byte characters are decoded through a code
    // page, not as Latin-1.
    add([](TVarRec& r) { r.VType = vtChar, r.VChar = '\x80'; },
        Variant::fromString(QStringLiteral("\u20ac"), varString));
    add([&](TVarRec& r) { r.VType = vtExtended, r.VExtended = &real; }, Variant(2.5));
    // A short string is a length byte followed by that many characters, here 3 then "abc".
    add([&](TVarRec& r) { r.VType = vtString, r.VString = shortString; },
        Variant::fromString(QStringLiteral("abc"), varString));
    add([&](TVarRec& r) { r.VType = vtObject, r.VObject = &object; }, Variant::fromObject(&object));
    add([](TVarRec& r) { r.VType = vtWideChar, r.VWideChar = u'\u0141'; }, Variant(QStringLiteral("\u0141")));
    add([](TVarRec& r) { r.VType = vtAnsiString, r.VAnsiString = "ansi"; },
        Variant::fromString(QStringLiteral("ansi"), varString));
    // A null ANSI string pointer yields a null string of kind varString instead of raising.
    add([](TVarRec& r) { r.VType = vtAnsiString, r.VAnsiString = nullptr; },
        Variant::fromString(QString(), varString));
    add([&](TVarRec& r) { r.VType = vtCurrency, r.VCurrency = &money; }, Variant::fromCurrency(12345));
    add([&](TVarRec& r) { r.VType = vtVariant, r.VVariant = &inner; }, inner);
    add([&](TVarRec& r) { r.VType = vtInt64, r.VInt64 = &big; }, Variant(qint64(1) << 40));
    add([&](TVarRec& r) { r.VType = vtUnicodeString, r.VUnicodeString = &wide; }, Variant(wide));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(VariantFromVarRec(cases[i].first).isSameAs(cases[i].second)) << i;

    // Tag values with no mapping must raise with the tag number in the message. FAIL marks the
    // test failed if the call returns normally.
    for (int kind : {5, 6, 8, 10, 14, 15, 18, 255}) {
        TVarRec r;
        r.VType = std::uint8_t(kind);
        try {
            VariantFromVarRec(r);
            FAIL() << kind;
        } catch (const EraDizedierFatal& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Unsupported parameter type in array of const: %1").arg(kind));
        }
    }
}

} // namespace
} // namespace vorn

// The operator rules of script values, as tables of cases.

#include "engine/model/script_values.h"
#include "engine/model/variant_ops.h"
#include "platform/rtl/format_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace vorn {
namespace {

// Checks the binary, unary and comparison operators on script values against tables of operands
// and expected results. Each table row names its case, so one failing row is reported without
// stopping the rest. Short helpers build Null, text and fixed-width integer values, and SameValue
// demands both the same kind and the same value, so a right number in the wrong kind still fails.
// A fixture installs the invariant format settings for each test, which keeps text-to-number rules
// fixed. Symmetry of the domain tables is checked over every pair of operand classes.
Variant Null() {
    return Variant::null();
}
Variant Str(const char* text) {
    return Variant(QString::fromUtf8(text));
}
Variant I64(std::int64_t v) {
    return Variant(v);
}
Variant I32(std::int32_t v) {
    return Variant(v);
}

// Same kind and same value (doubles compared exactly, NaN equal to NaN).
::testing::AssertionResult SameValue(const Variant& actual, const Variant& expected) {
    // NaN is handled before isSameAs, so that two NaNs count as a match whatever isSameAs does
    // with them; the "0/0 is NaN" row relies on this.
    if (actual.kind() == varDouble && expected.kind() == varDouble && std::isnan(actual.rawDouble()) &&
        std::isnan(expected.rawDouble()))
        return ::testing::AssertionSuccess();
    if (actual.isSameAs(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "kind " << actual.kind() << " '" << VarToStr(actual).toStdString() << "', expected kind "
           << expected.kind() << " '" << VarToStr(expected).toStdString() << "'";
}

using BinaryFn = Variant (*)(const Variant&, const Variant&);

struct BinaryCase {
    const char* name;
    BinaryFn op;
    Variant left, right, expected;
};

class VariantOpsTest : public ::testing::Test {
protected:
    // Texts such as "1.5" and "10" in the tables are read with these settings, so '.' is the
    // decimal separator here.
    ScopedFormatSettings m_settings{FormatSettings::invariant()};
};

TEST_F(VariantOpsTest, ArithmeticTable) {
    const double inf = std::numeric_limits<double>::infinity();
    // Currency is scaled by 10000, so fromCurrency(15000) is 1.5: 1.5 + 1 gives 25000, and 1.5 *
    // 2.5 = 3.75 gives 37500. True counts as -1, so True+1 is 0. Shifts act on 64 bits and keep
    // the low 32: 1 shl 40 is 2^40, whose low half is 0, and -1 shr 60 is 0xF = 15. The AND of
    // 0x1FFFFFFFF with itself keeps 0xFFFFFFFF, which is -1. Integer -2^63 div -1 wraps to -2^63,
    // whose low 32 bits are 0.
    const BinaryCase cases[] = {
        // integers keep their width, widen on overflow
        {"int+int", VariantAdd, I32(2), I32(3), I32(5)},
        {"int32 overflow to Int64", VariantAdd, I32(2147483647), I32(1), I64(2147483648LL)},
        {"int64+int32 is Int64", VariantAdd, I64(2), I32(3), I64(5)},
        {"int64 overflow to Double", VariantAdd, I64(std::numeric_limits<std::int64_t>::max()), I64(1),
         Variant(9223372036854775808.0)},
        {"int32 product overflow", VariantMul, I32(65536), I32(65536), I64(4294967296LL)},
        {"int sub", VariantSub, I32(-5), I32(7), I32(-12)},
        // Booleans are -1 and 0
        {"True+1", VariantAdd, Variant(true), I32(1), I32(0)},
        {"True*True", VariantMul, Variant(true), Variant(true), I32(1)},
        // Empty is the neutral value
        {"Empty+5", VariantAdd, Variant(), I32(5), I32(5)},
        {"Empty+text", VariantAdd, Variant(), Str("ab"), Str("ab")},
        // Null propagates
        {"Null+1", VariantAdd, Null(), I32(1), Null()},
        {"1*Null", VariantMul, I32(1), Null(), Null()},
        {"Null+text", VariantAdd, Null(), Str("a"), Null()},
        // texts concatenate with +, count as numbers beside numbers
        {"text+text", VariantAdd, Str("ab"), Str("cd"), Str("abcd")},
        {"text+int", VariantAdd, Str("1.5"), I32(2), Variant(3.5)},
        {"text-text", VariantSub, Str("10"), Str("4"), Variant(6.0)},
        // floating point
        {"double+int", VariantAdd, Variant(1.5), I32(1), Variant(2.5)},
        {"int/int is Double", VariantDivide, I32(7), I32(2), Variant(3.5)},
        {"1/0 is infinity", VariantDivide, I32(1), I32(0), Variant(inf)},
        {"-1/0", VariantDivide, I32(-1), I32(0), Variant(-inf)},
        {"0/0 is NaN", VariantDivide, I32(0), I32(0), Variant(std::nan(""))},
        // currency and dates
        {"curr+int", VariantAdd, Variant::fromCurrency(15000), I32(1), Variant::fromCurrency(25000)},
        {"curr*curr", VariantMul, Variant::fromCurrency(15000), Variant::fromCurrency(25000),
         Variant::fromCurrency(37500)},
        {"date+1", VariantAdd, Variant::fromDate(100.5), I32(1), Variant::fromDate(101.5)},
        {"date-date", VariantSub, Variant::fromDate(100.5), Variant::fromDate(90.0), Variant(10.5)},
        // the integer operators round ties to even and keep the low 32 bits
        {"7 div 2", VariantIntDiv, I32(7), I32(2), I32(3)},
        {"-7 div 2", VariantIntDiv, I32(-7), I32(2), I32(-3)},
        {"-7 mod 2", VariantMod, I32(-7), I32(2), I32(-1)},
        {"2.5 div 1", VariantIntDiv, Variant(2.5), I32(1), I32(2)},
        {"3.5 div 1", VariantIntDiv, Variant(3.5), I32(1), I32(4)},
        {"-2.5 div 1", VariantIntDiv, Variant(-2.5), I32(1), I32(-2)},
        {"minimum div -1 wraps", VariantIntDiv, I64(std::numeric_limits<std::int64_t>::min()), I32(-1),
         I32(0)},
        {"1 shl 40", VariantShl, I32(1), I32(40), I32(0)},
        {"1 shl 31", VariantShl, I32(1), I32(31), I32(std::numeric_limits<std::int32_t>::min())},
        {"-1 shr 60", VariantShr, I32(-1), I32(60), I32(15)},
        {"True and True", VariantAnd, Variant(true), Variant(true), I32(-1)},
        {"True or False", VariantOr, Variant(true), Variant(false), I32(-1)},
        {"True and False", VariantAnd, Variant(true), Variant(false), I32(0)},
        {"6 xor 3", VariantXor, I32(6), I32(3), I32(5)},
        {"text and int", VariantAnd, Str("12"), I32(4), I32(4)},
        {"and keeps 32 bits", VariantAnd, I64(0x1FFFFFFFFLL), I64(0x1FFFFFFFFLL), I32(-1)},
        {"2 ** 3 is Double", VariantPower, I32(2), I32(3), Variant(8.0)},
        {"2 ** 0.5", VariantPower, I32(2), Variant(0.5), Variant(std::sqrt(2.0))},
    };
    // Each row streams its name into the failure message, so a failing row can be found.
    for (const BinaryCase& c : cases)
        EXPECT_TRUE(SameValue(c.op(c.left, c.right), c.expected)) << c.name;
}

// Every case must throw an Exception whose className matches by text; a case that throws nothing
// is reported and the loop goes on. The 0.4 divisor rounds to 0, so it counts as a division by
// zero.
TEST_F(VariantOpsTest, ArithmeticErrors) {
    struct ErrorCase {
        const char* name;
        std::function<void()> run;
        const char* className;
    };
    const Variant array = Variant::createVector(0, 1);
    const ErrorCase cases[] = {
        {"div by zero", [] { VariantIntDiv(I32(1), I32(0)); }, "EDivByZero"},
        {"mod by zero", [] { VariantMod(I32(1), Variant(0.4)); }, "EDivByZero"},
        {"text that is no number", [] { VariantAdd(Str("abc"), I32(1)); }, "EVariantTypeCastError"},
        {"array operand", [&] { VariantAdd(array, I32(1)); }, "EVariantInvalidOpError"},
        {"Null in and", [] { VariantAnd(Null(), I32(1)); }, "EVariantTypeCastError"},
        {"NaN rounded", [] { VariantOr(Variant(std::nan("")), I32(1)); }, "EVariantOverflowError"},
        {"array compared", [&] { VariantCompare(array, I32(1)); }, "EVariantInvalidOpError"},
    };
    for (const ErrorCase& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.className().toStdString(), c.className) << c.name;
        }
    }
    // Checks the message text of the division error as well as its class.
    try {
        VariantIntDiv(I32(1), I32(0));
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Division by zero"));
    }
    // The largest Int64 rounds through the Double 2^63, which no Int64 holds.
    try {
        // Even though both operands already hold integers, this case shows they pass through a
        // Double on the way.
        VariantIntDiv(I64(std::numeric_limits<std::int64_t>::max()), I32(7));
        ADD_FAILURE() << "no overflow";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Overflow while converting variant of type (Double) into type (Int64)"));
    }
}

TEST_F(VariantOpsTest, ComparisonTable) {
    using R = CompareResult;
    struct CompareCase {
        const char* name;
        Variant left, right;
        R expected;
    };
    // 9007199254740993 and 9007199254740992 are 2^53+1 and 2^53, which become the same Double, so
    // Greater means Int64 values are compared exactly. 'B' (66) is below 'a' (97) in code-unit
    // order. An object compares by its address, so address 16 equals the integer 16, and a null
    // object equals a Byte 0.
    const CompareCase cases[] = {
        {"ints", I32(1), I32(2), R::Less},
        {"int32 vs int64", I32(5), I64(5), R::Equal},
        {"int vs double", I32(2), Variant(1.5), R::Greater},
        {"big int64 exact", I64(9007199254740993LL), I64(9007199254740992LL), R::Greater},
        {"texts ordinal", Str("B"), Str("a"), R::Less},
        {"texts case-sensitive", Str("a"), Str("A"), R::Greater},
        {"text vs number", Str("10"), I32(9), R::Greater},
        {"Null = Null", Null(), Null(), R::Equal},
        {"Null below numbers", Null(), I32(-100), R::Less},
        {"number above Null", Str("x"), Null(), R::Greater},
        {"Empty is 0", Variant(), I32(0), R::Equal},
        {"Empty is ''", Variant(), Str(""), R::Equal},
        {"True is -1", Variant(true), I32(-1), R::Equal},
        {"True below False", Variant(true), Variant(false), R::Less},
        {"NaN unordered", Variant(std::nan("")), Variant(1.0), R::Unordered},
        {"objects by address", Variant::fromObject(reinterpret_cast<void*>(16)), I32(16), R::Equal},
        {"nil", Variant::fromInt(0, varByte), Variant::fromObject(nullptr), R::Equal},
        {"date vs double", Variant::fromDate(2.0), Variant(2.0), R::Equal},
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(int(VariantCompare(c.left, c.right)), int(c.expected)) << c.name;
}

// Operators resolve the reference to target, so they see 40 rather than the reference itself.
TEST_F(VariantOpsTest, ReferencesAreFollowed) {
    Variant target = I32(40);
    const Variant ref = Variant::reference(&target);
    EXPECT_TRUE(SameValue(VariantAdd(ref, I32(2)), I32(42)));
    EXPECT_EQ(VariantCompare(ref, I32(40)), CompareResult::Equal);
    EXPECT_TRUE(SameValue(VariantNegate(ref), I32(-40)));
}

TEST_F(VariantOpsTest, NegateAndNot) {
    // Negating the smallest Int32 gives 2^31, which no Int32 holds, so the result widens to Int64.
    EXPECT_TRUE(SameValue(VariantNegate(I32(std::numeric_limits<std::int32_t>::min())), I64(2147483648LL)));
    EXPECT_TRUE(SameValue(VariantNegate(Null()), Null()));
    EXPECT_TRUE(SameValue(VariantNegate(Str("2.5")), Variant(-2.5)));
    EXPECT_TRUE(SameValue(VariantNegate(Variant(true)), I32(1)));
    EXPECT_FALSE(VariantNot(Variant(true)));
    EXPECT_TRUE(VariantNot(Variant(false)));
    EXPECT_FALSE(VariantNot(I32(5)));
    EXPECT_TRUE(VariantNot(Variant(0.5))); // rounds to 0
    EXPECT_FALSE(VariantNot(Variant(1.5)));
}

// Runs over all kOperandClassCount squared pairs and swaps each pair, so an entry filled on only
// one side of either table shows up with its indices.
TEST_F(VariantOpsTest, DomainTablesAreSymmetricWhereTheyShouldBe) {
    // Addition and comparison choose the same domain whichever side an operand is on.
    for (int l = 0; l < kOperandClassCount; ++l)
        for (int r = 0; r < kOperandClassCount; ++r) {
            const auto a = OperandClass(l), b = OperandClass(r);
            EXPECT_EQ(OperatorDomain(BinaryOp::Add, a, b), OperatorDomain(BinaryOp::Add, b, a))
                << l << "," << r;
            EXPECT_EQ(CompareDomain(a, b), CompareDomain(b, a)) << l << "," << r;
        }
}

} // namespace
} // namespace vorn

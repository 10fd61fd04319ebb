/*
 * Carries out the arithmetic, comparison and bitwise operators on Variant values. A binary
 * arithmetic call resolves both operands with followed() and first tries a fast path. If that
 * fails, it classifies each operand with ClassifyOperand and looks the pair up in the operator's
 * table. The table picks a domain: Null, Integer, Float, Currency, Date, String or Invalid.
 * Integer and currency arithmetic runs in 128-bit integers and is narrowed to the smallest fitting
 * kind, falling back to Double. Comparison uses its own table, and the bitwise and
 * integer-division operators round both operands to 64 bits and return the low 32 bits.
 */
#include "engine/model/variant_ops.h"

#include "engine/model/engine_errors.h"
#include "engine/model/float_rounding.h"

#include <cmath>
#include <limits>

namespace vorn {

namespace {

using C = OperandClass;
using D = OpDomain;

// One-letter aliases let each table row fit on one line; N makes the result Null, and X makes the
// operation raise through invalidOperation.
constexpr D N = D::Null;
constexpr D I = D::Integer;
constexpr D F = D::Float;
constexpr D Y = D::Currency;
constexpr D T = D::Date;
constexpr D S = D::String;
constexpr D X = D::Invalid;

using Table = D[kOperandClassCount][kOperandClassCount];

// Rows: left operand, columns: right operand, both in the order
//            Empty Null Bool Int Float Curr Date Str Other
constexpr Table kAdd = {
    /* Empty */ {I, N, I, I, F, Y, T, S, X},
    /* Null  */ {N, N, N, N, N, N, N, N, X},
    /* Bool  */ {I, N, I, I, F, Y, T, F, X},
    /* Int   */ {I, N, I, I, F, Y, T, F, X},
    /* Float */ {F, N, F, F, F, F, T, F, X},
    /* Curr  */ {Y, N, Y, Y, F, Y, T, F, X},
    /* Date  */ {T, N, T, T, T, T, F, T, X},
    /* Str   */ {S, N, F, F, F, F, T, S, X},
    /* Other */ {X, X, X, X, X, X, X, X, X},
};

// As addition, but texts never concatenate.
constexpr Table kSub = {
    /* Empty */ {I, N, I, I, F, Y, T, F, X},
    /* Null  */ {N, N, N, N, N, N, N, N, X},
    /* Bool  */ {I, N, I, I, F, Y, T, F, X},
    /* Int   */ {I, N, I, I, F, Y, T, F, X},
    /* Float */ {F, N, F, F, F, F, T, F, X},
    /* Curr  */ {Y, N, Y, Y, F, Y, T, F, X},
    /* Date  */ {T, N, T, T, T, T, F, T, X},
    /* Str   */ {F, N, F, F, F, F, T, F, X},
    /* Other */ {X, X, X, X, X, X, X, X, X},
};

// As subtraction, but dates do not multiply: they count as days.
constexpr Table kMul = {
    /* Empty */ {I, N, I, I, F, Y, F, F, X},
    /* Null  */ {N, N, N, N, N, N, N, N, X},
    /* Bool  */ {I, N, I, I, F, Y, F, F, X},
    /* Int   */ {I, N, I, I, F, Y, F, F, X},
    /* Float */ {F, N, F, F, F, F, F, F, X},
    /* Curr  */ {Y, N, Y, Y, F, Y, F, F, X},
    /* Date  */ {F, N, F, F, F, F, F, F, X},
    /* Str   */ {F, N, F, F, F, F, F, F, X},
    /* Other */ {X, X, X, X, X, X, X, X, X},
};

// Real division is always floating point.
constexpr Table kDivide = {
    /* Empty */ {F, N, F, F, F, F, F, F, X},
    /* Null  */ {N, N, N, N, N, N, N, N, X},
    /* Bool  */ {F, N, F, F, F, F, F, F, X},
    /* Int   */ {F, N, F, F, F, F, F, F, X},
    /* Float */ {F, N, F, F, F, F, F, F, X},
    /* Curr  */ {F, N, F, F, F, F, F, F, X},
    /* Date  */ {F, N, F, F, F, F, F, F, X},
    /* Str   */ {F, N, F, F, F, F, F, F, X},
    /* Other */ {X, X, X, X, X, X, X, X, X},
};

// Comparison: Null first (never an error), then exact integers, numbers, texts.
constexpr Table kCompare = {
    /* Empty */ {I, N, I, I, F, F, F, S, X},
    /* Null  */ {N, N, N, N, N, N, N, N, N},
    /* Bool  */ {I, N, I, I, F, F, F, F, X},
    /* Int   */ {I, N, I, I, F, F, F, F, X},
    /* Float */ {F, N, F, F, F, F, F, F, X},
    /* Curr  */ {F, N, F, F, F, F, F, F, X},
    /* Date  */ {F, N, F, F, F, F, F, F, X},
    /* Str   */ {S, N, F, F, F, F, F, S, X},
    /* Other */ {X, N, X, X, X, X, X, X, X},
};

// Shared by binary, VariantNegate and VariantCompare for the Invalid domain; noreturn lets callers
// fall off a switch without returning a value.
[[noreturn]] void invalidOperation() {
    throw EVariantInvalidOpError(QStringLiteral("Invalid variant operation"));
}

using Int128 = __int128;

// Bounds are held as 128-bit values so a widened sum or product can be tested against each target
// kind before it is narrowed.
constexpr Int128 kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr Int128 kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr Int128 kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr Int128 kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr Int128 kUInt64Max = std::numeric_limits<std::uint64_t>::max();

// Width class of an integer operand: 0 fits 32 bits, 1 is a 64-bit kind, 2 unsigned 64-bit.
int integerRank(const Variant& v) noexcept {
    switch (v.kind()) {
    case varLongWord:
    case varInt64:
        return 1;
    case varUInt64:
        return 2;
    default:
        return 0;
    }
}

// An operand of the integer domain (Empty, Boolean or an integer kind).
Int128 integerValue(const Variant& v) noexcept {
    // Boolean True reads as -1, so True + 1 is 0 in the Integer domain. A UInt64 is read unsigned,
    // so values above the Int64 range stay positive.
    switch (v.kind()) {
    case varEmpty:
        return 0;
    case varBoolean:
        return v.rawBool() ? -1 : 0;
    case varUInt64:
        return Int128(v.rawUInt());
    default:
        return Int128(v.rawInt());
    }
}

// The narrowest kind at or above `rank` that holds `value`; beyond 64 bits a Double.
Variant integerResult(Int128 value, int rank) {
    // For example, 3,000,000,000 at rank 0 exceeds Int32 and returns Int64, and -1 at rank 2 skips
    // UInt64 and returns Int64. The sum of two UInt64 maxima exceeds both ranges and becomes a
    // Double.
    if (rank == 0 && value >= kInt32Min && value <= kInt32Max) return Variant(std::int32_t(value));
    if (rank == 2 && value >= 0 && value <= kUInt64Max) return Variant::fromUInt64(std::uint64_t(value));
    if (value >= kInt64Min && value <= kInt64Max) return Variant(std::int64_t(value));
    return Variant(double(value));
}

// An operand of the currency domain, scaled by 10,000.
Int128 scaledValue(const Variant& v) noexcept {
    // The Currency cells of the arithmetic tables pair currency only with Empty, Boolean, integer
    // or currency operands. So a non-currency operand here is an integer scaled up, and 3 becomes
    // 30000.
    if (v.kind() == varCurrency) return Int128(v.rawInt());
    return integerValue(v) * 10000;
}

// A scaled value outside Int64 leaves the currency kind and becomes a Double of the unscaled
// amount.
Variant currencyResult(Int128 scaled) {
    if (scaled >= kInt64Min && scaled <= kInt64Max) return Variant::fromCurrency(std::int64_t(scaled));
    return Variant(double(scaled) / 10000.0);
}

// Division rounding to nearest, ties to even (currency products).
Int128 divideRounded(Int128 value, Int128 divisor) {
    // C++ division truncates toward zero, and the remainder decides the rounding. For example,
    // 25000/10000 gives quotient 2 with remainder 5000; that is a tie with an even quotient, so
    // the result stays 2. For 35000 the quotient 3 is odd and moves to 4. For -35000 the quotient
    // -3 moves to -4.
    Int128 quotient = value / divisor;
    Int128 remainder = value % divisor;
    const Int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
    if (twice > divisor || (twice == divisor && (quotient & 1) != 0)) quotient += (value < 0) ? -1 : 1;
    return quotient;
}

double dateDays(const Variant& v) {
    return v.kind() == varDate ? v.rawDouble() : v.toDouble();
}

// Integers of kinds 3 and 20 and pairs of Doubles, the common operands, skip
// the tables; the result is the one the tables give.
bool fastBinary(BinaryOp op, const Variant& left, const Variant& right, Variant& result) {
    // A Double pair handles all four operators here. For any other pair, division never takes the
    // fast path. The other three operators go to checkedIntegerOp, and its return value decides
    // whether the table path runs.
    const VarKind l = left.kind(), r = right.kind();
    if (l == varDouble && r == varDouble) {
        const double a = left.rawDouble(), b = right.rawDouble();
        switch (op) {
        case BinaryOp::Add:
            result = Variant(a + b);
            return true;
        case BinaryOp::Sub:
            result = Variant(a - b);
            return true;
        case BinaryOp::Mul:
            result = Variant(a * b);
            return true;
        case BinaryOp::Divide:
            result = Variant(a / b);
            return true;
        }
    }
    if (op == BinaryOp::Divide) return false;
    return checkedIntegerOp(op == BinaryOp::Add   ? IntegerOp::add
                            : op == BinaryOp::Sub ? IntegerOp::sub
                                                  : IntegerOp::mul,
                            left, right, result);
}

Variant binary(BinaryOp op, const Variant& leftValue, const Variant& rightValue) {
    // Operands are read through followed(), so both the classification and the raw reads below see
    // the same value.
    const Variant& left = leftValue.followed();
    const Variant& right = rightValue.followed();
    Variant fast;
    if (fastBinary(op, left, right, fast)) return fast;
    // The Float domain breaks out of this switch into the shared floating-point code below.
    // Integer and Currency division would do the same, but kDivide never yields those domains.
    switch (OperatorDomain(op, ClassifyOperand(left), ClassifyOperand(right))) {
    case D::Null:
        return Variant::null();
    case D::Invalid:
        invalidOperation();
    case D::Integer: {
        const Int128 a = integerValue(left), b = integerValue(right);
        const int rank = std::max(integerRank(left), integerRank(right));
        switch (op) {
        case BinaryOp::Add:
            return integerResult(a + b, rank);
        case BinaryOp::Sub:
            return integerResult(a - b, rank);
        case BinaryOp::Mul: {
            Int128 product;
            // If the product overflows 128 bits, it is formed in Double from the operands instead.
            if (__builtin_mul_overflow(a, b, &product)) return Variant(double(a) * double(b));
            return integerResult(product, rank);
        }
        case BinaryOp::Divide:
            break;
        }
        break;
    }
    case D::Currency: {
        // Both sides are scaled by 10,000. For example, currency 1.5 (15000) plus Int 2 (20000)
        // gives 35000, which is 3.5.
        const Int128 a = scaledValue(left), b = scaledValue(right);
        switch (op) {
        case BinaryOp::Add:
            return currencyResult(a + b);
        case BinaryOp::Sub:
            return currencyResult(a - b);
        case BinaryOp::Mul: {
            Int128 product;
            if (__builtin_mul_overflow(a, b, &product))
                return Variant(double(a) / 10000.0 * (double(b) / 10000.0));
            // The product of two scaled values carries the scale twice, and a tie-to-even division
            // by 10,000 removes one scale. For example, 1.0001 × 1.0001 is 10001 × 10001 =
            // 100020001, which divides to 10002 with remainder 1 and stays 10002.
            return currencyResult(divideRounded(product, 10000));
        }
        case BinaryOp::Divide:
            break;
        }
        break;
    }
    case D::Date: {
        const double a = dateDays(left), b = dateDays(right);
        // Only Add and Sub reach here, since kMul and kDivide have no Date cells. A Date minus a
        // Date is Float in kSub, so the difference arrives as a plain number of days rather than a
        // Date.
        return Variant::fromDate(op == BinaryOp::Sub ? a - b : a + b);
    }
    case D::String:
        // Only Add reaches the String domain, for a text paired with Empty or with another text.
        // The other tables have no String cells.
        return Variant::fromString(ConcatenatedText(left.rawString(), right.rawString()));
    case D::Float:
        break;
    }
    const double a = left.toDouble(), b = right.toDouble();
    switch (op) {
    case BinaryOp::Add:
        return Variant(a + b);
    case BinaryOp::Sub:
        return Variant(a - b);
    case BinaryOp::Mul:
        return Variant(a * b);
    case BinaryOp::Divide:
        return Variant(a / b);
    }
    return Variant(a / b);
}

// A NaN on either side fails all three tests, so the result is Unordered.
CompareResult compareNumbers(double a, double b) {
    if (a < b) return CompareResult::Less;
    if (a > b) return CompareResult::Greater;
    if (a == b) return CompareResult::Equal;
    return CompareResult::Unordered;
}

// Only the < operator is used, so Int128 values compare exactly, with no conversion.
template <class V> CompareResult compareOrdered(V a, V b) {
    return a < b ? CompareResult::Less : (b < a ? CompareResult::Greater : CompareResult::Equal);
}

// Both operands as the integer operators read them.
struct IntegerPair {
    std::int64_t a, b;
};
// Both operands go through VariantRoundedInteger, so a value outside the Int64 range raises an
// overflow before any operator runs.
IntegerPair integerOperands(const Variant& left, const Variant& right) {
    return {VariantRoundedInteger(left), VariantRoundedInteger(right)};
}

// Keeps the low 32 bits as a signed Int32. For example, 0x1_0000_0005 becomes 5, and 0xFFFFFFFF
// becomes -1.
Variant low32(std::int64_t value) {
    return Variant(std::int32_t(std::uint32_t(std::uint64_t(value))));
}

} // namespace

// Kinds not listed here fall into Other. Every table cell for Other is Invalid, except comparison
// against Null.
OperandClass ClassifyOperand(const Variant& valueOrRef) noexcept {
    const Variant& value = valueOrRef.followed();
    switch (value.kind()) {
    case varEmpty:
        return C::Empty;
    case varNull:
        return C::Null;
    case varBoolean:
        return C::Boolean;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
        return C::Integer;
    case varSingle:
    case varDouble:
    case varDecimal:
        return C::Float;
    case varCurrency:
        return C::Currency;
    case varDate:
        return C::Date;
    case varOleStr:
    case varString:
    case varUString:
        return C::String;
    default:
        return C::Other;
    }
}

// The class's enumerator value indexes the tables directly. So OperandClass must list its nine
// classes in the tables' order, Empty through Other.
OpDomain OperatorDomain(BinaryOp op, OperandClass left, OperandClass right) noexcept {
    const int l = int(left), r = int(right);
    switch (op) {
    case BinaryOp::Add:
        return kAdd[l][r];
    case BinaryOp::Sub:
        return kSub[l][r];
    case BinaryOp::Mul:
        return kMul[l][r];
    case BinaryOp::Divide:
        return kDivide[l][r];
    }
    return D::Invalid;
}

OpDomain CompareDomain(OperandClass left, OperandClass right) noexcept {
    return kCompare[int(left)][int(right)];
}

QString ConcatenatedText(const QString& left, const QString& right) {
    // The combined length is checked before any memory is spent on the join.
    CheckScriptTextLength(static_cast<long long>(left.size()) + right.size());
    return left + right;
}

void AppendText(Variant& left, const QString& right) {
    const QString& head = left.rawString();
    const long long length = static_cast<long long>(head.size()) + right.size();
    CheckScriptTextLength(length);
    // When appendToOwnText succeeds, left already holds the joined text and no copy is made.
    if (left.appendToOwnText(right)) return;
    // A new partial result, with room for the short parts an expression
    // usually goes on to append to it in place.
    constexpr qsizetype kRoomToAppend = 32;
    QString joined;
    // For example, joining 10 and 5 characters reserves 47, so later short appends can fit without
    // reallocating.
    joined.reserve(qsizetype(length) + kRoomToAppend);
    joined.append(head).append(right);
    left = Variant::fromString(std::move(joined));
}

Variant VariantAdd(const Variant& left, const Variant& right) {
    return binary(BinaryOp::Add, left, right);
}
Variant VariantSub(const Variant& left, const Variant& right) {
    return binary(BinaryOp::Sub, left, right);
}
Variant VariantMul(const Variant& left, const Variant& right) {
    return binary(BinaryOp::Mul, left, right);
}
Variant VariantDivide(const Variant& left, const Variant& right) {
    return binary(BinaryOp::Divide, left, right);
}

// Negation goes through the same widening as binary. For example, negating Int32 minimum yields
// Int64 2^31, and negating Int64 minimum yields Double 2^63. Negating True gives 1, and Currency
// negates its scaled value.
Variant VariantNegate(const Variant& valueOrRef) {
    const Variant& value = valueOrRef.followed();
    switch (ClassifyOperand(value)) {
    case C::Null:
        return Variant::null();
    case C::Empty:
    case C::Boolean:
    case C::Integer:
        return integerResult(-integerValue(value), integerRank(value));
    case C::Currency:
        return currencyResult(-Int128(value.rawInt()));
    case C::Date:
        // Only the sign of the day count changes; the result stays a Date.
        return Variant::fromDate(-value.rawDouble());
    case C::Float:
    case C::String:
        return Variant(-value.toDouble());
    case C::Other:
        break;
    }
    invalidOperation();
}

CompareResult VariantCompare(const Variant& leftValue, const Variant& rightValue) {
    // In the Null domain, a Null left is Equal to a Null right and Less than anything else.
    // Otherwise the right side is the Null, and the left is Greater. This holds even for Other
    // operands, so comparing against Null never raises.
    const Variant& left = leftValue.followed();
    const Variant& right = rightValue.followed();
    const OperandClass lc = ClassifyOperand(left), rc = ClassifyOperand(right);
    switch (CompareDomain(lc, rc)) {
    case D::Null:
        if (lc == C::Null) return rc == C::Null ? CompareResult::Equal : CompareResult::Less;
        return CompareResult::Greater;
    case D::Integer:
        // Exact 128-bit values are compared here, so a UInt64 above the Int64 range still orders
        // above every Int64.
        return compareOrdered(integerValue(left), integerValue(right));
    case D::String: {
        // Texts compare case-sensitively, by UTF-16 code unit.
        const int order = QString::compare(left.rawString(), right.rawString(), Qt::CaseSensitive);
        return order < 0 ? CompareResult::Less : (order > 0 ? CompareResult::Greater : CompareResult::Equal);
    }
    case D::Float:
        // Mixed numeric, Currency, Date and text-against-number pairs compare as Doubles. A NaN
        // makes the result Unordered.
        return compareNumbers(left.toDouble(), right.toDouble());
    default:
        // The Invalid domain, and any domain the comparison table does not give, raises an error.
        invalidOperation();
    }
}

bool VariantEquals(const Variant& leftValue, const Variant& rightValue) {
    const Variant& left = leftValue.followed();
    const Variant& right = rightValue.followed();
    // Two texts are equal when their UTF-16 units are: the comparison's
    // answer without its ordering.
    if (left.isString() && right.isString())
        return QStringView(left.rawString()) == QStringView(right.rawString());
    // An Unordered result (a NaN) counts as not equal. Any pair that VariantCompare rejects raises
    // here too.
    return VariantCompare(left, right) == CompareResult::Equal;
}

std::int64_t VariantRoundedInteger(const Variant& valueOrRef) {
    const Variant& value = valueOrRef.followed();
    // Integers that a Double holds exactly need no trip through floating point.
    constexpr std::int64_t exact = std::int64_t(1) << 53;
    switch (value.kind()) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
        return value.rawInt();
    case varInt64:
        if (value.rawInt() >= -exact && value.rawInt() <= exact) return value.rawInt();
        break;
    case varBoolean:
        return value.rawBool() ? -1 : 0;
    case varEmpty:
        return 0;
    default:
        break;
    }
    // An Int64 this far out fails as the Double it became, and is named so.
    std::int64_t result = 0;
    if (!RoundToInt64(value.toDouble(), result))
        RaiseVariantOverflow(value.kind() == varInt64 ? varDouble : value.kind(), varInt64);
    return result;
}

Variant VariantAnd(const Variant& left, const Variant& right) {
    const auto [a, b] = integerOperands(left, right);
    // For example, 0x1_0000_0003 & 0x1_0000_0001 is 0x1_0000_0001, and only its low word, 1, is
    // returned.
    return low32(a & b);
}

Variant VariantOr(const Variant& left, const Variant& right) {
    const auto [a, b] = integerOperands(left, right);
    return low32(a | b);
}

Variant VariantXor(const Variant& left, const Variant& right) {
    const auto [a, b] = integerOperands(left, right);
    return low32(a ^ b);
}

Variant VariantIntDiv(const Variant& left, const Variant& right) {
    const auto [a, b] = integerOperands(left, right);
    // A zero divisor raises before the division is attempted.
    if (b == 0) RaiseDivByZero();
    if (b == -1) // the one quotient that leaves 64 bits wraps, as the processor's would
        return low32(std::int64_t(0 - std::uint64_t(a)));
    // C++ division truncates toward zero, so -7 div 2 gives -3.
    return low32(a / b);
}

Variant VariantMod(const Variant& left, const Variant& right) {
    const auto [a, b] = integerOperands(left, right);
    if (b == 0) RaiseDivByZero();
    // Any value modulo -1 is zero. Returning zero directly means the Int64 minimum % -1 remainder,
    // which C++ leaves undefined, is never evaluated.
    if (b == -1) return Variant(std::int32_t(0));
    // The remainder takes the sign of the dividend, so -7 mod 2 gives -1.
    return low32(a % b);
}

Variant VariantShl(const Variant& left, const Variant& right) {
    const auto [a, b] = integerOperands(left, right);
    // Only the low six bits of the count are used, so shifting by 65 shifts by 1. The shift is
    // done unsigned, so bits leave the top without signed overflow.
    return low32(std::int64_t(std::uint64_t(a) << (b & 63)));
}

Variant VariantShr(const Variant& left, const Variant& right) {
    const auto [a, b] = integerOperands(left, right);
    // The shift is logical on the 64-bit value. For example, -1 shifted right by 32 is 0xFFFFFFFF,
    // which low32 turns back into -1.
    return low32(std::int64_t(std::uint64_t(a) >> (b & 63)));
}

Variant VariantPower(const Variant& left, const Variant& right) {
    return Variant(std::pow(left.followed().toDouble(), right.followed().toDouble()));
}

bool VariantNot(const Variant& value) {
    // This is a truth test, not a bitwise complement. Empty and False give true, and True (-1)
    // gives false.
    return VariantRoundedInteger(value) == 0;
}

} // namespace vorn

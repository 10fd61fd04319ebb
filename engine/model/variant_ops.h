#pragma once

#include "engine/model/variant.h"
#include "platform/rtl/sys_errors.h"

#include <cstdint>

namespace vorn {

// The operators of script values: arithmetic, comparison and the bitwise and
// integer operators of the machine. Every rule is written once, in the tables
// of variant_ops.cpp, from the class of each operand:
//
//   Empty     Unassigned: 0 beside a number, '' beside a text, False beside a Boolean
//   Null      Null propagates through arithmetic; compares equal only to Null
//             and below every other value
//   Boolean   a number: True is -1, False is 0
//   Integer   kinds 2, 3, 16..21 (objects travel as kind 20)
//   Float     kinds 4, 5, 14
//   Currency  kind 6, 64-bit integer scaled by 10,000
//   Date      kind 7, days since 30 December 1899
//   String    kinds 8, 256, 258; beside a number it is read as a floating-point
//             number by the strict parse (TryStrToFloat; an error when it is none)
//   Other     arrays, automation and interface values, error codes: invalid
//
// Integer arithmetic is exact: a result that leaves 32 bits becomes Int64, one
// that leaves 64 bits becomes Double. Real division by zero follows IEEE
// (infinity or NaN, the processor's exceptions being masked); integer division
// by zero raises EDivByZero. Rounding to integers is to nearest, ties to even.
// Texts compare by UTF-16 code units, case-sensitively.
enum class OperandClass : std::uint8_t {
    Empty,
    Null,
    Boolean,
    Integer,
    Float,
    Currency,
    Date,
    String,
    Other
};
inline constexpr int kOperandClassCount = 9;

// Where a binary operator computes, chosen by the tables from both classes.
enum class OpDomain : std::uint8_t { Null, Integer, Float, Currency, Date, String, Invalid };

enum class BinaryOp : std::uint8_t { Add, Sub, Mul, Divide };

enum class CompareResult : std::uint8_t { Less, Equal, Greater, Unordered };

// The class of a value (references followed).
OperandClass ClassifyOperand(const Variant& value) noexcept;
// The table entry for an operator and two operand classes.
OpDomain OperatorDomain(BinaryOp op, OperandClass left, OperandClass right) noexcept;
OpDomain CompareDomain(OperandClass left, OperandClass right) noexcept;

// The texts joined (string "+" and Basic's "&"); refused with "Out of memory"
// beyond the longest text a script may build.
QString ConcatenatedText(const QString& left, const QString& right);
// `left` := `left` + `right` for a text `left`: `right` appended in place when
// no other value shares `left`'s text (a partial result of an expression),
// else the joined text in a new value. The same limit as ConcatenatedText.
void AppendText(Variant& left, const QString& right);

// +, -, *, / (real division).
Variant VariantAdd(const Variant& left, const Variant& right);
Variant VariantSub(const Variant& left, const Variant& right);
Variant VariantMul(const Variant& left, const Variant& right);
Variant VariantDivide(const Variant& left, const Variant& right);
// Unary minus.
Variant VariantNegate(const Variant& value);

// Comparison (=, <>, <, >, <=, >= are read from the result).
CompareResult VariantCompare(const Variant& left, const Variant& right);
bool VariantEquals(const Variant& left, const Variant& right);

// The machine's integer operators: both operands through the value's strict
// conversion to floating point (toDouble), rounded (ties to even). and/or/xor work on the
// low 32 bits; div/mod in 64 bits (truncating, remainder with the sign of the
// left operand); shl/shr shift 64 bits by (right and 63); every result is the
// low 32 bits as a 32-bit signed Integer.
Variant VariantAnd(const Variant& left, const Variant& right);
Variant VariantOr(const Variant& left, const Variant& right);
Variant VariantXor(const Variant& left, const Variant& right);
Variant VariantIntDiv(const Variant& left, const Variant& right);
Variant VariantMod(const Variant& left, const Variant& right);
Variant VariantShl(const Variant& left, const Variant& right);
Variant VariantShr(const Variant& left, const Variant& right);
// left to the power of right, as a Double.
Variant VariantPower(const Variant& left, const Variant& right);
// Logical not: true when the rounded number is 0.
bool VariantNot(const Variant& value);
// The rounded number (ties to even) of a value, as the integer operators read it.
std::int64_t VariantRoundedInteger(const Variant& value);

// Fast paths of the common operands, inlined by the machine before it falls
// back to the tables; each gives the result the tables give, and false where
// the tables must decide.

// The plain integers: kinds 3 (Integer) and 20 (Int64). Int64 tested first:
// integer constants, for-loop counters and the fast paths' sums are Int64s.
[[gnu::always_inline]] inline bool isPlainInteger(VarKind kind) noexcept {
    return kind == varInt64 || kind == varInteger;
}

// The one integer rule of + - *: two plain integers give their exact
// result, `r` with its kind, an Integer when both operands are Integers and
// an Int64 otherwise. False on an overflow of 64 bits, and for two Integers
// whose result leaves 32 bits: the tables decide those.
enum class IntegerOp : std::uint8_t { add, sub, mul };
[[gnu::always_inline]] inline bool checkedIntegerOp(IntegerOp op, VarKind leftKind, std::int64_t a,
                                                    VarKind rightKind, std::int64_t b, VarKind& kind,
                                                    std::int64_t& r) noexcept {
    if (op == IntegerOp::add   ? __builtin_add_overflow(a, b, &r)
        : op == IntegerOp::sub ? __builtin_sub_overflow(a, b, &r)
                               : __builtin_mul_overflow(a, b, &r))
        return false;
    if (leftKind == varInteger && rightKind == varInteger) [[unlikely]] {
        if (r != std::int32_t(r)) return false;
        kind = varInteger;
    } else {
        kind = varInt64;
    }
    return true;
}

// The same over two values, the result written to `out` (which may be one
// of them); false unless both are plain integers.
[[gnu::always_inline]] inline bool checkedIntegerOp(IntegerOp op, const Variant& a, const Variant& b,
                                                    Variant& out) noexcept {
    VarKind kind;
    std::int64_t r;
    if (!isPlainInteger(a.kind()) || !isPlainInteger(b.kind()) ||
        !checkedIntegerOp(op, a.kind(), a.rawInt(), b.kind(), b.rawInt(), kind, r))
        return false;
    if (kind == varInteger) [[unlikely]]
        out.setInteger(std::int32_t(r));
    else
        out.setInt64(r);
    return true;
}

// The one floating-point rule's operands: a Double beside a Double or a
// plain integer, both read as Doubles (the integer as toDouble reads it).
[[gnu::always_inline]] inline bool floatOperands(const Variant& a, const Variant& b, double& x,
                                                 double& y) noexcept {
    const VarKind l = a.kind(), r = b.kind();
    if (l == varDouble) {
        if (r == varDouble)
            y = b.rawDouble();
        else if (isPlainInteger(r))
            y = double(b.rawInt());
        else
            return false;
        x = a.rawDouble();
        return true;
    }
    if (r != varDouble || !isPlainInteger(l)) return false;
    x = double(a.rawInt());
    y = b.rawDouble();
    return true;
}

// Real division of two plain numbers (integers too), as Doubles.
[[gnu::always_inline]] inline bool divideNumbers(const Variant& a, const Variant& b, Variant& out) noexcept {
    double x, y;
    if (!floatOperands(a, b, x, y)) {
        if (!isPlainInteger(a.kind()) || !isPlainInteger(b.kind())) return false;
        x = double(a.rawInt());
        y = double(b.rawInt());
    }
    out.setDouble(x / y);
    return true;
}

// div and mod of two plain integers (kinds 3 and 20) that the general rules
// read without a trip through floating point: the same result as
// VariantIntDiv/VariantMod. False, with `result` untouched, where the general
// path must decide (a zero or -1 divisor, an Int64 beyond 2^53, other kinds).
inline bool PlainIntegerDivisionOperands(const Variant& a, const Variant& b, std::int64_t& x,
                                         std::int64_t& y) noexcept {
    constexpr std::int64_t exact = std::int64_t(1) << 53;
    const auto plain = [](const Variant& v) {
        return v.kind() == varInteger ||
               (v.kind() == varInt64 && v.rawInt() >= -exact && v.rawInt() <= exact);
    };
    if (!plain(a) || !plain(b)) return false;
    x = a.rawInt();
    y = b.rawInt();
    return y != 0 && y != -1;
}
inline bool IntDivPlainIntegers(const Variant& a, const Variant& b, Variant& result) noexcept {
    std::int64_t x, y;
    if (!PlainIntegerDivisionOperands(a, b, x, y)) return false;
    result = Variant(std::int32_t(std::uint32_t(std::uint64_t(x / y))));
    return true;
}
inline bool ModPlainIntegers(const Variant& a, const Variant& b, Variant& result) noexcept {
    std::int64_t x, y;
    if (!PlainIntegerDivisionOperands(a, b, x, y)) return false;
    result = Variant(std::int32_t(std::uint32_t(std::uint64_t(x % y))));
    return true;
}

} // namespace vorn

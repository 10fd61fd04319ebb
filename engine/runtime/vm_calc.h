#pragma once

// Arithmetic expressions the fast loop computes in raw registers (foCalc):
// a run of pushes of locals, globals and number constants and the operators
// + - * div mod, ended by a store into a variable, a comparison and its
// conditional jump, or a push of the result. Each operator is one step whose
// operand sources are part of its code, so that the loop runs a handler
// made for that operator and those sources; registers hold a kind and the
// payload bits and never a box, and only the tail writes a Variant. Anything
// but plain numbers, an overflow or a zero divisor leaves the whole run to
// its instructions one by one, which decide as the general operators do.

#include "engine/runtime/vm_fast.h"
#include "engine/runtime/vm_internal.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace vorn::vm_detail {

// A number outside a Variant: varInteger (bits sign-extended), varInt64 or
// varDouble (bits of the double).
struct CalcValue {
    std::int64_t bits = 0;
    VarKind kind = varEmpty;
};

// Where an operand comes from. Registers (the results of earlier steps of
// the same run) and constants live in one array, the registers first. A
// constant's kind is part of its source; an integer constant of div or mod
// as its divisor is neither 0 nor -1, and either operand within 2^53 (the
// linker leaves other constants to a register source, checked when run).
enum CalcSource : std::uint8_t { csSlot, csLocal, csGlobal, csInt, csReal, csSourceCount };
constexpr std::size_t kCalcRegisters = 32;

enum CalcOp : std::uint8_t {
    cAdd,
    cSub,
    cMul,
    cDiv,
    cMod,
    cOperatorCount,
    // Tails: where the result goes; left is a register but for cJump.
    cStore = cOperatorCount, // local `target` := left
    cStoreRef,               // the variable local `target` refers to := left
    cStoreGlobal,            // global `target` := left
    cPush,                   // left pushed
    cJump                    // comparison `compare` of left and right, then the conditional jump
};

// The handler of an operator for its two operand sources; the tails' follow.
constexpr std::uint8_t calcCode(std::uint8_t op, std::uint8_t left, std::uint8_t right) {
    return std::uint8_t((op * csSourceCount + left) * csSourceCount + right);
}
constexpr std::uint8_t calcTailCode(std::uint8_t op) {
    return std::uint8_t(int(cOperatorCount) * int(csSourceCount) * int(csSourceCount) + op - int(cOperatorCount));
}

// One step of a run; step k of a run writes register k. FastCode of a foCalc
// entry: d its first step, op2 its operator count (the tail follows them), b
// the stack depth its instructions reach, c the jump target of a comparison
// tail, span the instructions covered.
struct CalcStep {
    std::uint8_t code = 0; // operators: calcCode(op, leftSource, rightSource)
    std::uint8_t op = cAdd;
    std::uint8_t leftSource = csSlot, rightSource = csSlot;
    std::uint8_t compare = 0; // cJump: the comparison's TInstruction
    bool whenTrue = false;    // cJump: jump when the comparison holds
    std::int32_t left = 0, right = 0;
    std::int32_t target = 0; // stores: the variable's slot
};

// Finds the runs in the decoded array and turns their first entries into
// foCalc (vm_calc_link.cpp). `cells` holds the registers when called; the
// runs' constants are appended, and the entries made foCalc to `heads`.
void findCalculations(const std::vector<TSimplifiedCode*>& list, std::vector<FastCode>& fast,
                      std::vector<CalcStep>& steps, std::vector<CalcValue>& cells, std::vector<int>& heads);

// What running a foCalc entry gave: go on after it (having pushed its
// result), take its jump, or leave its instructions to run one by one
// (nothing was written then).
enum class CalcOutcome : std::uint8_t { Next, Pushed, Jump, Undecided };

// Runs the foCalc entry `f` (vm_calc.cpp): its steps from `steps`, its
// registers and constants in `cells`; a push tail writes `*top`, which has
// room for the run's depth. Out of the fast loop's function (and given the
// top by value), so that the loop's handlers keep their registers.
CalcOutcome runCalculation(const FastCode& f, const CalcStep* steps, CalcValue* cells, Variant* bp, Variant* stack,
                           Variant* top);

// The local slots a foCalc entry reads or writes, each given to `reach`.
template <class Reach> void calcLocals(const FastCode& f, const std::vector<CalcStep>& steps, Reach reach) {
    for (int s = f.d; s <= f.d + f.op2; ++s) {
        const CalcStep& step = steps[std::size_t(s)];
        if (step.leftSource == csLocal) reach(step.left);
        if (step.rightSource == csLocal) reach(step.right);
        if (step.op == cStore || step.op == cStoreRef) reach(step.target);
    }
}

// An operand: its kind and payload bits.
template <std::uint8_t Source>
[[gnu::always_inline]] inline void calcOperand(std::int32_t index, const CalcValue* cells, const Variant* bp,
                                               const Variant* stack, VarKind& kind, std::int64_t& bits) {
    if constexpr (Source == csSlot) {
        kind = cells[index].kind;
        bits = cells[index].bits;
    } else if constexpr (Source == csInt || Source == csReal) {
        kind = Source == csInt ? varInt64 : varDouble;
        bits = cells[index].bits;
    } else {
        const Variant& v = (Source == csLocal ? bp : stack)[index].followed();
        kind = v.kind();
        bits = v.rawInt(); // a Double's bits for a Double
    }
}

// The same for a source known only at run time (tails).
inline void calcOperand(std::uint8_t source, std::int32_t index, const CalcValue* cells, const Variant* bp,
                        const Variant* stack, VarKind& kind, std::int64_t& bits) {
    switch (source) {
    case csSlot:
        calcOperand<csSlot>(index, cells, bp, stack, kind, bits);
        break;
    case csLocal:
        calcOperand<csLocal>(index, cells, bp, stack, kind, bits);
        break;
    case csInt:
        calcOperand<csInt>(index, cells, bp, stack, kind, bits);
        break;
    case csReal:
        calcOperand<csReal>(index, cells, bp, stack, kind, bits);
        break;
    default:
        calcOperand<csGlobal>(index, cells, bp, stack, kind, bits);
        break;
    }
}

// A plain number as the operators read it beside a Double: false for a kind
// that is neither a Double nor a plain integer.
[[gnu::always_inline]] inline bool calcDouble(VarKind kind, std::int64_t bits, double& value) {
    if (kind == varDouble)
        value = std::bit_cast<double>(bits);
    else if (isPlainInteger(kind))
        value = double(bits);
    else
        return false;
    return true;
}

// + - * where not both are plain integers: a Double beside a Double or a
// plain integer gives a Double, as the single handlers compute it.
template <std::uint8_t Op>
[[gnu::always_inline]] inline bool calcDoubles(VarKind lk, std::int64_t a, VarKind rk, std::int64_t b, CalcValue& out) {
    double x, y;
    if ((lk != varDouble && rk != varDouble) || !calcDouble(lk, a, x) || !calcDouble(rk, b, y)) return false;
    out.bits = std::bit_cast<std::int64_t>(Op == cAdd ? x + y : Op == cSub ? x - y : x * y);
    out.kind = varDouble;
    return true;
}

// An operator over two numbers with the single handlers' results: integers
// exact (an Integer beside an Integer stays one, else Int64), div and mod an
// Integer cut to 32 bits; false for an overflow, a zero or -1 divisor,
// anything but plain numbers.
template <std::uint8_t Op, std::uint8_t Left, std::uint8_t Right>
[[gnu::always_inline]] inline bool calcOperate(VarKind lk, std::int64_t a, VarKind rk, std::int64_t b,
                                               CalcValue& out) {
    if constexpr (Op == cDiv || Op == cMod) {
        constexpr std::int64_t exact = std::int64_t(1) << 53;
        if constexpr (Left == csReal || Right == csReal) return false;
        if constexpr (Left != csInt)
            if (lk != varInteger && (lk != varInt64 || a < -exact || a > exact)) return false;
        if constexpr (Right != csInt)
            if ((rk != varInteger && (rk != varInt64 || b < -exact || b > exact)) || b == 0 || b == -1)
                return false;
        out.bits = std::int32_t(std::uint32_t(std::uint64_t(Op == cDiv ? a / b : a % b)));
        out.kind = varInteger;
        return true;
    } else {
        if (!isPlainInteger(lk) || !isPlainInteger(rk)) return calcDoubles<Op>(lk, a, rk, b, out);
        std::int64_t r;
        if (Op == cAdd   ? __builtin_add_overflow(a, b, &r)
            : Op == cSub ? __builtin_sub_overflow(a, b, &r)
                         : __builtin_mul_overflow(a, b, &r))
            return false;
        if (lk == varInteger && rk == varInteger) {
            if (r != std::int32_t(r)) return false;
            out.kind = varInteger;
        } else {
            out.kind = varInt64;
        }
        out.bits = r;
        return true;
    }
}

// One operator step, its sources fixed.
template <std::uint8_t Op, std::uint8_t Left, std::uint8_t Right>
[[gnu::always_inline]] inline bool calcStep(const CalcStep& step, CalcValue* cells, const Variant* bp,
                                            const Variant* stack, CalcValue& out) {
    VarKind lk, rk;
    std::int64_t a, b;
    calcOperand<Left>(step.left, cells, bp, stack, lk, a);
    calcOperand<Right>(step.right, cells, bp, stack, rk, b);
    return calcOperate<Op, Left, Right>(lk, a, rk, b, out);
}

// A register written into a Variant (a box it held released).
[[gnu::always_inline]] inline void calcStore(Variant& v, VarKind kind, std::int64_t bits) {
    if (kind == varDouble)
        v.setDouble(std::bit_cast<double>(bits));
    else if (kind == varInteger)
        v.setInteger(std::int32_t(bits));
    else
        v.setInt64(bits);
}

// Every operator step's code, for the loop's cases: X(op, left, right).
#define VORN_CALC_RIGHT(X, op, left)                                                                         \
    X(op, left, csSlot) X(op, left, csLocal) X(op, left, csGlobal) X(op, left, csInt) X(op, left, csReal)
#define VORN_CALC_SOURCES(X, op)                                                                             \
    VORN_CALC_RIGHT(X, op, csSlot)                                                                           \
    VORN_CALC_RIGHT(X, op, csLocal)                                                                          \
    VORN_CALC_RIGHT(X, op, csGlobal)                                                                         \
    VORN_CALC_RIGHT(X, op, csInt)                                                                            \
    VORN_CALC_RIGHT(X, op, csReal)
#define VORN_CALC_STEPS(X)                                                                                   \
    VORN_CALC_SOURCES(X, cAdd)                                                                               \
    VORN_CALC_SOURCES(X, cSub)                                                                               \
    VORN_CALC_SOURCES(X, cMul)                                                                               \
    VORN_CALC_SOURCES(X, cDiv)                                                                               \
    VORN_CALC_SOURCES(X, cMod)

} // namespace vorn::vm_detail

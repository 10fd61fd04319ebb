#pragma once

// Expressions the fast loop computes in raw registers (foCalc): a run of
// pushes of locals, globals and constants, the operators + - * / div mod,
// comparisons, and, or, xor, not, element reads, and the test of the left
// operand of and/or in a condition, ended by a store into a variable or an
// element, a conditional jump, or a push of the result. Each operator is one
// step whose operand sources are part of its code, so that the loop runs a
// handler made for that operator and those sources; registers hold a kind
// and the payload bits and never a box, and only the tail writes a Variant.
// Anything but plain numbers and Booleans, an overflow or a zero divisor
// leaves the whole run to its instructions one by one, which decide as the
// general operators do.

#include "engine/runtime/vm_fast.h"
#include "engine/runtime/vm_internal.h"

#include <bit>
#include <cstdint>
#include <iterator>
#include <span>
#include <type_traits>
#include <vector>

namespace vorn::vm_detail {

// The linker's mark of a block edge on the instruction of an entry.
inline bool isEdge(const FastCode& entry) {
    return isEdge(entry.src);
}

// The part an entry may play in a run, as bits: a push of an operand (of a
// Boolean constant too), an operator over the two top values, one over the
// top value (RunUnary: an element read, not), a test of and/or (RunBranch);
// RunEdge marks an entry no run starts at or goes on over (a block edge, and
// the end of the array: the entry without an instruction).
enum RunRole : std::uint8_t { RunPush = 1, RunOperator = 2, RunEdge = 4, RunUnary = 8, RunBranch = 16 };
inline std::uint8_t entryRole(const FastCode& entry) {
    if (!entry.src) return RunEdge;
    const std::uint8_t edge = isEdge(entry) ? RunEdge : 0;
    switch (entry.single) {
    case foPushValue:
        if (!entry.k.v || entry.k.v->kind() != varBoolean) return edge;
        [[fallthrough]];
    case foPushVar:
    case foPushGlobal:
    case foPushInt:
    case foPushDouble:
        return RunPush | edge;
    case foAdd:
    case foSub:
    case foMul:
    case foSlash:
    case foCompare:
    case foAnd:
    case foOr:
    case foXor:
    case foDiv:
    case foMod:
        return RunOperator | edge;
    case foPushIdx:
    case foNot:
        return RunUnary | edge;
    case foTestIf:
        return RunBranch | edge;
    default:
        return edge;
    }
}

// The roles (entryRole) of the entries of one routine and of the entry
// after it, read by entry index: gathered when the routine gets its
// superinstructions, whose passes read no other.
class RunRoles {
public:
    RunRoles(const std::vector<std::uint8_t>& roles, int first)
        : m_roles(roles.data()), m_first(first), m_size(int(roles.size())) {}
    std::uint8_t operator[](int i) const {
#ifndef NDEBUG
        if (i < m_first || i - m_first >= m_size)
            throw EInvalidInstruction(QStringLiteral("Role of entry %1 read outside its routine").arg(i));
#endif
        return m_roles[i - m_first];
    }

private:
    const std::uint8_t* m_roles;
    int m_first, m_size;
};

// A number or a Boolean outside a Variant: varInteger (bits sign-extended),
// varInt64, varDouble (bits of the double) or varBoolean (bits 0 or 1).
struct CalcValue {
    std::int64_t bits = 0;
    std::uint32_t kind = varEmpty; // a VarKind, in a word: stored with one instruction
};
static_assert(sizeof(CalcValue) == sizeof(Variant), "registers and slots are reached by one offset");

// Where an operand comes from. Registers (the results of earlier steps of
// the same run) and constants live in one array, the registers first. A
// constant's kind is part of its source; an integer constant of div or mod
// as its divisor is neither 0 nor -1, and either operand within 2^53 (the
// linker leaves other constants to a register source, checked when run). A
// register that div or mod wrote holds an Integer: its kind is its source's.
// The result of the step just before (csPrevious; csPreviousInteger where
// that step is a div or mod) is read from the CPU register the loop keeps it
// in: a statement's chain of operators and its tail then do not wait for
// each result to go through memory and back.
enum CalcSource : std::uint8_t {
    csSlot,
    csLocal,
    csGlobal,
    csInt,
    csReal,
    csInteger,
    csPrevious,
    csPreviousInteger,
    csSourceCount
};
constexpr std::size_t kCalcRegisters = 32;

enum CalcOp : std::uint8_t {
    cAdd,
    cSub,
    cMul,
    cDiv,
    cMod,
    cSlash,
    cCompare, // the comparison of left and right `compare` stands for: a Boolean
    // The same as the test of and/or's left operand: where the comparison
    // holds as whenTrue says, the run leaves for jumpNext; else its Boolean
    // is passed on.
    cTest,
    cJump,    // tail: the same, then the conditional jump (jumpNext, else next)
    cElement, // element [right] of the array variable at left (csLocal, csGlobal)
    cOperatorCount,
    // Steps whose operand sources are read when run:
    cAnd = cOperatorCount, // and, or, xor as the integer operators give them: an Integer
    cOr,
    cXor,
    cNot,    // not of a Boolean
    cMove,   // left as it is (a variable copied)
    cBranch, // left's condition equal to whenTrue: the run leaves for jumpNext; else left passed on
    cCopy,   // local `target` := local left, a plain number or a Boolean; a step of its own
    cSet,    // local `target` := the constant at left; a step of its own
    // Tails: where the result goes; left is a register.
    cStore,        // local `target` := left
    cStoreRef,     // the variable local `target` refers to := left
    cStoreGlobal,  // global `target` := left
    cStoreElement, // element [right] of the array variable `target` (targetSource) := left
    cPush,         // left pushed
    cJumpIf,       // left's condition, then the conditional jump
    cForUp,        // a for loop's step and test, counting up (a run of its own)
    cForDown,      // the same counting down
    cForUpGlobal,  // the same two over a global counter
    cForDownGlobal,
    cExit,        // back to the fast loop at the entry `next`
    cStoreReturn, // cStore, then the ReturnLocal of that local at the entry `next`
    cStoreBack,   // cStore, then a jump back to the entry `next`, counted as cBack counts it
    cBack         // a jump back to the entry `next`, counted as the fast loop counts them
};

// The handler of an operator for its two operand sources; the other steps'
// follow.
constexpr std::uint16_t calcCode(std::uint8_t op, std::uint8_t left, std::uint8_t right) {
    return std::uint16_t((op * csSourceCount + left) * csSourceCount + right);
}
constexpr std::uint16_t calcTailCode(std::uint8_t op) {
    return std::uint16_t(int(cOperatorCount) * int(csSourceCount) * int(csSourceCount) + op -
                         int(cOperatorCount));
}

// One step of a run; step k of a run writes register k. A tail that stores
// or pushes its one result has it from the last operator (its left source is
// csPrevious or csPreviousInteger). FastCode of a foCalc entry: d its first
// step, op2 its step count before the tail, b the stack room its
// instructions need (see chainCalculations), c the jump target of a
// conditional jump tail, span the instructions covered. Operands and store targets
// are byte offsets (the slot or register times 16) from their base: the
// locals' base, the stack, or the registers and constants.
struct CalcStep {
    // The address of the handler for `code` where the compiler has computed
    // goto (set last, by chainCalculations): a step goes to the next in one
    // jump, without looking its code up.
    void* handler = nullptr;
    std::uint16_t code = 0; // set with handler; operators: calcCode(op, leftSource, rightSource)
    std::uint8_t op = cAdd;
    std::uint8_t leftSource = csSlot, rightSource = csSlot;
    std::uint8_t compare = 0;            // cCompare, cTest, cJump: the orders it holds for (compareOrders)
    bool whenTrue = false;               // cTest, cJump, cJumpIf, cBranch: jump when the condition holds
    std::uint8_t targetSource = csLocal; // cStoreElement: csLocal or csGlobal
    std::int32_t left = 0, right = 0;    // a for step: the counter's and the stop value's slots
    std::int32_t target = 0;             // stores: the variable's offset
    // The entry whose single step goes on where this step does not decide:
    // the run's first (a for step: its foForStep entry).
    std::int32_t head = 0;
    // Operators: the bits of a constant right operand (csInt, csReal); a for
    // step: the counter's step.
    std::int64_t constant = 0;
    // Tails: the entry to go on at (cJump: when it does not jump; a for step:
    // the loop's body), and the byte offset of the step to go on with: the
    // first of that entry when it is a run or a for step, so that a loop of
    // arithmetic statements goes from one to the next without a dispatch of
    // the fast loop, else a cExit step back to the fast loop.
    std::int32_t next = 0, chain = 0;
    // cTest, cJump, cJumpIf, cBranch: the same where it jumps; a for step: the loop's exit.
    std::int32_t jumpNext = 0, jumpChain = 0;
};

// A slot or register as an offset, and back.
constexpr std::int32_t calcOffset(std::int32_t slot) {
    return std::int32_t(std::int64_t(slot) * 16);
}
constexpr std::int32_t calcSlotOf(std::int32_t offset) {
    return offset / 16;
}
template <class T> [[gnu::always_inline]] inline T* calcAt(T* base, std::int32_t offset) {
    return reinterpret_cast<T*>(
        reinterpret_cast<std::conditional_t<std::is_const_v<T>, const char, char>*>(base) + offset);
}

// A run found: the entry of its first instruction, its first step, its
// steps before the tail, the instructions it covers, the stack depth they
// reach and the jump target of a conditional jump tail. `entered`: its entry
// became foCalc; else the entry keeps a superinstruction covering as much,
// and the run is reached only by the chains of other runs.
struct CalcRun {
    int entry, first, steps, span;
    std::int32_t depth, target;
    bool entered;
};

// Finds the runs in the decoded array (vm_calc_link.cpp), trying the starts
// `starts` (the pushes of operands, in list order), and turns the first
// entries of those that cover more instructions than the entry holds into
// foCalc. `roles` holds the entries' roles; `cells` holds the registers when
// called; the runs' constants are appended, and the runs to `runs`.
void findCalculations(FastArray& fast, const RunRoles& roles, std::span<const int> starts,
                      std::vector<CalcStep>& steps, std::vector<CalcValue>& cells,
                      std::vector<CalcRun>& runs);

// Links the tails of the runs `runs` (whose steps start at `firstStep`) to
// the runs and for steps (the foForStep entries `forSteps`) they go on at,
// as CalcStep::chain tells: all of them of the routine whose entries run
// from `begin` (its Prepare) to before `end`, which no chain leaves. A local
// copied or set to a constant where a chain goes on (CopyVar, StoreVarInt)
// becomes steps of its own, its constant added to `cells`; a plain jump
// there is taken along, a jump back by a cBack step that counts it. Every
// run of the routine then checks the stack room the deepest run or for step
// of it needs, so that a run entered with that room may go on to any other
// without checking again.
void chainCalculations(FastArray& fast, int begin, int end, std::vector<CalcStep>& steps,
                       std::vector<CalcValue>& cells, std::size_t firstStep, const std::vector<CalcRun>& runs,
                       const std::vector<int>& forSteps);

// Where the fast loop goes on after foCalc entries: at `pc` as it stands
// (Go), after pushing one value (Pushed: the run's result is in the top
// slot), with the return of the routine after pushing one value (Returned:
// the ReturnLocal at `pc` pushed the result the run stored in its local), or
// with the single step of `pc` (Single: its run did not decide and wrote
// nothing).
enum class CalcOutcome : std::uint8_t { Go, Pushed, Returned, Single };
struct CalcResume {
    FastCode* pc;
    CalcOutcome how;
};

// What the runs of one machine share: its decoded array, the runs' steps,
// their registers and constants, and its stack.
struct CalcMachine {
    FastCode* code0;
    const CalcStep* steps;
    CalcValue* cells;
    Variant* stack;
    Variant* stackEnd;
    // The machine's count of jumps back before its trap word is read: a loop
    // of runs counts its jumps back and goes back to the fast loop when it
    // runs out, as the fast loop's own jumps do.
    int* jumpTicks;
};

// Runs the foCalc entry `pc` (vm_calc.cpp) and the foCalc and foForStep
// entries that follow it, so that a loop of arithmetic statements stays here;
// `top` is the stack's top. Out of the fast loop's function (and given the
// top by value), so that the loop's handlers keep their registers; the rest
// in one block, so that a call costs the loop a few moves.
CalcResume runCalculation(const CalcMachine& machine, FastCode* pc, Variant* bp, Variant* top);

// The handlers' addresses by step code, for CalcStep::handler; null where
// the compiler has no computed goto.
void* const* calcHandlers();

// The step and test of a for loop: the counter's slot `counter` (a local's
// or a global's) stepped by `increment` and compared (Compare: inOperLE or
// inOperGE) with the stop value's slot `stopSlot`; false where its single
// steps decide. The counter's slot is overwritten as StoreVar overwrites it.
template <std::uint8_t Compare>
[[gnu::always_inline]] inline bool forLoopNext(Variant& counter, const Variant& stopSlot,
                                               std::int64_t increment, bool& goesOn) {
    const Variant& current = counter.followed();
    const Variant& stop = stopSlot.followed();
    std::int64_t next;
    if (!isPlainInteger(current.kind()) || !isPlainInteger(stop.kind()) ||
        !addConstant(current.rawInt(), increment, next))
        return false;
    const std::int64_t limit = stop.rawInt();
    // The constant step is an Int64, so the sum is one.
    counter.setInt64(next);
    goesOn = Compare == inOperLE ? next <= limit : next >= limit;
    return true;
}

// The same for a foForStep entry: the entry it goes on at, or null where its
// single steps decide.
[[gnu::always_inline]] inline FastCode* forLoopStep(const FastCode* pc, FastCode* code0, Variant* stack,
                                                    Variant* bp, std::ptrdiff_t room) {
    bool goesOn;
    Variant& counter = ((pc->flags & fGlobal) ? stack : bp)[pc->a];
    if (room < 2 || !(pc->op2 == inOperLE ? forLoopNext<inOperLE>(counter, bp[pc->b], pc->k.i, goesOn)
                                          : forLoopNext<inOperGE>(counter, bp[pc->b], pc->k.i, goesOn)))
        return nullptr;
    return code0 + (goesOn ? pc->d : pc->c);
}

// The local slots a foCalc entry reads or writes, each given to `reach`.
template <class Reach> void calcLocals(const FastCode& f, const std::vector<CalcStep>& steps, Reach reach) {
    for (int s = f.d; s <= f.d + f.op2; ++s) {
        const CalcStep& step = steps[std::size_t(s)];
        if (step.leftSource == csLocal) reach(calcSlotOf(step.left));
        if (step.rightSource == csLocal) reach(calcSlotOf(step.right));
        if (step.op == cStore || step.op == cStoreBack || step.op == cStoreRef || step.op == cCopy ||
            step.op == cSet || (step.op == cStoreElement && step.targetSource == csLocal))
            reach(calcSlotOf(step.target));
    }
}

// An operand at the offset `index`: its kind and payload bits (`previous`
// for csPrevious and csPreviousInteger). A variable is read as it is: a
// reference (a var parameter's slot) gives its own kind, which no operator
// takes, and the step then reads it through the reference (calcFollowed),
// off the way of every other variable.
template <std::uint8_t Source>
[[gnu::always_inline]] inline void calcOperand(std::int32_t index, const CalcValue* cells, const Variant* bp,
                                               const Variant* stack, const CalcValue& previous, VarKind& kind,
                                               std::int64_t& bits) {
    if constexpr (Source == csPrevious || Source == csPreviousInteger) {
        kind = Source == csPrevious ? VarKind(previous.kind) : varInteger;
        bits = previous.bits;
    } else if constexpr (Source == csSlot) {
        kind = VarKind(calcAt(cells, index)->kind);
        bits = calcAt(cells, index)->bits;
    } else if constexpr (Source == csInt || Source == csReal || Source == csInteger) {
        kind = Source == csInt ? varInt64 : Source == csReal ? varDouble : varInteger;
        bits = calcAt(cells, index)->bits;
    } else {
        const Variant& v = *calcAt(Source == csLocal ? bp : stack, index);
        kind = v.kind();
        bits = v.rawInt(); // a Double's bits for a Double
    }
}

// The same for a source known only at run time (tails), a variable read
// through a reference; `previous` the result of the step just before.
inline void calcOperand(std::uint8_t source, std::int32_t index, const CalcValue* cells, const Variant* bp,
                        const Variant* stack, const CalcValue& previous, VarKind& kind, std::int64_t& bits) {
    if (source == csPrevious || source == csPreviousInteger) {
        kind = source == csPrevious ? VarKind(previous.kind) : varInteger;
        bits = previous.bits;
    } else if (source == csLocal || source == csGlobal) {
        const Variant& v = calcAt(source == csLocal ? bp : stack, index)->followed();
        kind = v.kind();
        bits = v.rawInt();
    } else {
        const CalcValue& cell = *calcAt(cells, index);
        kind = source == csInt       ? varInt64
               : source == csReal    ? varDouble
               : source == csInteger ? varInteger
                                     : VarKind(cell.kind);
        bits = cell.bits;
    }
}

// The kinds a register holds: plain numbers and Booleans.
[[gnu::always_inline]] inline bool isCalcKind(VarKind kind) {
    return isPlainInteger(kind) || kind == varDouble || kind == varBoolean;
}

// A value a register takes: a plain number or a Boolean; false for any
// other kind.
[[gnu::always_inline]] inline bool calcValue(const Variant& v, CalcValue& out) {
    const VarKind kind = v.kind();
    if (!isCalcKind(kind)) return false;
    // A Double's bits for a Double.
    out.bits = kind == varBoolean ? std::int64_t(v.rawBool()) : v.rawInt();
    out.kind = kind;
    return true;
}

// An operator over two numbers with the single handlers' results, by the
// one integer rule and the one floating-point rule: integers exact (an
// Integer beside an Integer stays one, else Int64), div and mod an Integer
// cut to 32 bits, a Double beside a Double or a plain integer a Double;
// false for an overflow, a zero or -1 divisor, anything but plain numbers.
template <std::uint8_t Op, std::uint8_t Left, std::uint8_t Right>
[[gnu::always_inline]] inline bool calcOperate(VarKind lk, std::int64_t a, VarKind rk, std::int64_t b,
                                               CalcValue& out) {
    if constexpr (Op == cSlash) {
        double quotient;
        if (!divideNumbers(lk, a, rk, b, quotient)) return false;
        out.bits = std::bit_cast<std::int64_t>(quotient);
        out.kind = varDouble;
        return true;
    } else if constexpr (Op == cDiv || Op == cMod) {
        if constexpr (Left == csReal || Right == csReal) return false;
        std::int32_t r;
        // An integer constant of the run was checked by the linker.
        if (!checkedDivision(Op == cMod, lk, a, rk, b, r,
                             Left == csInt || Left == csInteger || Left == csPreviousInteger, Right == csInt))
            return false;
        out.bits = r;
        out.kind = varInteger;
        return true;
    } else {
        // Two Doubles tested first: as cheap a step as two integers.
        if ((lk == varDouble && rk == varDouble) || !isPlainInteger(lk) || !isPlainInteger(rk)) {
            double x, y;
            if (!floatOperands(lk, a, rk, b, x, y)) return false;
            out.bits = std::bit_cast<std::int64_t>(Op == cAdd ? x + y : Op == cSub ? x - y : x * y);
            out.kind = varDouble;
            return true;
        }
        constexpr IntegerOp which = Op == cAdd   ? IntegerOp::add
                                    : Op == cSub ? IntegerOp::sub
                                                 : IntegerOp::mul;
        VarKind kind;
        std::int64_t r;
        if (!checkedIntegerOp(which, lk, a, rk, b, kind, r)) return false;
        out.kind = kind;
        out.bits = r;
        return true;
    }
}

// Element `index` of the array variable at `offset` from `base` into a
// register: an index in 32 bits, an element in range holding a plain number
// or a Boolean; false for anything else.
[[gnu::always_inline]] inline bool calcElement(const Variant* base, std::int32_t offset, VarKind indexKind,
                                               std::int64_t index, CalcValue& out) {
    if (indexKind != varInteger && (indexKind != varInt64 || index != std::int32_t(index))) return false;
    const Variant* element = calcAt(base, offset)->followed().vectorElement(std::int32_t(index));
    return element && calcValue(*element, out);
}

// The orders of two numbers for which a comparison (inOperNE .. inOperLess)
// holds, as bits: 1 less, 2 equal, 4 greater, 8 unordered (a NaN beside):
// what a step keeps of its comparison.
constexpr std::uint8_t compareOrders(std::uint8_t op) {
    constexpr std::uint8_t orders[] = {1 | 4 | 8, 2 | 4, 1 | 2, 2, 4, 1};
    const unsigned k = unsigned(op) - inOperNE;
    return k < std::size(orders) ? orders[k] : 1;
}

// The order of two numbers of one type, as one of those bits, found without
// a branch: a comparison holds where its orders have it.
template <class V> [[gnu::always_inline]] inline unsigned orderOf(V a, V b) {
    const unsigned order = unsigned(a < b) | unsigned(a == b) << 1 | unsigned(a > b) << 2;
    if constexpr (std::is_floating_point_v<V>) return order ? order : 8;
    return order;
}

// A comparison of two plain numbers (integers, or Doubles beside integers)
// as comparePlainNumbers makes it, given by the orders it holds for.
[[gnu::always_inline]] inline bool compareNumbers(unsigned orders, VarKind l, std::int64_t a, VarKind r,
                                                  std::int64_t b, bool& result) {
    double x, y;
    if (isPlainInteger(l) && isPlainInteger(r))
        result = (orders & orderOf(a, b)) != 0;
    else if (floatOperands(l, a, r, b, x, y))
        result = (orders & orderOf(x, y)) != 0;
    else
        return false;
    return true;
}

// An operator over its operands (cElement: the index alone), its result
// into `out`; false where its single steps decide.
template <std::uint8_t Op, std::uint8_t Left, std::uint8_t Right>
[[gnu::always_inline]] inline bool calcApply(const CalcStep& step, const Variant* bp, const Variant* stack,
                                             VarKind lk, std::int64_t a, VarKind rk, std::int64_t b,
                                             CalcValue& out) {
    if constexpr (Op == cElement) {
        return calcElement(Left == csGlobal ? stack : bp, step.left, rk, b, out);
    } else if constexpr (Op == cCompare || Op == cTest || Op == cJump) {
        bool holds;
        if (!compareNumbers(step.compare, lk, a, rk, b, holds)) return false;
        out.bits = holds;
        out.kind = varBoolean;
        return true;
    } else {
        return calcOperate<Op, Left, Right>(lk, a, rk, b, out);
    }
}

// An operator step whose variable operand holds a reference: its operands
// read through it, then as calcApply (vm_calc.cpp); its result, of kind
// varEmpty where its single steps decide. Given and giving values, so that
// the loop's registers never go through memory for it.
CalcValue calcFollowed(const CalcStep& step, const CalcValue* cells, const Variant* bp, const Variant* stack,
                       CalcValue previous);

// One operator step, its sources fixed.
template <std::uint8_t Op, std::uint8_t Left, std::uint8_t Right>
[[gnu::always_inline]] inline bool calcStep(const CalcStep& step, CalcValue* cells, const Variant* bp,
                                            const Variant* stack, const CalcValue& previous, CalcValue& out) {
    VarKind lk = varEmpty, rk;
    std::int64_t a = 0, b;
    if constexpr (Right == csInt || Right == csReal) {
        // Kept in the step itself: one read less.
        rk = Right == csInt ? varInt64 : varDouble;
        b = step.constant;
    } else {
        calcOperand<Right>(step.right, cells, bp, stack, previous, rk, b);
    }
    if constexpr (Op != cElement) calcOperand<Left>(step.left, cells, bp, stack, previous, lk, a);
    if (calcApply<Op, Left, Right>(step, bp, stack, lk, a, rk, b, out)) [[likely]]
        return true;
    if constexpr (Left == csLocal || Left == csGlobal || Right == csLocal || Right == csGlobal)
        if ((lk | rk) & varByRef) {
            out = calcFollowed(step, cells, bp, stack, previous);
            return out.kind != varEmpty;
        }
    return false;
}

// A condition as a conditional jump reads it: a Boolean, or a plain integer
// (the Integer of and, or, xor), true when not 0; false for anything else.
[[gnu::always_inline]] inline bool calcCondition(VarKind kind, std::int64_t bits, bool& holds) {
    if (kind != varBoolean && !isPlainInteger(kind)) return false;
    holds = bits != 0;
    return true;
}

// An operand of and, or, xor as the integer operators read a Boolean or a
// plain integer: True is -1, False 0, an Int64 exact within 2^53; false for
// anything else (an Int64 beyond that is rounded through a Double).
[[gnu::always_inline]] inline bool bitwiseOperand(VarKind kind, std::int64_t bits, std::int64_t& value) {
    if (kind == varBoolean)
        value = bits ? -1 : 0;
    else if (isPlainInteger(kind) && exactForDivision(kind, bits))
        value = bits;
    else
        return false;
    return true;
}

// A register written into a Variant (a box it held released): its kind and
// bits are already those the Variant holds.
[[gnu::always_inline]] inline void calcStore(Variant& v, const CalcValue& value) {
    v.setNumberBits(VarKind(value.kind), std::uint64_t(value.bits));
}

// Every operator step's code, for the loop's cases: X(op, left, right).
#define VORN_CALC_RIGHT(X, op, left)                                                                         \
    X(op, left, csSlot)                                                                                      \
    X(op, left, csLocal)                                                                                     \
    X(op, left, csGlobal)                                                                                    \
    X(op, left, csInt)                                                                                       \
    X(op, left, csReal) X(op, left, csInteger) X(op, left, csPrevious) X(op, left, csPreviousInteger)
#define VORN_CALC_SOURCES(X, op)                                                                             \
    VORN_CALC_RIGHT(X, op, csSlot)                                                                           \
    VORN_CALC_RIGHT(X, op, csLocal)                                                                          \
    VORN_CALC_RIGHT(X, op, csGlobal)                                                                         \
    VORN_CALC_RIGHT(X, op, csInt)                                                                            \
    VORN_CALC_RIGHT(X, op, csReal)                                                                           \
    VORN_CALC_RIGHT(X, op, csInteger)                                                                        \
    VORN_CALC_RIGHT(X, op, csPrevious)                                                                       \
    VORN_CALC_RIGHT(X, op, csPreviousInteger)
#define VORN_CALC_STEPS(X)                                                                                   \
    VORN_CALC_SOURCES(X, cAdd)                                                                               \
    VORN_CALC_SOURCES(X, cSub)                                                                               \
    VORN_CALC_SOURCES(X, cMul)                                                                               \
    VORN_CALC_SOURCES(X, cDiv)                                                                               \
    VORN_CALC_SOURCES(X, cMod)                                                                               \
    VORN_CALC_SOURCES(X, cSlash)                                                                             \
    VORN_CALC_SOURCES(X, cCompare)                                                                           \
    VORN_CALC_SOURCES(X, cTest)                                                                              \
    VORN_CALC_SOURCES(X, cJump)                                                                              \
    VORN_CALC_SOURCES(X, cElement)

} // namespace vorn::vm_detail

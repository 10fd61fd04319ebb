// Runs the arithmetic runs of the fast loop in raw registers (see vm_calc.h):
// threaded from step to step where the compiler has computed goto, and from
// one run to the next and through the step of a for loop as the linker
// chained them, so that a loop of arithmetic statements never goes back to
// the fast loop's dispatch.

#include "engine/runtime/vm_calc.h"

#include <utility>

namespace vorn::vm_detail {

namespace {
// The room a FastCode asks for to have runCalculation give its handlers'
// addresses (calcHandlers): more than any stack has.
constexpr std::int32_t kHandlersRequest = INT32_MAX;
} // namespace

[[gnu::flatten]] CalcResume runCalculation(const CalcMachine& machine, FastCode* pc, Variant* const bp,
                                           Variant* const top) {
    FastCode* const code0 = machine.code0;
    const CalcStep* const steps = machine.steps;
    CalcValue* const cells = machine.cells;
    Variant* const stack = machine.stack;
    const std::ptrdiff_t room = machine.stackEnd - top;
    const CalcStep* step;
    CalcValue* out;
    // The last operator's result, also in its register: what csPrevious reads.
    CalcValue previous;
    CalcValue result;
#if defined(__GNUC__)
    static void* const labels[] = {
#define CALC_LABEL(op, left, right) &&L_##op##_##left##_##right,
        VORN_CALC_STEPS(CALC_LABEL)
#undef CALC_LABEL
            && L_cAnd,
        &&L_cOr,
        &&L_cXor,
        &&L_cNot,
        &&L_cMove,
        &&L_cBranch,
        &&L_cCopy,
        &&L_cSet,
        &&L_cStore,
        &&L_cStoreRef,
        &&L_cStoreGlobal,
        &&L_cStoreElement,
        &&L_cPush,
        &&L_cJumpIf,
        &&L_cForUp,
        &&L_cForDown,
        &&L_cForUpGlobal,
        &&L_cForDownGlobal,
        &&L_cExit,
        &&L_cStoreReturn,
        &&L_cStoreBack,
        &&L_cBack};
    static_assert(std::size(labels) == calcTailCode(cBack) + 1);
#define CALC_DISPATCH() goto * step->handler
#define CALC_AT(op, left, right) L_##op##_##left##_##right:
#define CALC_TAIL(op) L_##op:
#else
#define CALC_DISPATCH() goto dispatch
#define CALC_AT(op, left, right) case calcCode(op, left, right):
#define CALC_TAIL(op) case calcTailCode(op):
#endif
    // An operator step; a comparison that tests (cTest, cJump) jumps where
    // it holds as whenTrue says.
#define CALC_CASE(op, left, right)                                                                           \
    CALC_AT(op, left, right)                                                                                 \
    if (!calcStep<op, left, right>(*step, cells, bp, stack, previous, result)) goto single;                  \
    if constexpr (op == cTest || op == cJump)                                                                \
        if ((result.bits != 0) == step->whenTrue) CALC_JUMP(step->jumpChain, step->jumpNext);                \
    if constexpr (op == cJump) CALC_JUMP(step->chain, step->next);                                           \
    CALC_WRITTEN();

    // A step whose result is `result`: written to its register, on to the next.
#define CALC_WRITTEN()                                                                                       \
    do {                                                                                                     \
        *out = result;                                                                                       \
        previous = result;                                                                                   \
        ++step;                                                                                              \
        ++out;                                                                                               \
        CALC_DISPATCH();                                                                                     \
    } while (0)
    // The operands of a step whose sources are read when run.
#define CALC_LEFT(kind, bits)                                                                                \
    calcOperand(step->leftSource, step->left, cells, bp, stack, previous, kind, bits)
#define CALC_RIGHT(kind, bits)                                                                               \
    calcOperand(step->rightSource, step->right, cells, bp, stack, previous, kind, bits)

    // Straight on with the step at the offset `first`: the first of the run
    // or for step a tail goes on at, or a cExit back to the fast loop.
#define CALC_GO(first)                                                                                       \
    do {                                                                                                     \
        step = calcAt(steps, (first));                                                                       \
        out = cells;                                                                                         \
        CALC_DISPATCH();                                                                                     \
    } while (0)

    // A tail going on at the entry `entry` with the step at `first`: a jump
    // back (a loop's) is counted, and returns to the fast loop there when
    // the count runs out, as the fast loop's own jumps back do.
    int* const jumpTicks = machine.jumpTicks;
#define CALC_JUMP(first, entry)                                                                              \
    do {                                                                                                     \
        if ((entry) <= step->head && --*jumpTicks <= 0) [[unlikely]]                                         \
            return {code0 + (entry), CalcOutcome::Go};                                                       \
        CALC_GO(first);                                                                                      \
    } while (0)

    // Nothing is written before the tail: a run that does not decide leaves
    // its instructions to the single steps. Its room is the room of every
    // run and for step it goes on to (see chainCalculations).
    if (room < pc->b) [[unlikely]] {
#if defined(__GNUC__)
        if (pc->b == kHandlersRequest)
            return {reinterpret_cast<FastCode*>(const_cast<void**>(labels)), CalcOutcome::Go};
#endif
        return {pc, CalcOutcome::Single};
    }
    step = steps + pc->d;
    out = cells;
    CALC_DISPATCH();

#if !defined(__GNUC__)
dispatch:
    switch (step->code) {
#endif
        VORN_CALC_STEPS(CALC_CASE)
#define CALC_BITWISE(op, bitOp)                                                                              \
    CALC_TAIL(op) {                                                                                          \
        VarKind leftKind, rightKind;                                                                         \
        std::int64_t leftBits, rightBits, a, b;                                                              \
        CALC_LEFT(leftKind, leftBits);                                                                       \
        CALC_RIGHT(rightKind, rightBits);                                                                    \
        if (!bitwiseOperand(leftKind, leftBits, a) || !bitwiseOperand(rightKind, rightBits, b)) goto single; \
        result = {std::int32_t(std::uint32_t(std::uint64_t(a bitOp b))), varInteger};                        \
        CALC_WRITTEN();                                                                                      \
    }
        CALC_BITWISE(cAnd, &)
        CALC_BITWISE(cOr, |)
        CALC_BITWISE(cXor, ^)
#undef CALC_BITWISE
        CALC_TAIL(cNot) {
            VarKind kind;
            std::int64_t bits;
            CALC_LEFT(kind, bits);
            if (kind != varBoolean) goto single;
            result = {bits == 0, varBoolean};
            CALC_WRITTEN();
        }
        CALC_TAIL(cMove) {
            // A variable read by the dialect's rules: a plain number or a Boolean.
            VarKind kind;
            std::int64_t bits;
            CALC_LEFT(kind, bits);
            if (!isCalcKind(kind)) goto single;
            result = {bits, kind};
            CALC_WRITTEN();
        }
        // The condition of the left operand: where it holds as whenTrue says, the jump.
#define CALC_CONDITION_JUMP()                                                                                \
    VarKind kind;                                                                                            \
    std::int64_t bits;                                                                                       \
    bool holds;                                                                                              \
    CALC_LEFT(kind, bits);                                                                                   \
    if (!calcCondition(kind, bits, holds)) goto single;                                                      \
    if (holds == step->whenTrue) CALC_JUMP(step->jumpChain, step->jumpNext)
        CALC_TAIL(cBranch) {
            // The left operand of and/or tested: the run leaves where it decides.
            CALC_CONDITION_JUMP();
            result = {bits, kind};
            CALC_WRITTEN();
        }
        CALC_TAIL(cCopy) {
            // A plain number or a Boolean copied; anything else by its single step.
            if (!calcValue(calcAt(bp, step->left)->followed(), result)) goto single;
            calcStore(*calcAt(bp, step->target), result);
            CALC_GO(step->chain);
        }
        CALC_TAIL(cSet)
        calcStore(*calcAt(bp, step->target), *calcAt(cells, step->left));
        CALC_GO(step->chain);
        CALC_TAIL(cStore)
        calcStore(*calcAt(bp, step->target), previous);
        CALC_GO(step->chain);
        CALC_TAIL(cStoreRef)
        calcStore(calcAt(bp, step->target)->followed(), previous);
        CALC_GO(step->chain);
        CALC_TAIL(cStoreGlobal)
        calcStore(*calcAt(stack, step->target), previous);
        CALC_GO(step->chain);
        CALC_TAIL(cStoreElement) {
            VarKind valueKind, indexKind;
            std::int64_t valueBits, index;
            CALC_LEFT(valueKind, valueBits);
            CALC_RIGHT(indexKind, index);
            // A plain number or a Boolean stored; anything else by its single steps.
            if (!isCalcKind(valueKind) ||
                (indexKind != varInteger && (indexKind != varInt64 || index != std::int32_t(index))))
                goto single;
            // Only an array no other value shares: a shared one is copied first, which may fail.
            Variant* const element = calcAt(step->targetSource == csGlobal ? stack : bp, step->target)
                                         ->followed()
                                         .vectorElementInPlace(std::int32_t(index), valueKind);
            if (!element) goto single;
            calcStore(*element, {valueBits, valueKind});
            CALC_GO(step->chain);
        }
        CALC_TAIL(cPush)
        calcStore(*top, previous);
        return {code0 + step->next, CalcOutcome::Pushed};
        CALC_TAIL(cJumpIf) {
            CALC_CONDITION_JUMP();
            CALC_JUMP(step->chain, step->next);
        }
#undef CALC_CONDITION_JUMP
        // The room of a for step's single steps is the room of every run it is chained to.
#define CALC_FOR(op, compare, counters)                                                                      \
    CALC_TAIL(op) {                                                                                          \
        bool goesOn;                                                                                         \
        if (!forLoopNext<compare>(counters[step->left], bp[step->right], step->constant, goesOn))            \
            goto single;                                                                                     \
        if (goesOn) CALC_JUMP(step->chain, step->next);                                                      \
        CALC_JUMP(step->jumpChain, step->jumpNext);                                                          \
    }
        CALC_FOR(cForUp, inOperLE, bp)
        CALC_FOR(cForDown, inOperGE, bp)
        CALC_FOR(cForUpGlobal, inOperLE, stack)
        CALC_FOR(cForDownGlobal, inOperGE, stack)
#undef CALC_FOR
        CALC_TAIL(cExit)
        return {code0 + step->next, CalcOutcome::Go};
        CALC_TAIL(cStoreReturn)
        // The local now holds a plain number: the result pushed is the same.
        calcStore(*calcAt(bp, step->target), previous);
        calcStore(*top, previous);
        return {code0 + step->next, CalcOutcome::Returned};
        CALC_TAIL(cStoreBack)
        calcStore(*calcAt(bp, step->target), previous);
        if (--*jumpTicks <= 0) [[unlikely]]
            return {code0 + step->next, CalcOutcome::Go};
        CALC_GO(step->chain);
        CALC_TAIL(cBack)
        if (--*jumpTicks <= 0) [[unlikely]]
            return {code0 + step->next, CalcOutcome::Go};
        CALC_GO(step->chain);
#if !defined(__GNUC__)
    default:
        goto single;
    }
#endif

single:
    // The run of the step that did not decide goes to its single steps.
    return {code0 + step->head, CalcOutcome::Single};
#undef CALC_JUMP
#undef CALC_GO
#undef CALC_WRITTEN
#undef CALC_LEFT
#undef CALC_RIGHT
#undef CALC_DISPATCH
#undef CALC_CASE
#undef CALC_TAIL
}

namespace {
// calcApply of the operator `op` (below cElement) for sources read when run.
template <std::uint8_t... Ops>
bool applyOperator(std::uint8_t op, const CalcStep& step, VarKind lk, std::int64_t a, VarKind rk,
                   std::int64_t b, CalcValue& out, std::integer_sequence<std::uint8_t, Ops...>) {
    bool done = false;
    ((op == Ops && (done = calcApply<Ops, csSlot, csSlot>(step, nullptr, nullptr, lk, a, rk, b, out))) ||
     ...);
    return done;
}
} // namespace

CalcValue calcFollowed(const CalcStep& step, const CalcValue* cells, const Variant* bp, const Variant* stack,
                       CalcValue previous) {
    VarKind lk, rk;
    std::int64_t a, b;
    calcOperand(step.leftSource, step.left, cells, bp, stack, previous, lk, a);
    calcOperand(step.rightSource, step.right, cells, bp, stack, previous, rk, b);
    CalcValue out;
    if (!(step.op == cElement ? calcElement(step.leftSource == csGlobal ? stack : bp, step.left, rk, b, out)
                              : applyOperator(step.op, step, lk, a, rk, b, out,
                                              std::make_integer_sequence<std::uint8_t, cElement>())))
        out.kind = varEmpty;
    return out;
}

void* const* calcHandlers() {
#if defined(__GNUC__)
    FastCode request;
    request.b = kHandlersRequest;
    Variant none;
    const CalcMachine machine{nullptr, nullptr, nullptr, &none, &none, nullptr};
    return reinterpret_cast<void* const*>(runCalculation(machine, &request, nullptr, &none).pc);
#else
    return nullptr;
#endif
}

} // namespace vorn::vm_detail

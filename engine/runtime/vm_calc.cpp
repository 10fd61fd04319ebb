// Runs the arithmetic runs of the fast loop in raw registers (see vm_calc.h):
// threaded from step to step where the compiler has computed goto, and from
// one run to the next and through the step of a for loop, so that a loop of
// arithmetic statements never goes back to the fast loop's dispatch.

#include "engine/runtime/vm_calc.h"

namespace vorn::vm_detail {

CalcResume runCalculation(FastCode* pc, FastCode* const code0, const CalcStep* const steps,
                          CalcValue* const cells, Variant* const bp, Variant* const stack, Variant* const top,
                          const std::ptrdiff_t room) {
    const CalcStep* step;
    CalcValue* out;
#if defined(__GNUC__)
    static void* const labels[] = {
#define CALC_LABEL(op, left, right) &&L_##op##_##left##_##right,
        VORN_CALC_STEPS(CALC_LABEL)
#undef CALC_LABEL
            && L_store,
        &&L_storeRef, &&L_storeGlobal, &&L_push, &&L_jump};
    static_assert(std::size(labels) == calcTailCode(cJump) + 1);
#define CALC_DISPATCH() goto* labels[step->code]
#define CALC_CASE(op, left, right)                                                                           \
    L_##op##_##left##_##right                                                                                \
        : if (!calcStep<op, left, right>(*step, cells, bp, stack, *out)) return {pc, CalcOutcome::Single};   \
    ++step;                                                                                                  \
    ++out;                                                                                                   \
    CALC_DISPATCH();
#define CALC_TAIL(name, op) L_##name:
#else
#define CALC_DISPATCH() goto dispatch
#define CALC_CASE(op, left, right)                                                                           \
    case calcCode(op, left, right):                                                                          \
        if (!calcStep<op, left, right>(*step, cells, bp, stack, *out)) return {pc, CalcOutcome::Single};     \
        ++step;                                                                                              \
        ++out;                                                                                               \
        goto dispatch;
#define CALC_TAIL(name, op) case calcTailCode(op):
#endif

enter:
    // Nothing is written before the tail: a run that does not decide leaves
    // its instructions to the single steps.
    if (room < pc->b) return {pc, CalcOutcome::Single};
    step = steps + pc->d;
    out = cells;
    CALC_DISPATCH();

#if !defined(__GNUC__)
dispatch:
    switch (step->code) {
#endif
        VORN_CALC_STEPS(CALC_CASE)
        CALC_TAIL(store, cStore)
        calcStore(bp[step->target], VarKind(cells[step->left].kind), cells[step->left].bits);
        pc += pc->span;
        goto chain;
        CALC_TAIL(storeRef, cStoreRef)
        calcStore(bp[step->target].followed(), VarKind(cells[step->left].kind), cells[step->left].bits);
        pc += pc->span;
        goto chain;
        CALC_TAIL(storeGlobal, cStoreGlobal)
        calcStore(stack[step->target], VarKind(cells[step->left].kind), cells[step->left].bits);
        pc += pc->span;
        goto chain;
        CALC_TAIL(push, cPush)
        calcStore(*top, VarKind(cells[step->left].kind), cells[step->left].bits);
        return {pc + pc->span, CalcOutcome::Pushed};
        CALC_TAIL(jump, cJump) {
            VarKind leftKind, rightKind;
            std::int64_t leftBits, rightBits;
            calcOperand(step->leftSource, step->left, cells, bp, stack, leftKind, leftBits);
            calcOperand(step->rightSource, step->right, cells, bp, stack, rightKind, rightBits);
            bool holds;
            double x, y;
            if (isPlainInteger(leftKind) && isPlainInteger(rightKind))
                holds = compareValues(step->compare, leftBits, rightBits);
            else if ((leftKind == varDouble || rightKind == varDouble) && calcDouble(leftKind, leftBits, x) &&
                     calcDouble(rightKind, rightBits, y))
                holds = compareValues(step->compare, x, y);
            else
                return {pc, CalcOutcome::Single};
            pc = holds == step->whenTrue ? code0 + pc->c : pc + pc->span;
            goto chain;
        }
#if !defined(__GNUC__)
    default:
        return {pc, CalcOutcome::Single};
    }
#endif

chain:
    // Straight on with the next run, or the step of the for loop these runs
    // are the body of; the fast loop decides anything else.
    if (pc->op == foCalc) goto enter;
    if (pc->op == foForStep) {
        FastCode* const next = forLoopStep(pc, code0, bp, room);
        if (!next) return {pc, CalcOutcome::Single};
        pc = next;
        goto chain;
    }
    return {pc, CalcOutcome::Go};
#undef CALC_DISPATCH
#undef CALC_CASE
#undef CALC_TAIL
}

} // namespace vorn::vm_detail

// Runs the arithmetic runs of the fast loop in raw registers (see vm_calc.h):
// threaded from step to step where the compiler has computed goto.

#include "engine/runtime/vm_calc.h"

namespace vorn::vm_detail {

CalcOutcome runCalculation(const FastCode& f, const CalcStep* steps, CalcValue* cells, Variant* bp, Variant* stack,
                           Variant* top) {
    const CalcStep* step = steps + f.d;
    CalcValue* out = cells;
#if defined(__GNUC__)
    static void* const labels[] = {
#define CALC_LABEL(op, left, right) &&L_##op##_##left##_##right,
        VORN_CALC_STEPS(CALC_LABEL)
#undef CALC_LABEL
            &&L_store,
        &&L_storeRef, &&L_storeGlobal, &&L_push, &&L_jump};
    static_assert(std::size(labels) == calcTailCode(cJump) + 1);
#define CALC_CASE(op, left, right)                                                                           \
    L_##op##_##left##_##right : if (!calcStep<op, left, right>(*step, cells, bp, stack, *out)) return CalcOutcome::Undecided; \
    ++step;                                                                                                  \
    ++out;                                                                                                   \
    goto* labels[step->code];
#define CALC_TAIL(name, op) L_##name:
    goto* labels[step->code];
#else
#define CALC_CASE(op, left, right)                                                                           \
    case calcCode(op, left, right):                                                                          \
        if (!calcStep<op, left, right>(*step, cells, bp, stack, *out)) return CalcOutcome::Undecided;       \
        ++step;                                                                                              \
        ++out;                                                                                               \
        continue;
#define CALC_TAIL(name, op) case calcTailCode(op):
    for (;;)
        switch (step->code) {
#endif
    VORN_CALC_STEPS(CALC_CASE)
    CALC_TAIL(store, cStore)
    calcStore(bp[step->target], cells[step->left].kind, cells[step->left].bits);
    return CalcOutcome::Next;
    CALC_TAIL(storeRef, cStoreRef)
    calcStore(bp[step->target].followed(), cells[step->left].kind, cells[step->left].bits);
    return CalcOutcome::Next;
    CALC_TAIL(storeGlobal, cStoreGlobal)
    calcStore(stack[step->target], cells[step->left].kind, cells[step->left].bits);
    return CalcOutcome::Next;
    CALC_TAIL(push, cPush)
    calcStore(*top, cells[step->left].kind, cells[step->left].bits);
    return CalcOutcome::Pushed;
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
            return CalcOutcome::Undecided;
        return holds == step->whenTrue ? CalcOutcome::Jump : CalcOutcome::Next;
    }
#if !defined(__GNUC__)
    default:
        return CalcOutcome::Undecided;
        }
#endif
#undef CALC_CASE
#undef CALC_TAIL
}

} // namespace vorn::vm_detail

// Finds the arithmetic runs the fast loop computes in raw registers (see
// vm_calc.h) when it derives the pre-decoded array.

#include "engine/runtime/vm_calc.h"

#include <algorithm>

namespace vorn::vm_detail {

namespace {

bool isEdge(const TSimplifiedCode* code) {
    return code->Dummy == BlockEdge;
}

} // namespace

// From a push of a local, a global or a number constant: a run of such
// pushes and the operators + - * div mod that stays above the stack depth it
// started at, ended by a store of its one result into a variable, by a
// comparison of its two results and the conditional jump right after it, or
// by pushing its one result. A run becomes a foCalc entry on its first
// instruction when it covers more instructions than what the entry holds.
void findCalculations(const std::vector<TSimplifiedCode*>& list, std::vector<FastCode>& fast,
                      std::vector<CalcStep>& steps, std::vector<CalcValue>& cells, std::vector<int>& heads) {
    struct Item {
        std::uint8_t source;
        std::int32_t index;
    };
    const int count = int(list.size());
    std::vector<Item> stack;
    // A run's steps and constants go straight to the end of `steps` and
    // `cells`, and are taken back when it comes to nothing.
    for (int i = 0; i < count; ++i) {
        const FastCode& start = fast[std::size_t(i)];
        // A run's first operator needs two operands: a start whose next entry
        // is no further push has none.
        if (!isNumberPush(start.single) || i + 1 >= count || !isNumberPush(fast[std::size_t(i) + 1].single) ||
            isEdge(list[std::size_t(i) + 1]))
            continue;
        // Only over an entry that runs its own instruction or two operands:
        // the other superinstructions starting with a push keep their shapes.
        if (start.op != start.single && start.op != foOperands && start.op != foOperandsStore &&
            start.op != foOperandsJump)
            continue;
        stack.clear();
        const std::size_t firstStep = steps.size(), firstConstant = cells.size();
        std::size_t runSize = 0;
        std::size_t depth = 0;
        int j = i;
        auto constant = [&](VarKind kind, std::int64_t bits) {
            stack.push_back({kind == varDouble ? csReal : csInt, std::int32_t(cells.size())});
            cells.push_back({bits, kind});
        };
        // The bits of a constant operand.
        auto value = [&](const Item& item) { return cells[std::size_t(item.index)].bits; };
        auto dropRun = [&] {
            steps.resize(firstStep);
            cells.resize(firstConstant);
        };
        for (; j < count && runSize < kCalcRegisters; ++j) {
            if (j > i && isEdge(list[std::size_t(j)])) break;
            const FastCode& f = fast[std::size_t(j)];
            if (f.single == foPushVar) {
                stack.push_back({csLocal, f.a});
            } else if (f.single == foPushGlobal) {
                stack.push_back({csGlobal, f.a});
            } else if (f.single == foPushInt) {
                constant(varInt64, f.k.i);
            } else if (f.single == foPushDouble) {
                constant(varDouble, std::bit_cast<std::int64_t>(f.k.d));
            } else if ((f.single == foAdd || f.single == foSub || f.single == foMul || f.single == foDiv ||
                        f.single == foMod) &&
                       stack.size() >= 2) {
                Item& left = stack[stack.size() - 2];
                Item& right = stack.back();
                if (f.single == foDiv || f.single == foMod) {
                    // div and mod of a Double are never this path's: the run ends before them.
                    if (left.source == csReal || right.source == csReal) break;
                    // Integer constants the operator does not take as they are: checked when run.
                    constexpr std::int64_t exact = std::int64_t(1) << 53;
                    if (left.source == csInt && (value(left) < -exact || value(left) > exact))
                        left.source = csSlot;
                    if (right.source == csInt && (value(right) < -exact || value(right) > exact ||
                                                  value(right) == 0 || value(right) == -1))
                        right.source = csSlot;
                }
                CalcStep step;
                step.op = f.single == foAdd   ? cAdd
                          : f.single == foSub ? cSub
                          : f.single == foMul ? cMul
                          : f.single == foDiv ? cDiv
                                              : cMod;
                step.leftSource = stack[stack.size() - 2].source;
                step.left = calcOffset(stack[stack.size() - 2].index);
                step.rightSource = stack.back().source;
                step.right = calcOffset(stack.back().index);
                step.head = i;
                step.code = calcCode(step.op, step.leftSource, step.rightSource);
                if (right.source == csInt || right.source == csReal) step.constant = value(right);
                stack.pop_back();
                stack.back() = {step.op == cDiv || step.op == cMod ? csInteger : csSlot,
                                std::int32_t(runSize)};
                steps.push_back(step);
                ++runSize;
            } else {
                break;
            }
            depth = std::max(depth, stack.size());
        }
        if (runSize == 0 || j >= count || isEdge(list[std::size_t(j)])) {
            dropRun();
            continue;
        }
        const FastCode& end = fast[std::size_t(j)];
        CalcStep tail;
        int span = j - i + 1;
        if ((end.single == foStoreVar || end.single == foStoreVarRef || end.single == foStoreGlobal) &&
            stack.size() == 1) {
            tail.op = end.single == foStoreVar      ? cStore
                      : end.single == foStoreGlobal ? cStoreGlobal
                                                    : cStoreRef;
            tail.target = calcOffset(end.a);
        } else if (end.single == foCompare && stack.size() == 2 && j + 1 < count &&
                   fast[std::size_t(j) + 1].single == foJumpIf && !isEdge(list[std::size_t(j) + 1])) {
            tail.op = cJump;
            tail.compare = end.sub;
            tail.whenTrue = fast[std::size_t(j) + 1].flags & fWhenTrue;
            tail.rightSource = stack[1].source;
            tail.right = calcOffset(stack[1].index);
            span = j - i + 2;
        } else if (stack.size() == 1) {
            tail.op = cPush;
            span = j - i;
        } else {
            dropRun();
            continue;
        }
        tail.leftSource = stack[0].source;
        tail.left = calcOffset(stack[0].index);
        tail.head = i;
        tail.code = calcTailCode(tail.op);
        FastCode& f = fast[std::size_t(i)];
        if (span <= f.span || span > 255) {
            dropRun();
            continue;
        }
        f.op = foCalc;
        f.span = std::uint8_t(span);
        f.op2 = std::uint8_t(runSize);
        f.b = std::int32_t(depth);
        f.d = std::int32_t(firstStep);
        if (tail.op == cJump) f.c = fast[std::size_t(j) + 1].a;
        steps.push_back(tail);
        heads.push_back(i);
    }
}

} // namespace vorn::vm_detail

namespace vorn::vm_detail {

void chainCalculations(std::vector<FastCode>& fast, std::vector<CalcStep>& steps,
                       const std::vector<int>& heads, const std::vector<int>& forSteps) {
    // Each for step a run of one step of its own.
    std::vector<int> forStepOf(fast.size(), -1);
    for (const int i : forSteps) {
        const FastCode& f = fast[std::size_t(i)];
        if (f.op != foForStep) continue;
        CalcStep step;
        step.op = f.op2 == inOperLE ? cForUp : cForDown;
        step.code = calcTailCode(step.op);
        step.left = f.a;
        step.right = f.b;
        step.constant = f.k.i;
        step.next = f.d;
        step.jumpNext = f.c;
        step.head = i;
        forStepOf[std::size_t(i)] = int(steps.size());
        steps.push_back(step);
    }
    // The room each routine's runs and for steps need at most.
    std::vector<std::int32_t> room(fast.size(), 0);
    auto routineOf = [&](int i) { return std::max(fast[std::size_t(i)].routine, 0); };
    for (const int i : heads)
        room[std::size_t(routineOf(i))] = std::max(room[std::size_t(routineOf(i))], fast[std::size_t(i)].b);
    for (const int i : forSteps)
        if (forStepOf[std::size_t(i)] >= 0)
            room[std::size_t(routineOf(i))] = std::max(room[std::size_t(routineOf(i))], std::int32_t(2));
    for (const int i : heads)
        fast[std::size_t(i)].b = room[std::size_t(routineOf(i))];
    // The first step of the entry `to` gone on at from entry `from`: a run or
    // a for step of the same routine, else a step that goes back to the fast
    // loop at `to` (one for each such entry), as a byte offset.
    std::vector<int> exitOf(fast.size(), -1);
    auto first = [&](int from, int to) -> std::int32_t {
        const FastCode& f = fast[std::size_t(to)];
        int first = -1;
        if (f.routine == fast[std::size_t(from)].routine)
            first = f.op == foCalc ? f.d : f.op == foForStep ? forStepOf[std::size_t(to)] : -1;
        if (first < 0) {
            if (exitOf[std::size_t(to)] < 0) {
                CalcStep exit;
                exit.op = cExit;
                exit.code = calcTailCode(cExit);
                exit.head = exit.next = to;
                exitOf[std::size_t(to)] = int(steps.size());
                steps.push_back(exit);
            }
            first = exitOf[std::size_t(to)];
        }
        return std::int32_t(first * std::int32_t(sizeof(CalcStep)));
    };
    for (const int i : heads) {
        const FastCode& f = fast[std::size_t(i)];
        const std::size_t tail = std::size_t(f.d + f.op2);
        steps[tail].next = i + f.span;
        if (steps[tail].op == cPush) continue;
        // The result stored and then returned (`Result := ...` as a
        // function's last statement): pushed for the return at once.
        const FastCode& after = fast[std::size_t(i + f.span)];
        if (steps[tail].op == cStore && after.op == foReturnLocal &&
            after.d == calcSlotOf(steps[tail].target)) {
            steps[tail].op = cStoreReturn;
            steps[tail].code = calcTailCode(cStoreReturn);
            continue;
        }
        const std::int32_t chain = first(i, i + f.span);
        steps[tail].chain = chain;
        if (steps[tail].op == cJump) {
            const std::int32_t jumpChain = first(i, f.c);
            steps[tail].jumpNext = f.c;
            steps[tail].jumpChain = jumpChain;
        }
    }
    for (const int i : forSteps) {
        if (forStepOf[std::size_t(i)] < 0) continue;
        const std::size_t step = std::size_t(forStepOf[std::size_t(i)]);
        const std::int32_t chain = first(i, steps[step].next);
        const std::int32_t jumpChain = first(i, steps[step].jumpNext);
        steps[step].chain = chain;
        steps[step].jumpChain = jumpChain;
    }
}

} // namespace vorn::vm_detail

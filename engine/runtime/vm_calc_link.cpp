// Finds the arithmetic runs the fast loop computes in raw registers (see
// vm_calc.h) when it derives the pre-decoded array.

#include "engine/runtime/vm_calc.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace vorn::vm_detail {

namespace {

// What a run from the entry `i` covers (its span) when it comes to be one,
// without building it: the same walk as findCalculations's over operand
// counts alone; 0 for none. Most starts come to nothing, or to no more than
// the superinstruction their entry holds, so only the runs kept are built.
int calculationSpan(const FastArray& fast, const RunRoles& roles, int i) {
    // A run ends with one or two results after at most kCalcRegisters
    // operators, each taking one operand off: a deeper stack can only fail.
    constexpr std::size_t maxDepth = kCalcRegisters + 2;
    // The start is a push; bit k of `reals`: operand k is a Double constant.
    std::size_t depth = 1, runSize = 0;
    std::uint64_t reals = (roles[i] & RunDouble) ? 1 : 0;
    int j = i + 1;
    for (;; ++j) {
        const std::uint8_t role = roles[j];
        if (role & RunEdge) break;
        if (role & RunPush) {
            if (depth == maxDepth) return 0;
            const std::uint64_t bit = std::uint64_t(1) << depth;
            reals = (role & RunDouble) ? reals | bit : reals & ~bit;
            ++depth;
        } else if ((role & RunOperator) && depth >= 2) {
            const std::uint64_t operands = std::uint64_t(3) << (depth - 2);
            // div and mod of a Double are never this path's: the run ends before them.
            if ((role & RunDivision) && (reals & operands)) break;
            reals &= ~operands;
            --depth;
            if (++runSize == kCalcRegisters) {
                ++j;
                break;
            }
        } else {
            break;
        }
    }
    if (runSize == 0 || (roles[j] & RunEdge)) return 0;
    const std::uint8_t end = fast[std::size_t(j)].single;
    int span;
    if ((end == foStoreVar || end == foStoreVarRef || end == foStoreGlobal) && depth == 1)
        span = j - i + 1;
    else if (end == foCompare && depth == 2 && fast[std::size_t(j) + 1].single == foJumpIf &&
             !(roles[j + 1] & RunEdge))
        span = j - i + 2;
    else if (depth == 1)
        span = j - i;
    else
        return 0;
    return span <= fast[std::size_t(i)].span || span > 255 ? 0 : span;
}

// The exit steps of the entries that have one: entry index to step index
// (-1 for none yet), for at most `most` entries. A small open table instead
// of one slot for every entry of the array.
class ExitSteps {
public:
    explicit ExitSteps(std::size_t most) {
        std::size_t capacity = 16;
        while (capacity < 2 * most)
            capacity *= 2;
        m_mask = capacity - 1;
        m_slots.assign(capacity, Slot{-1, -1});
    }
    int& at(int entry) {
        std::size_t k = (std::uint32_t(entry) * 0x9E3779B1u) & m_mask;
        while (m_slots[k].entry != entry && m_slots[k].entry >= 0)
            k = (k + 1) & m_mask;
        m_slots[k].entry = entry;
        return m_slots[k].step;
    }

private:
    struct Slot {
        int entry, step;
    };
    std::vector<Slot> m_slots;
    std::size_t m_mask;
};

} // namespace

// From a push of a local, a global or a number constant: a run of such
// pushes and the operators + - * / div mod that stays above the stack depth it
// started at, ended by a store of its one result into a variable, by a
// comparison of its two results and the conditional jump right after it, or
// by pushing its one result. A run becomes a foCalc entry on its first
// instruction when it covers more instructions than what the entry holds.
void findCalculations(FastArray& fast, const RunRoles& roles, std::span<const int> starts,
                      std::vector<CalcStep>& steps, std::vector<CalcValue>& cells, std::vector<int>& heads) {
    struct Item {
        std::uint8_t source;
        std::int32_t index;
    };
    for (const int i : starts) {
        // A run's first operator needs two operands: the push after this one.
        if (roles[i + 1] & RunEdge) continue;
        const FastCode& start = fast[std::size_t(i)];
        // Only over an entry that runs its own instruction or two operands
        // and an operator: the other superinstructions starting with a push
        // keep their shapes, and where two operands are stored or compared
        // for a jump the entry covers all that a run from it would.
        if (start.op != start.single && start.op != foOperands) continue;
        const int span = calculationSpan(fast, roles, i);
        if (span == 0) continue;
        // The run kept: its steps and constants go to the ends of `steps` and `cells`.
        Item stack[kCalcRegisters + 2];
        std::size_t size = 0;
        const std::size_t firstStep = steps.size();
        std::size_t runSize = 0;
        std::size_t depth = 0;
        int j = i;
        auto constant = [&](VarKind kind, std::int64_t bits) {
            stack[size++] = {kind == varDouble ? csReal : csInt, std::int32_t(cells.size())};
            cells.push_back({bits, kind});
        };
        // The bits of a constant operand.
        auto value = [&](const Item& item) { return cells[std::size_t(item.index)].bits; };
        // The source of an operand: csPrevious or csPreviousInteger for the
        // register the step just before wrote (register items alone have
        // csSlot or csInteger here).
        auto sourceOf = [&](const Item& item) {
            if ((item.source != csSlot && item.source != csInteger) ||
                item.index + 1 != std::int32_t(runSize))
                return item.source;
            return std::uint8_t(item.source == csInteger ? csPreviousInteger : csPrevious);
        };
        for (; runSize < kCalcRegisters; ++j) {
            if (j > i && (roles[j] & RunEdge)) break;
            const FastCode& f = fast[std::size_t(j)];
            if (f.single == foPushVar) {
                stack[size++] = {csLocal, f.a};
            } else if (f.single == foPushGlobal) {
                stack[size++] = {csGlobal, f.a};
            } else if (f.single == foPushInt) {
                constant(varInt64, f.k.i);
            } else if (f.single == foPushDouble) {
                constant(varDouble, std::bit_cast<std::int64_t>(f.k.d));
            } else if ((runRole(f.single) & RunOperator) && size >= 2) {
                Item& left = stack[size - 2];
                Item& right = stack[size - 1];
                left.source = sourceOf(left);
                right.source = sourceOf(right);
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
                CalcStep& step = steps.emplace_back();
                step.op = f.single == foAdd   ? cAdd
                          : f.single == foSub ? cSub
                          : f.single == foMul ? cMul
                          : f.single == foDiv ? cDiv
                          : f.single == foMod ? cMod
                                              : cSlash;
                step.leftSource = left.source;
                step.left = calcOffset(left.index);
                step.rightSource = right.source;
                step.right = calcOffset(right.index);
                step.head = i;
                step.code = calcCode(step.op, step.leftSource, step.rightSource);
                if (right.source == csInt || right.source == csReal) step.constant = value(right);
                --size;
                left = {step.op == cDiv || step.op == cMod ? csInteger : csSlot, std::int32_t(runSize)};
                ++runSize;
            } else {
                break;
            }
            depth = std::max(depth, size);
        }
        // The tail calculationSpan found: where the one or two results go.
        const FastCode& end = fast[std::size_t(j)];
        CalcStep tail;
        if ((end.single == foStoreVar || end.single == foStoreVarRef || end.single == foStoreGlobal) &&
            size == 1) {
            tail.op = end.single == foStoreVar      ? cStore
                      : end.single == foStoreGlobal ? cStoreGlobal
                                                    : cStoreRef;
            tail.target = calcOffset(end.a);
        } else if (end.single == foCompare && size == 2) {
            tail.op = cJump;
            tail.compare = end.sub;
            tail.whenTrue = fast[std::size_t(j) + 1].flags & fWhenTrue;
            tail.rightSource = sourceOf(stack[1]);
            tail.right = calcOffset(stack[1].index);
        } else {
            tail.op = cPush;
        }
        // A store or push has its one result from the last operator.
        tail.leftSource = sourceOf(stack[0]);
        tail.left = calcOffset(stack[0].index);
        tail.head = i;
        tail.code = calcTailCode(tail.op);
        FastCode& f = fast[std::size_t(i)];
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

void chainCalculations(FastArray& fast, int begin, int end, std::vector<CalcStep>& steps,
                       std::size_t firstStep, const std::vector<int>& heads,
                       const std::vector<int>& forSteps) {
    // Each for step a run of one step of its own: the entries (in list
    // order, as `forSteps`) and their steps.
    std::vector<std::pair<int, int>> forStepSteps;
    forStepSteps.reserve(forSteps.size());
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
        forStepSteps.emplace_back(i, int(steps.size()));
        steps.push_back(step);
    }
    auto forStepOf = [&](int i) {
        const auto it =
            std::lower_bound(forStepSteps.begin(), forStepSteps.end(), std::pair<int, int>(i, -1));
        return it != forStepSteps.end() && it->first == i ? it->second : -1;
    };
    // The room the routine's runs and for steps need at most.
    std::int32_t room = forStepSteps.empty() ? 0 : 2;
    for (const int i : heads)
        room = std::max(room, fast[std::size_t(i)].b);
    for (const int i : heads)
        fast[std::size_t(i)].b = room;
    // The first step of the entry `to` that a run or for step goes on at: a
    // run or a for step of the same routine, else a step that goes back to
    // the fast loop at `to` (one for each such entry), as a byte offset.
    ExitSteps exitOf(2 * (heads.size() + forStepSteps.size()));
    auto first = [&](int to) -> std::int32_t {
        const FastCode& f = fast[std::size_t(to)];
        int first = -1;
        if (to >= begin && to < end) first = f.op == foCalc ? f.d : f.op == foForStep ? forStepOf(to) : -1;
        if (first < 0) {
            int& exitStep = exitOf.at(to);
            if (exitStep < 0) {
                CalcStep exit;
                exit.op = cExit;
                exit.code = calcTailCode(cExit);
                exit.head = exit.next = to;
                exitStep = int(steps.size());
                steps.push_back(exit);
            }
            first = exitStep;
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
        const std::int32_t chain = first(i + f.span);
        steps[tail].chain = chain;
        if (steps[tail].op == cJump) {
            const std::int32_t jumpChain = first(f.c);
            steps[tail].jumpNext = f.c;
            steps[tail].jumpChain = jumpChain;
        }
    }
    for (const auto& [i, forStep] : forStepSteps) {
        const std::size_t step = std::size_t(forStep);
        const std::int32_t chain = first(steps[step].next);
        const std::int32_t jumpChain = first(steps[step].jumpNext);
        steps[step].chain = chain;
        steps[step].jumpChain = jumpChain;
    }
    if (void* const* handlers = calcHandlers())
        for (std::size_t s = firstStep; s < steps.size(); ++s)
            steps[s].handler = handlers[steps[s].code];
}

} // namespace vorn::vm_detail

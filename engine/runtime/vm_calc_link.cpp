// Finds the arithmetic runs the fast loop computes in raw registers (see
// vm_calc.h) when it derives the pre-decoded array.

#include "engine/runtime/vm_calc.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <functional>
#include <utility>

namespace vorn::vm_detail {

namespace {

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

// An operand of a run being built: where it comes from, its index there.
struct RunItem {
    std::uint8_t source;
    std::int32_t index;
};

// The run from the push at entry `i`, built into `run` (its steps, the tail
// last) and `constants` (its constants, to be placed from `cellBase` on):
// pushes of locals, globals and constants, operators, element reads and the
// tests of and/or that stay above the stack depth the run started at, ended
// by where its result goes. Returns the instructions covered (0 for no
// run); `depth` the deepest stack its instructions reach, `target` the jump
// target of a conditional jump tail.
int buildRun(const FastArray& fast, const RunRoles& roles, int i, std::size_t cellBase,
             std::vector<CalcStep>& run, std::vector<CalcValue>& constants, std::int32_t& depth,
             std::int32_t& target) {
    run.clear();
    constants.clear();
    RunItem stack[kCalcRegisters + 2];
    std::size_t size = 0;
    depth = 0;
    auto constant = [&](std::uint8_t source, VarKind kind, std::int64_t bits) {
        stack[size++] = {source, std::int32_t(cellBase + constants.size())};
        constants.push_back({bits, kind});
    };
    // The bits of a constant operand.
    auto value = [&](const RunItem& item) { return constants[std::size_t(item.index) - cellBase].bits; };
    // The source of an operand: csPrevious or csPreviousInteger for the
    // register the step just before wrote (register items alone have
    // csSlot or csInteger here; constants of csSlot lie beyond the registers).
    auto sourceOf = [&](const RunItem& item) {
        if ((item.source != csSlot && item.source != csInteger) || item.index + 1 != std::int32_t(run.size()))
            return item.source;
        return std::uint8_t(item.source == csInteger ? csPreviousInteger : csPrevious);
    };
    // A step over the top `operands` items, its result the new top item.
    auto step = [&](std::uint8_t op, std::size_t operands, std::uint8_t result) -> CalcStep& {
        const RunItem left = stack[size - operands], right = stack[size - 1];
        // The sources read before the step is added: the previous step is the last one.
        const std::uint8_t leftSource = sourceOf(left), rightSource = sourceOf(right);
        CalcStep& s = run.emplace_back();
        s.op = op;
        s.leftSource = leftSource;
        s.left = calcOffset(left.index);
        if (operands == 2) {
            s.rightSource = rightSource;
            s.right = calcOffset(right.index);
            if (s.rightSource == csInt || s.rightSource == csReal) s.constant = value(right);
        }
        s.head = i;
        size -= operands - 1;
        stack[size - 1] = {result, std::int32_t(run.size() - 1)};
        return s;
    };
    // Where the test of and/or `test` leads when it jumps, the value tested
    // kept: through the tests of the same sense it comes to (a chain of and,
    // or of or), to the conditional jump of the whole condition; -1 for none.
    auto conditionJump = [&](const FastCode& test) {
        int to = test.a;
        for (int hops = 0; hops < 8 && !(roles[to] & RunEdge) && fast[std::size_t(to)].single == foTestIf &&
                           !((fast[std::size_t(to)].flags ^ test.flags) & fWhenTrue);
             ++hops)
            to = fast[std::size_t(to)].a;
        return !(roles[to] & RunEdge) && fast[std::size_t(to)].single == foJumpIf ? to : -1;
    };
    // The test of and/or `test` as the step `s`: the test leads to the
    // conditional jump of the whole condition, where that jump goes with the
    // value tested.
    auto leaveAt = [&](CalcStep& s, const FastCode& test) {
        const int at = conditionJump(test);
        const FastCode& jump = fast[std::size_t(at)];
        s.whenTrue = test.flags & fWhenTrue;
        s.jumpNext = ((test.flags ^ jump.flags) & fWhenTrue) ? at + 1 : jump.a;
    };
    // The conditional jump the comparison at `at` ends the run with, its
    // operands the top two of `size` items, or -1: the jump right after it,
    // or the one after the and/or that joins it to a test of a comparison
    // that did not leave (its Boolean, True for and, False for or, leaves
    // the comparison's to decide the jump).
    auto compareJump = [&](int at, std::size_t size) {
        const FastCode& next = fast[std::size_t(at) + 1];
        if (size == 2 && next.single == foJumpIf && !(roles[at + 1] & RunEdge)) return at + 1;
        const RunItem& joined = stack[0];
        if (size != 3 || joined.source != csSlot || joined.index >= std::int32_t(run.size()) ||
            run[std::size_t(joined.index)].op != cTest || (roles[at + 1] & RunEdge) ||
            next.single != (run[std::size_t(joined.index)].whenTrue ? foOr : foAnd))
            return -1;
        return fast[std::size_t(at) + 2].single == foJumpIf && !(roles[at + 2] & RunEdge) ? at + 2 : -1;
    };
    int j = i, jumpAt = -1;
    for (; run.size() < kCalcRegisters; ++j) {
        const std::uint8_t role = roles[j];
        if (role & RunEdge) break;
        const FastCode& f = fast[std::size_t(j)];
        if (role & RunPush) {
            if (size == std::size(stack)) return 0;
            if (f.single == foPushVar)
                stack[size++] = {csLocal, f.a};
            else if (f.single == foPushGlobal)
                stack[size++] = {csGlobal, f.a};
            else if (f.single == foPushInt)
                constant(csInt, varInt64, f.k.i);
            else if (f.single == foPushDouble)
                constant(csReal, varDouble, std::bit_cast<std::int64_t>(f.k.d));
            else
                constant(csSlot, varBoolean, f.k.v->rawBool());
        } else if ((role & RunOperator) && size >= 2) {
            if (f.single == foCompare) {
                // A comparison right before its conditional jump is the tail.
                jumpAt = compareJump(j, size);
                if (jumpAt >= 0) break;
                // One right before the test of and/or is that test.
                const FastCode& test = fast[std::size_t(j) + 1];
                if (size == 2 && test.single == foTestIf && !(roles[j + 1] & RunEdge) &&
                    conditionJump(test) >= 0) {
                    CalcStep& s = step(cTest, 2, csSlot);
                    s.compare = compareOrders(f.sub);
                    leaveAt(s, test);
                    ++j;
                    continue;
                }
            }
            const std::uint8_t op = f.single == foAdd       ? cAdd
                                    : f.single == foSub     ? cSub
                                    : f.single == foMul     ? cMul
                                    : f.single == foSlash   ? cSlash
                                    : f.single == foDiv     ? cDiv
                                    : f.single == foMod     ? cMod
                                    : f.single == foCompare ? cCompare
                                    : f.single == foAnd     ? cAnd
                                    : f.single == foOr      ? cOr
                                                            : cXor;
            RunItem& left = stack[size - 2];
            RunItem& right = stack[size - 1];
            if (op == cDiv || op == cMod) {
                // div and mod of a Double are never this path's: the run ends before them.
                if (left.source == csReal || right.source == csReal) break;
                // Integer constants the operator does not take as they are: checked when run.
                if (left.source == csInt && !exactForDivision(varInt64, value(left))) left.source = csSlot;
                if (right.source == csInt &&
                    (!exactForDivision(varInt64, value(right)) || value(right) == 0 || value(right) == -1))
                    right.source = csSlot;
            }
            // div, mod, and, or, xor give an Integer.
            const bool integer = op == cDiv || op == cMod || op >= cAnd;
            step(op, 2, integer ? csInteger : csSlot).compare = op == cCompare ? compareOrders(f.sub) : 0;
        } else if ((role & RunUnary) && size >= 1) {
            if (f.single == foNot) {
                step(cNot, 1, csSlot);
            } else {
                // The array variable as the left operand, the index as the right.
                if (size == std::size(stack)) break;
                stack[size] = stack[size - 1];
                stack[size++ - 1] = {(f.flags & fGlobal) ? csGlobal : csLocal, f.a};
                step(cElement, 2, csSlot);
            }
        } else if ((role & RunBranch) && size == 1 && conditionJump(f) >= 0) {
            leaveAt(step(cBranch, 1, csSlot), f);
        } else {
            break;
        }
        depth = std::max(depth, std::int32_t(size));
    }
    // Where the one or two results go: a block edge is taken by no tail (a push).
    const FastCode& end = fast[std::size_t(j)];
    if (!end.src) return 0;
    const std::uint8_t taken = (roles[j] & RunEdge) ? std::uint8_t(foSlow) : end.single;
    CalcStep tail;
    int span = j - i + 1;
    if ((taken == foStoreVar || taken == foStoreVarRef || taken == foStoreGlobal) && size == 1) {
        // A store has its one result from the step right before it. A
        // variable copied alone may hold anything (a text, an object): only
        // its single step knows.
        if (run.size() == kCalcRegisters ||
            (run.empty() && (stack[0].source == csLocal || stack[0].source == csGlobal)))
            return 0;
        if (sourceOf(stack[0]) != csPrevious && sourceOf(stack[0]) != csPreviousInteger)
            step(cMove, 1, csSlot);
        tail.op = end.single == foStoreVar ? cStore : end.single == foStoreGlobal ? cStoreGlobal : cStoreRef;
        tail.target = calcOffset(end.a);
    } else if (taken == foStoreIdx && size == 2) {
        tail.op = cStoreElement;
        tail.target = calcOffset(end.a);
        tail.targetSource = (end.flags & fGlobal) ? csGlobal : csLocal;
        tail.rightSource = sourceOf(stack[1]);
        tail.right = calcOffset(stack[1].index);
    } else if (end.single == foCompare && jumpAt >= 0) {
        CalcStep& s = step(cJump, 2, csSlot);
        s.compare = compareOrders(end.sub);
        s.whenTrue = fast[std::size_t(jumpAt)].flags & fWhenTrue;
        target = fast[std::size_t(jumpAt)].a;
        return jumpAt - i + 1;
    } else if (taken == foJumpIf && size == 1) {
        tail.op = cJumpIf;
        tail.whenTrue = end.flags & fWhenTrue;
        target = end.a;
    } else if (size == 1 && !run.empty() && (stack[0].source == csSlot || stack[0].source == csInteger) &&
               stack[0].index + 1 == std::int32_t(run.size())) {
        tail.op = cPush;
        --span;
    } else {
        return 0;
    }
    tail.leftSource = sourceOf(stack[0]);
    tail.left = calcOffset(stack[0].index);
    tail.head = i;
    run.push_back(tail);
    return span;
}

} // namespace

// From each push of an operand in `starts`: the run buildRun finds, which
// becomes a foCalc entry on its first instruction when it covers more
// instructions than what the entry holds, and is kept for the chains where
// the entry holds a superinstruction covering as much.
void findCalculations(FastArray& fast, const RunRoles& roles, std::span<const int> starts,
                      std::vector<CalcStep>& steps, std::vector<CalcValue>& cells,
                      std::vector<CalcRun>& runs) {
    std::vector<CalcStep> run;
    std::vector<CalcValue> constants;
    for (const int i : starts) {
        std::int32_t depth = 0, target = 0;
        const int span = buildRun(fast, roles, i, cells.size(), run, constants, depth, target);
        FastCode& f = fast[std::size_t(i)];
        const bool entered = span > f.span;
        if (span > 255 || span < f.span || (!entered && (f.op == f.single || f.op == foForStep))) continue;
        // The run kept: its steps and constants go to the ends of `steps` and `cells`.
        runs.push_back({i, int(steps.size()), int(run.size()) - 1, span, depth, target, entered});
        if (entered) {
            f.op = foCalc;
            f.span = std::uint8_t(span);
            f.op2 = std::uint8_t(run.size() - 1);
            f.b = depth;
            f.d = std::int32_t(steps.size());
            f.c = target;
        }
        steps.insert(steps.end(), run.begin(), run.end());
        cells.insert(cells.end(), constants.begin(), constants.end());
    }
}

void chainCalculations(FastArray& fast, int begin, int end, std::vector<CalcStep>& steps,
                       std::vector<CalcValue>& cells, std::size_t firstStep, const std::vector<CalcRun>& runs,
                       const std::vector<int>& forSteps) {
    // A step `op` added for the entry `head`, going on there: its index.
    auto add = [&](std::uint8_t op, int head) {
        CalcStep& step = steps.emplace_back();
        step.op = op;
        step.head = step.next = head;
        return int(steps.size() - 1);
    };
    // Each for step a run of one step of its own: the entries (in list
    // order, as `forSteps`) and their steps.
    std::vector<std::pair<int, int>> forStepSteps;
    forStepSteps.reserve(forSteps.size());
    for (const int i : forSteps) {
        const FastCode& f = fast[std::size_t(i)];
        if (f.op != foForStep) continue;
        const std::uint8_t op = (f.flags & fGlobal) ? (f.op2 == inOperLE ? cForUpGlobal : cForDownGlobal)
                                                    : (f.op2 == inOperLE ? cForUp : cForDown);
        forStepSteps.emplace_back(i, add(op, i));
        CalcStep& step = steps.back();
        step.left = f.a;
        step.right = f.b;
        step.constant = f.k.i;
        step.next = f.d;
        step.jumpNext = f.c;
    }
    auto forStepOf = [&](int i) {
        const auto it =
            std::lower_bound(forStepSteps.begin(), forStepSteps.end(), std::pair<int, int>(i, -1));
        return it != forStepSteps.end() && it->first == i ? it->second : -1;
    };
    auto runOf = [&](int i) {
        const auto it = std::lower_bound(runs.begin(), runs.end(), i,
                                         [](const CalcRun& run, int entry) { return run.entry < entry; });
        return it != runs.end() && it->entry == i ? it->first : -1;
    };
    // The room the routine's runs and for steps need at most.
    std::int32_t room = forStepSteps.empty() ? 0 : 2;
    for (const CalcRun& run : runs)
        room = std::max(room, run.depth);
    for (const CalcRun& run : runs)
        if (run.entered) fast[std::size_t(run.entry)].b = room;
    // The first step of the entry `to` that a run or for step goes on at: a
    // run or a for step of the same routine, else a step that goes back to
    // the fast loop at `to` (one for each such entry), as a byte offset.
    const std::size_t most = 2 * (runs.size() + forStepSteps.size());
    ExitSteps exitOf(most), movesOf(most), backOf(most);
    std::function<std::int32_t(int&, int)> first;
    // A local copied or set to an integer constant where a run goes on: a
    // step of its own, going on as the run would (the entry itself stays the
    // fast loop's single step).
    auto moveAt = [&](int to) {
        const FastCode& f = fast[std::size_t(to)];
        const std::size_t at = std::size_t(movesOf.at(to) = add(f.single == foCopyVar ? cCopy : cSet, to));
        CalcStep& move = steps[at];
        if (f.single == foCopyVar) {
            move.leftSource = csLocal;
            move.left = calcOffset(f.a);
        } else {
            move.leftSource = csInt;
            move.left = calcOffset(std::int32_t(cells.size()));
            cells.push_back({f.k.i, varInt64});
        }
        move.target = calcOffset(f.single == foCopyVar ? f.b : f.a);
        int next = to + 1;
        const std::int32_t chain = first(next, to);
        steps[at].next = next;
        steps[at].chain = chain;
    };
    // A plain jump at `to` is taken along (a loop's way back); one back to
    // `after` or before goes through a cBack step, which counts it (a step
    // that may jump counts its jumps back itself: `after` INT_MIN).
    first = [&](int& to, int after) -> std::int32_t {
        bool back = false;
        for (int hops = 0; hops < 4 && to >= begin && to < end && fast[std::size_t(to)].op == foJump;
             ++hops) {
            to = fast[std::size_t(to)].a;
            back = back || to <= after;
        }
        if (back) {
            int& backStep = backOf.at(to);
            if (backStep < 0) {
                backStep = add(cBack, to);
                int next = to;
                const std::int32_t chain = first(next, INT_MIN);
                steps[std::size_t(backStep)].chain = chain;
            }
            return std::int32_t(backStep * std::int32_t(sizeof(CalcStep)));
        }
        const FastCode& f = fast[std::size_t(to)];
        int first = -1;
        // An element scan runs its whole loop in one step of the fast loop: entered there.
        const bool scan = f.op == foElementScan || f.op == foElementScanLess || f.op == foElementScanGreater;
        if (to >= begin && to < end && !scan) first = f.op == foForStep ? forStepOf(to) : runOf(to);
        if (first < 0 && to >= begin && to < end && (f.op == foCopyVar || f.op == foStoreVarInt)) {
            if (movesOf.at(to) < 0) moveAt(to);
            first = movesOf.at(to);
        }
        if (first < 0) {
            int& exitStep = exitOf.at(to);
            if (exitStep < 0) exitStep = add(cExit, to);
            first = exitStep;
        }
        return std::int32_t(first * std::int32_t(sizeof(CalcStep)));
    };
    // Step `s` going on at its `next` (`goes`) and where it jumps (`jumps`),
    // each as first takes it (first may add steps: read and written by index).
    auto link = [&](std::size_t s, bool goes, bool jumps) {
        int next = steps[s].next, jumpNext = steps[s].jumpNext;
        // Where it also jumps, a jump back is counted (CALC_JUMP); a store
        // into a local going back counts it itself (cStoreBack).
        const bool store = steps[s].op == cStore;
        const int after = jumps || store ? INT_MIN : steps[s].head;
        const std::int32_t chain = goes ? first(next, after) : 0;
        const std::int32_t jumpChain = jumps ? first(jumpNext, INT_MIN) : 0;
        steps[s].next = next;
        steps[s].chain = chain;
        if (store && next <= steps[s].head) steps[s].op = cStoreBack;
        steps[s].jumpNext = jumpNext;
        steps[s].jumpChain = jumpChain;
    };
    for (const CalcRun& run : runs) {
        const std::size_t tail = std::size_t(run.first + run.steps);
        steps[tail].next = run.entry + run.span;
        for (std::size_t s = std::size_t(run.first); s < tail; ++s)
            if (steps[s].op == cBranch || steps[s].op == cTest) link(s, false, true);
        if (steps[tail].op == cPush) continue;
        // The result stored and then returned (`Result := ...` as a
        // function's last statement): pushed for the return at once.
        const FastCode& after = fast[std::size_t(run.entry + run.span)];
        if (steps[tail].op == cStore && after.op == foReturnLocal &&
            after.d == calcSlotOf(steps[tail].target)) {
            steps[tail].op = cStoreReturn;
            continue;
        }
        const bool jumps = steps[tail].op == cJump || steps[tail].op == cJumpIf;
        if (jumps) steps[tail].jumpNext = run.target;
        link(tail, true, jumps);
    }
    for (const auto& [i, forStep] : forStepSteps)
        link(std::size_t(forStep), true, true);
    // Each step's code, its operator and sources as they stand now.
    void* const* handlers = calcHandlers();
    for (std::size_t s = firstStep; s < steps.size(); ++s) {
        CalcStep& step = steps[s];
        step.code = step.op < cOperatorCount ? calcCode(step.op, step.leftSource, step.rightSource)
                                             : calcTailCode(step.op);
        if (handlers) step.handler = handlers[step.code];
    }
}

} // namespace vorn::vm_detail

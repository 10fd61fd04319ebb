// Derives the pre-decoded array from the linked instruction list, routine by
// routine as runs first may reach them: every instruction's own decoded form
// (vm_link.cpp), the calls, the superinstructions of the common shapes, and
// each routine's operand check, done once here so that the fast loop indexes
// the stack without checking each access.

#include "engine/runtime/debug_breakpoints.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/runtime/vm_calc.h"
#include "engine/runtime/vm_fast.h"
#include "engine/runtime/vm_internal.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <span>

namespace vorn {

using namespace vm_detail;

namespace {

// Whether an entry from `first` to `last` is a block edge.
bool anyEdge(const FastArray& fast, int first, int last) {
    for (int i = first; i <= last; ++i)
        if (isEdge(fast[std::size_t(i)])) return true;
    return false;
}

// What a call checks to take its callee's Prepare along, in bytes of the
// stack: the depth its arguments and the callee's lowest local need (k.i),
// and how far beyond that the depth may go so that the callee's locals fit
// above (d; a depth never fits when the callee's operands are unchecked).
// And the callee's local count (c: where its result is), and where the
// callee goes on after its Prepare (b).
void prepareCalls(FastArray& fast, std::span<const int> calls) {
    constexpr std::int64_t slot = sizeof(Variant);
    constexpr std::int64_t size = TatVirtualMachine::kStackSize;
    for (const int i : calls) {
        FastCode& f = fast[std::size_t(i)];
        const FastCode& callee = fast[std::size_t(f.a)];
        f.c = callee.a;
        const std::int64_t low = std::max(std::int64_t(f.op2), -std::int64_t(callee.b));
        const std::int64_t high = size - std::max(std::int64_t(callee.a), std::int64_t(callee.c) + 1);
        const std::int64_t offset = (std::int64_t(f.a) + 1 - i) * std::int64_t(sizeof(FastCode));
        f.b = std::int32_t(offset);
        if ((callee.flags & fVerified) && low <= high && offset == f.b) {
            f.k.i = low * slot;
            f.d = std::int32_t((high - low) * slot);
        } else {
            f.k.i = (size + 1) * slot;
            f.d = 0;
        }
    }
}

// The end of a function: its result pushed and the return, one step; a plain
// jump there (the end of a then branch) takes that step itself.
void fuseReturns(FastArray& fast, std::span<const int> rets, std::span<const int> jumps) {
    std::vector<int> returns;
    for (const int r : rets) {
        if (r == 0) continue;
        FastCode& f = fast[std::size_t(r) - 1];
        if (f.op == foPushVar && f.single == foPushVar && !isEdge(fast[std::size_t(r)])) {
            f.op = foReturnLocal;
            f.d = f.a;
            returns.push_back(r - 1);
        }
    }
    for (const int i : jumps) {
        FastCode& f = fast[std::size_t(i)];
        if (f.op == foJump && fast[std::size_t(f.a)].op == foReturnLocal) {
            f.op = foReturnLocal;
            f.d = fast[std::size_t(f.a)].d;
            returns.push_back(i);
        }
    }
    // The result stored right before: `Result := ...` as the last statement,
    // or a local copied to it (`Result := N`).
    for (const int r : returns) {
        if (r == 0) continue;
        FastCode& f = fast[std::size_t(r) - 1];
        if (f.op == foCopyVar && f.b == fast[std::size_t(r)].d) {
            f.op = foCopyReturn;
            continue;
        }
        if (f.op == foStoreVar) {
            f.op = foStoreReturn;
            f.d = fast[std::size_t(r)].d;
            // A sum of two pushed values stored and returned (`Result := F(A) + F(B)`).
            if (r >= 2 && f.a == f.d) {
                FastCode& sum = fast[std::size_t(r) - 2];
                if (sum.op == foAdd && sum.single == foAdd) sum.op = foAddReturn;
            }
        }
    }
}

// A constant argument, or one computed by two integer operands, right
// before the call; a local plus or minus a constant (`F(N - 1)`) as one
// addition.
void fuseCallArguments(FastArray& fast, std::span<const int> calls) {
    for (const int c : calls) {
        if (c < 1) continue;
        FastCode& f = fast[std::size_t(c) - 1];
        if (f.op == foPushInt && !isEdge(fast[std::size_t(c)])) f.op = foConstCall;
    }
    for (const int c : calls) {
        if (c < 3) continue;
        FastCode& f = fast[std::size_t(c) - 3];
        if (f.op != foOperands || isEdge(fast[std::size_t(c)])) continue;
        f.op = foOperandsCall;
        if (f.flags == fRightConst && (f.op2 == inOperAdd || (f.op2 == inOperSub && f.k.i != INT64_MIN))) {
            f.op = foLocalAddCall;
            if (f.op2 == inOperSub) f.k.i = -f.k.i;
        }
    }
}

// An element of an array compared with a local for a conditional jump, as
// loop conditions test them (`while A[I] < P do`):
//   PushVar I; PushIdxVar|PushGlobalIdxVar A; PushVar P; comparison; JumpIf
void findElementJumps(FastArray& fast, std::span<const int> elementReads, std::vector<int>& found) {
    const int count = int(fast.size()) - 1;
    for (const int read : elementReads) {
        const int i = read - 1;
        if (i < 0 || i + 4 >= count) continue;
        const FastCode& element = fast[std::size_t(i) + 1];
        const FastCode& other = fast[std::size_t(i) + 2];
        const FastCode& jump = fast[std::size_t(i) + 4];
        if (fast[std::size_t(i)].op != foPushVar || element.single != foPushIdx ||
            other.single != foPushVar || fast[std::size_t(i) + 3].single != foCompare ||
            jump.single != foJumpIf || anyEdge(fast, i + 1, i + 4))
            continue;
        FastCode& f = fast[std::size_t(i)];
        f.op = foElementJump;
        f.span = 5;
        f.b = element.a;
        f.d = other.a;
        f.c = jump.a;
        f.op2 = fast[std::size_t(i) + 3].sub;
        f.flags = std::uint8_t((element.flags & fGlobal) | (jump.flags & fWhenTrue));
        found.push_back(i);
    }
}

// The entries of two number operands and an operator, each once, in one
// pass over them:
// - two locals compared for a jump (`if I <= J then`), read without
//   deciding where each comes from;
// - a local compared with a constant for a jump (`if N < 2 then`): one
//   comparison a < k, its outcome inverted for >= and >, the jump's sense
//   folded in (taken when the outcome differs from flags & fWhenTrue);
// - a local stepped by a constant (`I := I + 1`): PushVar I; PushInteger k;
//   OperAdd|OperSub; StoreVar I, one addition, and a plain jump right after
//   it (the loop's way back) taken in the same step;
// - two number operands over locals alone, or a local and an integer
//   constant on the right, read without deciding where each comes from.
void fuseOperands(FastArray& fast, const std::vector<int>& operands) {
    const std::size_t count = fast.size();
    for (const int index : operands) {
        const std::size_t i = std::size_t(index);
        FastCode& f = fast[i];
        if (f.op == foOperandsJump) {
            if (!(f.flags & ~fWhenTrue)) {
                f.op = foLocalsJump;
                continue;
            }
            if ((f.flags & ~(fRightConst | fWhenTrue)) || !(f.flags & fRightConst)) continue;
            bool invert;
            switch (f.op2) {
            case inOperLess: // a < k
                invert = false;
                break;
            case inOperGE: // not a < k
                invert = true;
                break;
            case inOperLE: // a < k + 1
            case inOperGreater:
                if (f.k.i == INT64_MAX) continue;
                ++f.k.i;
                invert = f.op2 == inOperGreater;
                break;
            default:
                continue;
            }
            const bool whenTrue = f.flags & fWhenTrue;
            f.op = foLocalLessJump;
            f.flags = invert == whenTrue ? fWhenTrue : 0;
            continue;
        }
        if (f.op != foOperands && f.op != foOperandsStore) continue;
        if (f.op == foOperandsStore && i + 4 < count && f.flags == fRightConst && f.c == f.a &&
            (f.op2 == inOperAdd || (f.op2 == inOperSub && f.k.i != INT64_MIN))) {
            f.op = foLocalStep;
            if (f.op2 == inOperSub) f.k.i = -f.k.i;
            const FastCode& after = fast[i + 4];
            f.d = after.op == foJump && after.single == foJump ? after.a : std::int32_t(i + 4);
            continue;
        }
        const std::uint8_t sources = f.flags & (fLeftConst | fRightConst | fLeftGlobal | fRightGlobal);
        if ((f.op2 & kDoubleConstant) || (sources != 0 && sources != fRightConst)) continue;
        if (f.op == foOperands)
            f.op = sources ? foOperandsLocalConst : foOperandsLocals;
        else
            f.op = sources ? foStoreLocalConst : foStoreLocals;
        // The store as a procedure's last statement: the return taken along.
        if (f.op != foOperandsLocals && f.op != foOperandsLocalConst && i + 4 < count) {
            const FastCode& after = fast[i + 4];
            if (after.op == foRet && after.single == foRet)
                f.op = f.op == foStoreLocals ? foStoreLocalsReturn : foStoreLocalConstReturn;
        }
    }
}

// The three statements that move one element at a local index, each one
// step of its own instead of a run: `T := A[I]` (PushVar I; PushIdx A;
// StoreVar T) and `A[J] := T` (PushVar T; PushVar J; StoreIdx A), and
// `A[I] := B[J]` (PushVar J; PushIdx B; PushVar I; StoreIdx A), which
// copies one element to another. The entry keeps a: the local its PushVar
// pushes; a run chained to it goes on with the run's steps, which stay.
void fuseElementMoves(FastArray& fast, const std::vector<CalcStep>& steps, const std::vector<CalcRun>& runs) {
    const auto slot = [](std::int32_t offset) { return calcSlotOf(offset); };
    for (const CalcRun& run : runs) {
        FastCode& f = fast[std::size_t(run.entry)];
        if (!run.entered || f.single != foPushVar || f.op2 > 1) continue;
        const CalcStep* step = &steps[std::size_t(f.d)];
        const CalcStep& tail = step[f.op2];
        const bool element = f.op2 == 1 && step[0].op == cElement && step[0].rightSource == csLocal &&
                             slot(step[0].right) == f.a;
        if (f.span == 3 && element && (tail.op == cStore || tail.op == cStoreBack)) {
            f.op = foElementLoad;
            f.flags = step[0].leftSource == csGlobal ? fGlobal : 0;
            f.b = slot(step[0].left);
            f.c = slot(tail.target);
        } else if (f.span == 3 && f.op2 == 0 && tail.op == cStoreElement && tail.leftSource == csLocal &&
                   slot(tail.left) == f.a && tail.rightSource == csLocal) {
            f.op = foElementStore;
            f.flags = tail.targetSource == csGlobal ? fGlobal : 0;
            f.b = slot(tail.target);
            f.d = slot(tail.right);
        } else if (f.span == 4 && element && tail.op == cStoreElement && tail.rightSource == csLocal) {
            f.op = foElementCopy;
            f.flags = std::uint8_t((step[0].leftSource == csGlobal ? fLeftGlobal : 0) |
                                   (tail.targetSource == csGlobal ? fRightGlobal : 0));
            f.b = slot(step[0].left);
            f.c = slot(tail.target);
            f.d = slot(tail.right);
        }
    }
}

// A loop that steps a local until an element at it stops the loop
// (`while A[I] < P do I := I + 1`): the ElementJump of its condition, whose
// way on (+5) is the LocalStep of the body leading straight back to it, runs
// both in one step until the loop ends.
void fuseElementScans(FastArray& fast, const std::vector<int>& elementJumps) {
    const std::size_t count = fast.size();
    for (const int index : elementJumps) {
        const std::size_t i = std::size_t(index);
        if (i + 5 >= count) continue;
        FastCode& f = fast[i];
        if (f.op == foElementJump && fast[i + 5].op == foLocalStep && fast[i + 5].d == std::int32_t(i))
            // The comparisons < and >, each a step of its own.
            f.op = f.op2 == inOperLess      ? foElementScanLess
                   : f.op2 == inOperGreater ? foElementScanGreater
                                            : foElementScan;
    }
}

// The entries of one routine, from `begin` to before `end`, that the passes
// deriving its superinstructions visit, gathered into `lists` in list order
// when the routine gets them rather than for every routine at the link:
// calls, jumps, returns, comparisons, operators, element reads, and the starts of two
// number pushes in a row (where an arithmetic run may start); and the
// roles of its entries and of the entry after it. An entry's single step
// and block edge mark are set once by the link, so the gathering finds what
// the link's walk would have found.
RunRoles gatherRoutine(const FastArray& fast, int begin, int end, FastLinkLists& lists) {
    lists.calls.clear();
    lists.jumps.clear();
    lists.rets.clear();
    lists.compares.clear();
    lists.operators.clear();
    lists.elementReads.clear();
    lists.pushes.clear();
    lists.roles.resize(std::size_t(end - begin) + 1);
    for (int i = begin; i <= end; ++i)
        lists.roles[std::size_t(i - begin)] = entryRole(fast[std::size_t(i)]);
    const RunRoles roles(lists.roles, begin);
    for (int i = begin; i < end; ++i) {
        const std::uint8_t single = fast[std::size_t(i)].single;
        if (single == foCall)
            lists.calls.push_back(i);
        else if (single == foJump)
            lists.jumps.push_back(i);
        else if (single == foRet)
            lists.rets.push_back(i);
        else if (single == foPushIdx)
            lists.elementReads.push_back(i);
        else if (single == foCompare)
            lists.compares.push_back(i);
        // The comparisons are operators too.
        if (single == foCompare || (single >= foAdd && single <= foMod)) lists.operators.push_back(i);
        if (roles[i] & RunPush) lists.pushes.push_back(i);
    }
    return roles;
}

} // namespace

int TatVirtualMachine::fastIndexOf(const TSimplifiedCode* code) const {
    if (!code || code->linkStamp() != FFastStamp) return -1;
    const int index = code->vFastIndex;
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(FFast.size()) ||
        FFast[std::size_t(index)].src != code)
        return -1;
    return index;
}

void TatVirtualMachine::HostProcRewritten(const TSimplifiedCode& code) {
    const int index = fastIndexOf(&code);
    if (index < 0 || !IsHostMemberCall(code.OpCode)) return;
    FastCode& entry = FFast[std::size_t(index)];
    if (entry.single != foHostCall) return;
    entry.k.data = code.vProc.data;
    // What its first run decided from the procedure is decided on its next run again.
    entry.op = foHostCall;
    entry.op2 = 0;
    entry.a = entry.b = 0;
}

bool TatVirtualMachine::sameFastRoutine(int from, int to) const {
    // The routine of an entry: the last Prepare at or before it (none for
    // the global code).
    const auto routineOf = [&](int i) {
        return std::upper_bound(FFastRoutines.begin(), FFastRoutines.end(), i) - FFastRoutines.begin();
    };
    return routineOf(from) == routineOf(to);
}

void TatVirtualMachine::fuseFastCode() {
    FCalcSteps.clear();
    FCalcSlots.assign(kCalcRegisters, CalcValue());
    // A routine's entries come when a run of the fast loop first may reach
    // it, its superinstructions when such a run starts where no other runs
    // (readyFastRun): most routines of a large script never run. Until then
    // its entries are zero bytes, and then each its own single step, which
    // is what a superinstruction falls back to.
    FUnfused.reset();
    if (FFastRoutines.empty()) return;
    FUnfused = std::make_unique<FastLinkLists>();
    FUnfused->state.assign(FFastRoutines.size(), rsWaiting);
    FUnfused->unfused = FFastRoutines.size();
}

void TatVirtualMachine::readyFastRun() {
    const int routine = fastRoutineOf(FCurrentInstruction);
    if (routine < 0) return;
    const std::size_t k = std::size_t(routine);
    const bool decode = FUnfused->state[k] == rsWaiting;
    // Superinstructions only while no run of the loop holds the arrays they
    // add to (a nested run leaves any that still wait to their single steps).
    const bool fuse = FFastRuns == 0 && FUnfused->state[k] != rsFused;
    if (!decode && !fuse) return;
    const auto ready = [this, k, decode, fuse] {
        if (decode) decodeReachable(k);
        if (fuse && FUnfused) fuseReachable(k);
    };
    // Decoding follows Next, which a breakpoint leads through its saved
    // copy: every breakpoint is lifted meanwhile, else every later entry of
    // the routine would be one off and one would keep the copy, freed with
    // the breakpoint.
    if (TraDizediBreakPoints::AnyArmed())
        TraDizediBreakPoints::WhileEveryLifted(ready);
    else
        ready();
}

void TatVirtualMachine::decodeReachable(std::size_t routine) {
    FastLinkLists& lists = *FUnfused;
    std::vector<std::size_t> due{routine};
    std::vector<int> calls;
    try {
        while (!due.empty()) {
            const std::size_t k = due.back();
            due.pop_back();
            if (lists.state[k] != rsWaiting) continue;
            lists.state[k] = rsDecoded;
            decodeRoutine(k, calls, due);
        }
        // Every callee's Prepare is complete now: the calls take it along.
        prepareCalls(FFast, calls);
    } catch (...) {
        dropFastCode();
        throw;
    }
}

void TatVirtualMachine::fuseReachable(std::size_t routine) {
    FastLinkLists& lists = *FUnfused;
    const std::vector<int>& prepares = FFastRoutines;
    const int count = int(FFast.size()) - 1;
    std::vector<int> due{prepares[routine]};
    while (!due.empty()) {
        const std::size_t k =
            std::size_t(std::lower_bound(prepares.begin(), prepares.end(), due.back()) - prepares.begin());
        due.pop_back();
        if (lists.state[k] == rsFused) continue;
        try {
            // Written with the first routine's: every routine its calls reach.
            if (lists.state[k] != rsDecoded)
                throw EInvalidInstruction(
                    QStringLiteral("Routine at entry %1 reached before its entries were written")
                        .arg(prepares[k]));
            lists.state[k] = rsFused;
            --lists.unfused;
            const int begin = prepares[k];
            const int end = k + 1 < prepares.size() ? prepares[k + 1] : count;
            fuseRoutine(lists, begin, end);
        } catch (...) {
            // A routine left half derived has no array the fast loop could enter.
            dropFastCode();
            throw;
        }
        // The routine's calls, as its superinstructions gathered them.
        for (const int c : lists.calls)
            due.push_back(FFast[std::size_t(c)].a);
    }
    if (lists.unfused == 0) FUnfused.reset();
}

// The superinstructions of the entries from `begin` (a routine's Prepare) to
// `end` (the next Prepare, or the end): the passes over the gathered entries
// of that stretch.
void TatVirtualMachine::fuseRoutine(FastLinkLists& lists, int begin, int end) {
    const int count = int(FFast.size()) - 1;
    auto at = [&](int i) -> const TSimplifiedCode* {
        return i >= 0 && i < count ? FFast[std::size_t(i)].src : nullptr;
    };
    // Each entry's part in a run, block edges included (RunEdge).
    const RunRoles roles = gatherRoutine(FFast, begin, end, lists);
    const std::span<const int> calls = lists.calls, jumps = lists.jumps, rets = lists.rets,
                               compares = lists.compares, operators = lists.operators;
    // The entries the passes below make superinstructions of, in list order.
    std::vector<int> operands, forSteps, elementJumps;
    operands.reserve(operators.size());

    // A comparison right before its conditional jump: one step.
    for (const int i : compares) {
        if (i + 1 >= count) continue;
        FastCode& f = FFast[std::size_t(i)];
        const FastCode& jump = FFast[std::size_t(i) + 1];
        if (jump.single == foJumpIf && !isEdge(f) && !isEdge(jump)) {
            f.op = foCompareJump;
            f.c = jump.a;
            f.flags = jump.flags & fWhenTrue;
        }
    }

    // Two number operands (a local, a global, an integer or Double constant)
    // and an arithmetic operator: pushed, stored, or compared for a
    // conditional jump.
    for (const int o : operators) {
        const int i = o - 2;
        if (i < 0) continue;
        const FastCode& left = FFast[std::size_t(i)];
        const FastCode& right = FFast[std::size_t(i) + 1];
        const FastCode& op = FFast[std::size_t(i) + 2];
        if (!isNumberPush(left.single) || !isNumberPush(right.single) ||
            ((roles[i] | roles[i + 1] | roles[i + 2]) & RunEdge))
            continue;
        const bool leftConst = left.single == foPushInt || left.single == foPushDouble;
        const bool rightConst = right.single == foPushInt || right.single == foPushDouble;
        if (leftConst && rightConst) continue;
        FastCode& f = FFast[std::size_t(i)];
        std::uint8_t flags = 0;
        if (leftConst) flags |= fLeftConst;
        if (left.single == foPushGlobal) flags |= fLeftGlobal;
        if (rightConst) flags |= fRightConst;
        if (right.single == foPushGlobal) flags |= fRightGlobal;
        const FastCode& constant = leftConst ? left : right;
        const bool constantDouble = (leftConst || rightConst) && constant.single == foPushDouble;
        const std::uint8_t opCode = op.sub;
        // roles[count] is RunEdge: no entry after the last instruction.
        const bool hasAfter = !(roles[i + 3] & RunEdge);
        const FastCode& after = FFast[std::size_t(i) + 3];
        if (op.single >= foAdd && op.single <= foMod) {
            f.op = foOperands;
            f.span = 3;
            if (hasAfter && (after.single == foStoreVar || after.single == foStoreVarRef ||
                             after.single == foStoreGlobal)) {
                f.op = foOperandsStore;
                f.span = 4;
                f.c = after.a;
                if (after.single == foStoreGlobal) flags |= fGlobal;
                if (after.single == foStoreVarRef) flags |= fStoreRef;
            }
        } else if (op.single == foCompare && !constantDouble && hasAfter && after.single == foJumpIf) {
            f.op = foOperandsJump;
            f.span = 4;
            f.c = after.a;
            if (after.flags & fWhenTrue) flags |= fWhenTrue;
        } else {
            continue;
        }
        // Read before f is written: f is the left operand's own entry.
        const std::int32_t leftSlot = leftConst ? 0 : left.a;
        const std::int32_t rightSlot = rightConst ? 0 : right.a;
        const double real = constant.k.d;
        const std::int64_t value = constant.k.i;
        f.op2 = opCode;
        f.flags = flags;
        f.a = leftSlot;
        f.b = rightSlot;
        if (constantDouble) {
            f.op2 |= kDoubleConstant;
            f.k.d = real;
        } else {
            f.k.i = (leftConst || rightConst) ? value : 0;
        }
        operands.push_back(i);
    }

    // The step and test of a for loop: constant step + I, a jump back to the
    // loop head, which stores I and compares it with the stop value (I a
    // local, or a global: PushGlobalVar, StoreGlobalVar):
    //   i: PushInteger k; PushVar I; OperAdd; Jump t
    //   t: StoreVar I; PushVar I; PushVar Stop; OperLE|OperGE; JumpIfFalse e
    for (const int j : jumps) {
        const int i = j - 3;
        if (i < 0) continue;
        const std::uint8_t push = FFast[std::size_t(i) + 1].single;
        if (FFast[std::size_t(i)].single != foPushInt || (push != foPushVar && push != foPushGlobal) ||
            FFast[std::size_t(i) + 2].single != foAdd)
            continue;
        const bool global = push == foPushGlobal;
        const TSimplifiedCode* step = at(i);
        const TSimplifiedCode* var = at(i + 1);
        const TSimplifiedCode* add = at(i + 2);
        if (step->OpCode != inPushInteger || step->vByte || add->OpCode != inOperAdd ||
            FFast[std::size_t(i) + 3].single != foJump || anyEdge(FFast, i, i + 3))
            continue;
        const int t = FFast[std::size_t(i) + 3].a;
        const TSimplifiedCode* store = at(t);
        const TSimplifiedCode* again = at(t + 1);
        const TSimplifiedCode* stop = at(t + 2);
        const TSimplifiedCode* test = at(t + 3);
        if (!store || !again || !stop || !test || !at(t + 4) ||
            FFast[std::size_t(t)].single != (global ? foStoreGlobal : foStoreVar) ||
            store->vInteger != var->vInteger || FFast[std::size_t(t) + 1].single != push ||
            again->vInteger != var->vInteger || stop->OpCode != inPushVar ||
            (test->OpCode != inOperLE && test->OpCode != inOperGE) ||
            FFast[std::size_t(t) + 4].single != foJumpIf || (FFast[std::size_t(t) + 4].flags & fWhenTrue) ||
            t + 4 < begin || t + 4 >= end || t + 5 > count || anyEdge(FFast, t, t + 4))
            continue;
        FastCode& f = FFast[std::size_t(i)];
        f.op = foForStep;
        f.k.i = step->valueInt64;
        f.a = var->vInteger;
        f.b = stop->vInteger;
        f.c = FFast[std::size_t(t) + 4].a; // the loop's exit
        f.d = t + 5;                       // the loop's body
        f.op2 = test->OpCode;
        if (global) f.flags |= fGlobal;
        forSteps.push_back(i);
    }

    findElementJumps(FFast, lists.elementReads, elementJumps);
    const std::size_t firstCalcStep = FCalcSteps.size();
    std::vector<CalcRun> runs;
    findCalculations(FFast, roles, lists.pushes, FCalcSteps, FCalcSlots, runs);

#ifndef NDEBUG
    // Every local a superinstruction reads or writes is one that a single
    // step it covers reads or writes: the routines' checks gathered from the
    // single steps cover the superinstructions too. Debug builds make sure.
    auto reach = [&](int i, int slot) {
        if (slot < FFast[std::size_t(begin)].b || slot > FFast[std::size_t(begin)].c)
            throw EInvalidInstruction(
                QStringLiteral("Local %1 of entry %2 left out of its routine's check").arg(slot).arg(i));
    };
    auto reachOperands = [&](int i) {
        const FastCode& f = FFast[std::size_t(i)];
        switch (f.op) {
        case foOperands:
        case foOperandsStore:
        case foOperandsJump:
            if (!(f.flags & (fLeftConst | fLeftGlobal))) reach(i, f.a);
            if (!(f.flags & (fRightConst | fRightGlobal))) reach(i, f.b);
            if (f.op == foOperandsStore && !(f.flags & fGlobal)) reach(i, f.c);
            break;
        case foForStep:
            if (!(f.flags & fGlobal)) reach(i, f.a);
            reach(i, f.b);
            break;
        case foElementJump:
            reach(i, f.a);
            reach(i, f.d);
            if (!(f.flags & fGlobal)) reach(i, f.b);
            break;
        case foCalc:
            calcLocals(f, FCalcSteps, [&](int slot) { reach(i, slot); });
            break;
        default:
            break;
        }
    };
    for (const std::vector<int>* heads : {&operands, &forSteps, &elementJumps})
        for (const int i : *heads)
            reachOperands(i);
    for (const CalcRun& run : runs)
        reachOperands(run.entry);
#endif
    fuseReturns(FFast, rets, jumps);
    fuseCallArguments(FFast, calls);
    fuseOperands(FFast, operands);
    fuseElementScans(FFast, elementJumps);
    chainCalculations(FFast, begin, end, FCalcSteps, FCalcSlots, firstCalcStep, runs, forSteps);
    // After the chains: a run going on at such a step goes on with its steps.
    fuseElementMoves(FFast, FCalcSteps, runs);
}

} // namespace vorn

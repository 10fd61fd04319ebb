// Linking: every instruction gets its handler and its resolved targets (jump
// targets, callees, classes, fixed instances and member procedures), so that
// the execution loop neither searches nor decodes. One walk over the list
// links each instruction and decodes it into its entry of the pre-decoded
// array; the targets, which may lie ahead, follow once every instruction has
// its entry; the superinstructions are derived last (vm_fast_link.cpp).

#include "engine/runtime/host_call_site.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/runtime/vm_calc.h"
#include "engine/runtime/vm_internal.h"

#include <atomic>
#include <climits>
#include <vector>

namespace vorn {

using namespace vm_detail;

namespace {

// The handler runs the current instruction of whichever machine calls it.
void computeThunk(void*, TatVirtualMachine& machine) {
    if (TSimplifiedCode* code = machine.CurrentInstruction()) machine.ComputeInstruction(*code);
}

std::uint32_t nextLinkStamp() {
    static std::atomic<std::uint32_t> last{0};
    std::uint32_t stamp = ++last;
    if (stamp == 0) stamp = ++last; // 0 marks an instruction no machine linked
    return stamp;
}

} // namespace

TGenericProc TatVirtualMachine::ComputeProc() {
    return GenericProc(TMachineProc{&computeThunk, this});
}

void TatVirtualMachine::SolveAbsoluteAddressing() {
    if (!FScript || FScript->solvedAddressing()) return;
    if (!FScript->isCompiled()) FScript->compile();

    m_constants.clear();
    m_hostCallSites.clear();
    m_entryPoints.clear();
    try {
        FastLinkLists lists;
        linkList(std::max(FScript->codeLine() + 1, 0), lists);
        fuseFastCode(lists);
    } catch (...) {
        // A list that failed to link has no array the fast loop could enter.
        m_fast.clear();
        m_fastRoutines.clear();
        throw;
    }
    FScript->setSolvedAddressing(true);
    m_linkedScript = true;
    m_entryPointsDue = true;
    FFastSolving = true;
}

namespace {

bool globalSlot(int slot) {
    return slot >= 0 && slot < TatVirtualMachine::kStackSize;
}

// Each routine's locals are checked once when it starts: the lowest and
// highest local slot any of its decoded instructions reaches, gathered in
// its Prepare's b and c (none before the first Prepare).
void reach(FastCode* prepare, int slot) {
    if (!prepare) return;
    prepare->b = std::min(prepare->b, slot);
    prepare->c = std::max(prepare->c, slot);
}

} // namespace

// The instructions the walk meets less often, out of its loop: their links
// and entries. Returns the entry's operation.
std::uint8_t TatVirtualMachine::linkSeldom(TSimplifiedCode& code, FastCode& f, int i, FastCode* prepare,
                                           FastLinkLists& lists) {
    switch (code.OpCode) {
    case inPrepare:
        f.a = code.vInteger;
        f.b = INT_MAX;
        f.c = INT_MIN;
        m_fastRoutines.push_back(i);
        return foPrepare;
    case inPushClass:
    case inCastClass:
        if (code.vInteger != -1) code.vPointer = linkClass(code.vInteger, code.vString);
        return foSlow;
    case inCall:
        code.vPointer = FScript->externalCallTarget(code);
        lists.targets.push_back(i);
        return foSlow;
    case inVarTestString:
        lists.targets.push_back(i);
        // The tested text, ready to compare without allocating.
        m_constants.emplace_back(code.vString.left(std::max(code.vInteger3, 0)));
        code.setPointer2(&m_constants.back());
        return foSlow;
    case inPushString:
        code.vPointer = &m_constants.emplace_back(code.vString);
        f.k.v = static_cast<const Variant*>(code.vPointer);
        return foPushValue;
    case inStoreVarString:
    case inStoreVarRefString:
        code.vPointer = &m_constants.emplace_back(code.vString.left(std::max(code.vInteger3, 0)));
        return foSlow;
    case inCallProc:
        linkCallProc(code, false);
        return foHostCall;
    case inCallClassProc:
        linkCallProc(code, true);
        return foHostCall;
    case inPushConst:
        if (code.vByte > ccNil) return foSlow;
        f.k.v = &coreConst(code.vByte);
        return foPushValue;
    case inPushOutput:
        f.a = code.vInteger;
        return foPushOutput;
    case inStoreVarInteger:
        if (code.vByte) return foSlow;
        reach(prepare, f.a = code.vInteger);
        f.k.i = code.valueInt64;
        return foStoreVarInt;
    case inCopyVar:
        reach(prepare, f.a = code.vInteger);
        reach(prepare, f.b = code.vInteger2);
        return foCopyVar;
    case inPushIdxVar:
    case inPushGlobalIdxVar:
    case inStoreIdxVar:
    case inStoreIdxVarRef:
    case inStoreGlobalIdxVar: {
        const bool isGlobal = code.OpCode == inPushGlobalIdxVar || code.OpCode == inStoreGlobalIdxVar;
        if (code.vByte != 1 || (isGlobal && !globalSlot(code.vInteger))) return foSlow;
        const std::uint8_t op =
            code.OpCode == inPushIdxVar || code.OpCode == inPushGlobalIdxVar ? foPushIdx : foStoreIdx;
        f.a = code.vInteger;
        lists.elements = true;
        if (isGlobal)
            f.flags |= fGlobal;
        else
            reach(prepare, f.a);
        return op;
    }
    case inPushVarByRef:
        reach(prepare, f.a = code.vInteger);
        return foPushVarRef;
    case inVarTest:
    case inVarTestInteger:
    case inVarTestDouble:
    case inVarTestVar:
    case inTestIfFalse:
    case inTestIfTrue:
    case inTryFinally:
    case inTryExcept:
        lists.targets.push_back(i);
        return foSlow;
    default:
        return foSlow;
    }
}

void TatVirtualMachine::linkList(int count, FastLinkLists& lists) {
    m_fast.clear();
    // One entry per instruction and one more: running past the end returns.
    m_fast.resize(std::size_t(count) + 1);
    FastCode* const entries = m_fast.data();
    const std::uint32_t stamp = m_fastStamp = nextLinkStamp();
    // The handler carries the link's stamp to every instruction it binds.
    SharedProcBinder compute(ComputeProc(), std::size_t(count), stamp);
    lists.targets.reserve(std::size_t(count / 8) + 16);
    m_fastRoutines.clear();
    m_fastRoutines.reserve(std::size_t(count / 32) + 4);

    // Every instruction alone; a routine's locals gathered in its Prepare
    // (the routine runs from its Prepare to the next one).
    FastCode* prepare = nullptr;
    std::uint16_t routine = kGlobalCodeRoutine;
    int i = 0;
    for (TSimplifiedCode* code = FScript->firstInstruction(); code && i < count; code = code->Next, ++i) {
        code->vFastIndex = i; // with the mark beside it: one store
        code->vBlockEdge = 0;
        code->vPointer = nullptr;
        compute.bind(code->Compute);
        const TInstruction opCode = code->OpCode;
        FastCode& f = entries[i];
        if (opCode == inPrepare) {
            prepare = &f;
            // The next number; none once they run out.
            if (routine != kUnnumberedRoutine)
                routine = routine == UINT16_MAX ? kUnnumberedRoutine : routine + 1;
        }
        f.routine = routine;
        f.src = code;
        f.sub = opCode;
        std::uint8_t op = foSlow;
        switch (opCode) {
        case inPushInteger:
            if (!code->vByte) {
                op = foPushInt;
                f.k.i = code->valueInt64;
            }
            break;
        case inPushDouble:
            op = foPushDouble;
            f.k.d = code->vDouble;
            break;
        case inPushVar:
            op = foPushVar;
            reach(prepare, f.a = code->vInteger);
            break;
        case inPushGlobalVar:
            if (globalSlot(code->vInteger)) {
                op = foPushGlobal;
                f.a = code->vInteger;
            }
            break;
        case inStoreVar:
            op = foStoreVar;
            reach(prepare, f.a = code->vInteger);
            break;
        case inStoreVarRef:
            op = foStoreVarRef;
            reach(prepare, f.a = code->vInteger);
            break;
        case inStoreGlobalVar:
            if (globalSlot(code->vInteger)) {
                op = foStoreGlobal;
                f.a = code->vInteger;
            }
            break;
        case inOperAdd:
            op = foAdd;
            break;
        case inOperSub:
            op = foSub;
            break;
        case inOperMul:
            op = foMul;
            break;
        case inOperDiv:
            op = foDiv;
            break;
        case inOperMod:
            op = foMod;
            break;
        case inJumpIfFalse:
        case inJumpIfTrue:
        case inJump:
            lists.targets.push_back(i);
            break;
        case inRet:
            op = foRet;
            break;
        case inOperNE:
        case inOperGE:
        case inOperLE:
        case inOperEqual:
        case inOperGreater:
        case inOperLess:
            op = foCompare;
            break;
        default:
            op = linkSeldom(*code, f, i, prepare, lists);
            break;
        }
        f.op = f.single = op;
    }
    // A list shorter than its count ends earlier.
    if (i < count) m_fast.resize(std::size_t(i) + 1);
    FastCode& end = entries[i];
    end.op = end.single = foEnd;

    const int linked = i;
    auto at = [&](std::int32_t index) -> TSimplifiedCode* {
        return index >= 0 && index < linked ? m_fast[std::size_t(index)].src : nullptr;
    };
    // Targets, then jumps and calls decoded (each needs only its target's entry).
    // The targets come in list order: the routine of each, from its Prepare
    // (the start for the global code before the first) to the next Prepare
    // (the end), is found by going on along the Prepares.
    const std::vector<int>& prepares = m_fastRoutines;
    std::size_t nextRoutine = 0;
    for (const int t : lists.targets) {
        while (nextRoutine < prepares.size() && prepares[nextRoutine] <= t)
            ++nextRoutine;
        const int routineBegin = nextRoutine ? prepares[nextRoutine - 1] : 0;
        const int routineEnd = nextRoutine < prepares.size() ? prepares[nextRoutine] : linked;
        // The target `index` when it lies inside the same routine; -1 when it
        // leads elsewhere (the general path then decides). A target given by
        // index is the entry of that index: no look-up from its instruction.
        auto localTarget = [&](std::int32_t index) -> int {
            return index >= routineBegin && index < routineEnd ? index : -1;
        };
        TSimplifiedCode& code = *m_fast[std::size_t(t)].src;
        FastCode& f = m_fast[std::size_t(t)];
        std::uint8_t op = foSlow;
        switch (code.OpCode) {
        case inTryFinally:
        case inTryExcept:
            code.vPointer = at(code.vInteger);
            code.setPointer2(at(code.vInteger2));
            // The loops of try blocks stop there: no handler may step over them.
            for (const std::int32_t edge : {code.vInteger, code.vInteger2})
                if (TSimplifiedCode* target = at(edge)) target->vBlockEdge = 1;
            continue;
        case inJump:
            code.vPointer = at(code.vInteger);
            if (code.vInteger1 <= 0 && (f.a = localTarget(code.vInteger)) >= 0) {
                op = foJump;
            }
            break;
        case inJumpIfFalse:
        case inJumpIfTrue:
            code.vPointer = at(code.vInteger);
            if ((f.a = localTarget(code.vInteger)) >= 0) {
                op = foJumpIf;
                if (code.OpCode == inJumpIfTrue) f.flags |= fWhenTrue;
            }
            break;
        case inCall: {
            // A call of a routine of another list (a debug script's) keeps its target.
            if (!code.vPointer) code.vPointer = at(code.vInteger);
            const int callee = fastIndexOf(static_cast<const TSimplifiedCode*>(code.vPointer));
            if (callee >= 0 && m_fast[std::size_t(callee)].src->OpCode == inPrepare) {
                op = foCall;
                f.a = callee;
                f.op2 = code.vByte;
                lists.calls.push_back(t);
            } else {
                op = foCallNative;
            }
            break;
        }
        default:
            code.vPointer = at(code.vInteger);
            continue;
        }
        f.op = f.single = op;
    }
}

} // namespace vorn

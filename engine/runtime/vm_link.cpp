// Linking: every instruction gets the link's stamp and its resolved targets (jump
// targets, callees, classes, fixed instances and member procedures), so that
// the execution loop neither searches nor decodes. One walk over the list
// links each instruction; the targets, which may lie ahead, follow once the
// walk has met every instruction. The pre-decoded array is only reserved
// then: a routine's entries are decoded when a run first may reach it
// (decodeRoutine), its superinstructions derived after (vm_fast_link.cpp).

#include "engine/model/classes.h"
#include "engine/runtime/debug_breakpoints.h"
#include "engine/runtime/host_call_site.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/runtime/vm_calc.h"
#include "engine/runtime/vm_internal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

namespace vorn {

using namespace vm_detail;

namespace {

std::uint32_t nextLinkStamp() {
    static std::atomic<std::uint32_t> last{0};
    std::uint32_t stamp = ++last;
    if (stamp == 0) stamp = ++last; // 0 marks an instruction no machine linked
    return stamp;
}

} // namespace

void TatVirtualMachine::SolveAbsoluteAddressing() {
    if (!FScript || FScript->solvedAddressing()) return;
    if (!FScript->isCompiled()) FScript->compile();

    FConstants.clear();
    FHostCallSites.clear();
    FEntryPoints.clear();
    // Breakpoints may be armed on code not linked yet.
    FBreakPoints->WhileLifted([this] {
        try {
            linkList(std::max(FScript->codeLine() + 1, 0));
            fuseFastCode();
        } catch (...) {
            // A list that failed to link has no array the fast loop could enter.
            dropFastCode();
            FFast.release();
            throw;
        }
    });
    FScript->setSolvedAddressing(true);
    FLinkedScript = true;
    FEntryPointsDue = true;
    FFastSolving = true;
}

void TatVirtualMachine::dropFastCode() {
    // The room stays where it is: a run under way may still hold it.
    FFast.clear();
    FFastRoutines.clear();
    FFastRoutineCode.clear();
    FUnfused.reset();
}

int TatVirtualMachine::fastRoutineOf(const TSimplifiedCode* code) const {
    if (!code || code->OpCode != inPrepare || code->linkStamp() != FFastStamp) return -1;
    const int index = code->vFastIndex;
    const auto at = std::lower_bound(FFastRoutines.begin(), FFastRoutines.end(), index);
    if (at == FFastRoutines.end() || *at != index) return -1;
    const std::size_t routine = std::size_t(at - FFastRoutines.begin());
    // A copy of the instruction carries its stamp and index too.
    return FFastRoutineCode[routine] == code ? int(routine) : -1;
}

namespace {

bool globalSlot(int slot) {
    return slot >= 0 && slot < TatVirtualMachine::kStackSize;
}

bool globalElement(TInstruction op) {
    return op == inPushGlobalIdxVar || op == inStoreGlobalIdxVar;
}

// An element read or store that the fast loop takes in one step: one
// index, and a global array within the globals.
bool elementInOneStep(const TSimplifiedCode& code) {
    switch (code.OpCode) {
    case inPushIdxVar:
    case inPushGlobalIdxVar:
    case inStoreIdxVar:
    case inStoreIdxVarRef:
    case inStoreGlobalIdxVar:
        return code.vByte == 1 && (!globalElement(code.OpCode) || globalSlot(code.vInteger));
    default:
        return false;
    }
}

} // namespace

// The instructions the walk meets less often, out of its loop: their links.
void TatVirtualMachine::linkSeldom(TSimplifiedCode& code, std::vector<TSimplifiedCode*>& targets) {
    switch (code.OpCode) {
    case inPushClass:
    case inCastClass:
        if (code.vInteger == -1) return;
        // The instruction keeps the class from now on: the registry must not free it.
        if (TatClass* cls = linkClass(code.vInteger, code.vString, FFastSolving)) {
            cls->MarkUsedByCode();
            code.vPointer = cls;
        }
        return;
    case inCall:
        code.vPointer = FScript->externalCallTarget(code);
        targets.push_back(&code);
        return;
    case inVarTestString:
        targets.push_back(&code);
        // The tested text, ready to compare without allocating.
        FConstants.emplace_back(code.vString.left(std::max(code.vInteger3, 0)));
        code.setPointer2(&FConstants.back());
        return;
    case inPushString:
        code.vPointer = &FConstants.emplace_back(code.vString);
        return;
    case inStoreVarString:
    case inStoreVarRefString:
        code.vPointer = &FConstants.emplace_back(code.vString.left(std::max(code.vInteger3, 0)));
        return;
    case inCallProc:
        linkCallProc(code, false);
        return;
    case inCallClassProc:
        linkCallProc(code, true);
        return;
    case inVarTest:
    case inVarTestInteger:
    case inVarTestDouble:
    case inVarTestVar:
    case inTestIfFalse:
    case inTestIfTrue:
    case inTryFinally:
    case inTryExcept:
        targets.push_back(&code);
        return;
    default:
        return;
    }
}

namespace {

// What the link walk does with an instruction, by operation: most link
// nothing beyond their handler.
enum LinkKind : std::uint8_t { lkNothing, lkPrepare, lkTarget, lkSeldom };

constexpr std::array<std::uint8_t, 256> linkKinds() {
    std::array<std::uint8_t, 256> kinds{};
    kinds[inPrepare] = lkPrepare;
    for (const TInstruction op : {inJumpIfFalse, inJumpIfTrue, inJump})
        kinds[op] = lkTarget;
    // The operations linkSeldom links.
    for (const TInstruction op :
         {inPushClass, inCastClass, inCall, inVarTestString, inPushString, inStoreVarString,
          inStoreVarRefString, inCallProc, inCallClassProc, inVarTest, inVarTestInteger, inVarTestDouble,
          inVarTestVar, inTestIfFalse, inTestIfTrue, inTryFinally, inTryExcept})
        kinds[op] = lkSeldom;
    return kinds;
}
constexpr std::array<std::uint8_t, 256> kLinkKinds = linkKinds();

// Appends the two operand words of a host-member call to `words`.
void keepCallWords(const TSimplifiedCode& code, std::vector<std::int64_t>& words) {
    words.push_back(code.vSave1);
    words.push_back(code.vSave2);
}

// Appends those of every host-member call from `code` on.
void keepCallWordsFrom(const TSimplifiedCode* code, std::vector<std::int64_t>& words) {
    for (; code; code = code->Next)
        if (IsHostMemberCall(code->OpCode)) keepCallWords(*code, words);
}

} // namespace

void TatVirtualMachine::linkList(int count) {
    // Room for one entry per instruction and one more (running past the end
    // returns), written routine by routine later.
    FFast.reserve(std::size_t(count) + 1);
    const std::uint32_t stamp = FFastStamp = nextLinkStamp();
    // Every instruction carries the link's stamp in its handler word.
    SharedProcBinder stamps(TGenericProc{}, std::size_t(count), stamp);
    std::vector<TSimplifiedCode*> targets;
    targets.reserve(std::size_t(count / 8) + 16);
    FFastRoutines.clear();
    FFastRoutines.reserve(std::size_t(count / 32) + 4);
    FFastRoutineCode.clear();
    FFastRoutineCode.reserve(std::size_t(count / 32) + 4);
    // Every kMarkStride-th instruction, where a target given by index is
    // looked for from.
    constexpr int kMarkShift = 3;
    constexpr int kMarkStride = 1 << kMarkShift;
    std::vector<TSimplifiedCode*> marks(std::size_t(count / kMarkStride) + 1);
    TSimplifiedCode** const markAt = marks.data();

    // The operand words of the host-member calls, kept for the script before
    // they are linked over: the walk keeps those it meets; the rest (past the
    // count, or after the instruction whose link failed) are kept from where
    // it stopped.
    std::vector<std::int64_t>* const words = FScript->callWordsBeforeLink();
    TSimplifiedCode* const first = FScript->firstInstruction();
    const TSimplifiedCode* lastKept = nullptr;
    TSimplifiedCode* code = first;
    int i = 0;
    try {
        for (; code && i < count; code = code->Next, ++i) {
            code->vFastIndex = i; // with the mark beside it: one store
            code->vBlockEdge = 0;
            code->vPointer = nullptr;
            stamps.bind(code->Compute);
            if (!(i & (kMarkStride - 1))) markAt[i >> kMarkShift] = code;
            const std::uint8_t kind = kLinkKinds[code->OpCode];
            if (kind == lkNothing) [[likely]]
                continue;
            switch (kind) {
            case lkPrepare:
                // A routine runs from its Prepare to the next one.
                FFastRoutines.push_back(i);
                FFastRoutineCode.push_back(code);
                break;
            case lkTarget:
                targets.push_back(code);
                break;
            default:
                if (words && IsHostMemberCall(code->OpCode)) {
                    keepCallWords(*code, *words);
                    lastKept = code;
                }
                linkSeldom(*code, targets);
                break;
            }
        }
    } catch (...) {
        if (words) keepCallWordsFrom(lastKept ? lastKept->Next : first, *words);
        throw;
    }
    if (words) keepCallWordsFrom(code, *words);
    // A list shorter than its count ends earlier.
    FFast.resize(std::size_t(i) + 1);
    FastCode& end = FFast[std::size_t(i)];
    end = FastCode{};
    end.op = end.single = foEnd;

    const int linked = i;
    auto at = [&](std::int32_t index) -> TSimplifiedCode* {
        if (index < 0 || index >= linked) return nullptr;
        TSimplifiedCode* code = marks[std::size_t(index) >> kMarkShift];
        for (int n = index & (kMarkStride - 1); n; --n)
            code = code->Next;
        return code;
    };
    for (TSimplifiedCode* const target : targets) {
        TSimplifiedCode& code = *target;
        switch (code.OpCode) {
        case inTryFinally:
        case inTryExcept: {
            TSimplifiedCode* const handler = at(code.vInteger);
            TSimplifiedCode* const after = at(code.vInteger2);
            code.vPointer = handler;
            code.setPointer2(after);
            // The loops of try blocks stop there: no handler may step over them.
            for (TSimplifiedCode* const edge : {handler, after})
                if (edge) edge->vBlockEdge = 1;
            break;
        }
        case inCall:
            // A call of a routine of another list (a debug script's) keeps its target.
            if (!code.vPointer) code.vPointer = at(code.vInteger);
            break;
        default:
            code.vPointer = at(code.vInteger);
            break;
        }
    }
}

namespace {

// Each routine's locals are checked once when it starts: the lowest and
// highest local slot any of its decoded instructions reaches, gathered in
// its Prepare's b and c.
void reach(FastCode& prepare, int slot) {
    prepare.b = std::min(prepare.b, slot);
    prepare.c = std::max(prepare.c, slot);
}

// The entries of the operations that take no operand, by operation code
// (foSlow for the others).
constexpr std::array<std::uint8_t, 256> operandFreeEntries() {
    std::array<std::uint8_t, 256> ops{};
    const std::pair<TInstruction, FastOp> entries[] = {
        {inOperAdd, foAdd},     {inOperSub, foSub},     {inOperMul, foMul},       {inOperDiv, foDiv},
        {inOperMod, foMod},     {inOperSlash, foSlash}, {inOperNot, foNot},       {inOperAnd, foAnd},
        {inOperOr, foOr},       {inOperXor, foXor},     {inRet, foRet},           {inOperNE, foCompare},
        {inOperGE, foCompare},  {inOperLE, foCompare},  {inOperEqual, foCompare}, {inOperGreater, foCompare},
        {inOperLess, foCompare}};
    for (const auto& [opCode, entry] : entries)
        ops[opCode] = entry;
    return ops;
}
constexpr std::array<std::uint8_t, 256> kOperandFree = operandFreeEntries();

// The entry of an instruction the decoding meets less often. Returns the
// entry's operation.
std::uint8_t decodeSeldom(const TSimplifiedCode& code, FastCode& f, FastCode& prepare) {
    switch (code.OpCode) {
    case inPrepare:
        f.a = code.vInteger;
        f.b = INT_MAX;
        f.c = INT_MIN;
        return foPrepare;
    case inPushString:
        f.k.v = static_cast<const Variant*>(code.vPointer);
        return foPushValue;
    case inCallProc:
    case inCallClassProc:
        // The procedure's data at hand (HostProcRewritten keeps it current).
        f.k.data = code.vProc.data;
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
        if (!elementInOneStep(code)) return foSlow;
        const bool isGlobal = globalElement(code.OpCode);
        const std::uint8_t op =
            code.OpCode == inPushIdxVar || code.OpCode == inPushGlobalIdxVar ? foPushIdx : foStoreIdx;
        f.a = code.vInteger;
        if (isGlobal)
            f.flags |= fGlobal;
        else
            reach(prepare, f.a);
        return op;
    }
    case inPushVarByRef:
        reach(prepare, f.a = code.vInteger);
        return foPushVarRef;
    default:
        return foSlow;
    }
}

} // namespace

void TatVirtualMachine::decodeRoutine(std::size_t routine, std::vector<int>& calls,
                                      std::vector<std::size_t>& callees) {
    const std::vector<int>& prepares = FFastRoutines;
    const int linked = int(FFast.size()) - 1;
    // The routine runs from its Prepare to the next one (or the end).
    const int begin = prepares[routine];
    const int end = routine + 1 < prepares.size() ? prepares[routine + 1] : linked;
    // A jump's target `index` when it lies inside the routine; -1 when it
    // leads elsewhere (the general path then decides).
    auto localTarget = [&](std::int32_t index) -> int { return index >= begin && index < end ? index : -1; };
    // Its number: the global code has the first, then each routine in list
    // order; none once 16 bits run out.
    const std::uint16_t number = routine + kGlobalCodeRoutine + 1 <= UINT16_MAX
                                     ? std::uint16_t(routine + kGlobalCodeRoutine + 1)
                                     : kUnnumberedRoutine;
    FFast.prepare(std::size_t(begin), std::size_t(end));
    FastCode* const entries = FFast.data();
    FastCode& prepare = entries[begin];
    TSimplifiedCode* code = FFastRoutineCode[routine];
    for (int i = begin; i < end; ++i, code = code->Next) {
        FastCode& f = entries[i];
        // The records of a routine mostly lie one after another in the
        // blocks they were made in, and the link's walk has long left them
        // by now: ask for a later one while this one is decoded (a hint; it
        // never faults, whatever lies at that address).
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(code) +
                                                         8 * sizeof(TSimplifiedCode)));
        f = FastCode{};
        const TInstruction opCode = code->OpCode;
        f.routine = number;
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
        case inJump:
            if (code->vInteger1 <= 0 && (f.a = localTarget(code->vInteger)) >= 0) op = foJump;
            break;
        case inJumpIfFalse:
        case inJumpIfTrue:
            if ((f.a = localTarget(code->vInteger)) >= 0) {
                op = foJumpIf;
                if (opCode == inJumpIfTrue) f.flags |= fWhenTrue;
            }
            break;
        case inTestIfFalse:
        case inTestIfTrue:
            if ((f.a = localTarget(code->vInteger)) >= 0) {
                op = foTestIf;
                if (opCode == inTestIfTrue) f.flags |= fWhenTrue;
            }
            break;
        case inVarTest:
            if ((f.c = localTarget(code->vInteger)) >= 0) {
                op = foVarTest;
                reach(prepare, f.a = code->vInteger2);
                if (code->vByte == 1) f.flags |= fWhenTrue;
            }
            break;
        case inCall: {
            // A routine of this array: its entries come with the caller's.
            const int callee = fastRoutineOf(target(*code));
            if (callee >= 0) {
                op = foCall;
                f.a = prepares[std::size_t(callee)];
                f.op2 = code->vByte;
                calls.push_back(i);
                callees.push_back(std::size_t(callee));
            } else {
                op = foCallNative;
            }
            break;
        }
        default:
            op = kOperandFree[opCode] ? kOperandFree[opCode] : decodeSeldom(*code, f, prepare);
            break;
        }
        // A block edge is where a try block's run may end: the loop comes to
        // its entry and checks (no superinstruction starts there or covers it).
        f.single = op;
        f.op = isEdge(code) ? std::uint8_t(foEdge) : op;
    }
    // The check of the routine's locals, complete now.
    if (prepare.b == INT_MAX) prepare.b = 0;
    if (prepare.c == INT_MIN) prepare.c = 0;
    // Checked only when every local slot lies within the stack's reach of
    // any frame base: the fast loop adds the extremes to the base as they are.
    if (prepare.a >= 0 && prepare.b > -kStackSize && prepare.c < kStackSize) prepare.flags |= fVerified;
    // The next routine's Prepare, where running past this routine's end
    // leads, until its own entries come: a Prepare whose routine is
    // unchecked, where the fast loop goes on in traced steps. The passes
    // deriving this routine's superinstructions read it as they read any
    // Prepare after a routine.
    if (end < linked && !entries[end].src) {
        FastCode& next = entries[end];
        next.src = code;
        next.sub = inPrepare;
        next.single = foPrepare;
        next.op = isEdge(code) ? std::uint8_t(foEdge) : next.single;
        next.span = 1;
    }
}

} // namespace vorn

// The execution loop: every run of the machine. It runs the pre-decoded array
// with the program counter, the stack pointer and the frame base in locals,
// written back to the machine only where something can throw or re-enter.
// Script calls go onto the frame stack. Each handler does the common case
// (plain integers, Doubles, one index) itself and hands everything else to
// the general dispatch of the list instruction, so that every rare case,
// error text and position stays exactly the list's; traced steps run each
// instruction so (see runFastLoop). Threaded dispatch (computed goto) where
// the compiler has it, a switch otherwise.

#include "engine/runtime/vm_fast.h"
#include "engine/model/classes.h"
#include "engine/model/variant_ops.h"
#include "engine/runtime/host_call_site.h"
#include "engine/runtime/host_member_access.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/runtime/vm_calc.h"
#include "engine/runtime/vm_internal.h"
#include "platform/rtl/scope_exit.h"

#include "engine/runtime/debug_breakpoints.h"

#include <algorithm>
#include <bit>
#include <climits>

#if defined(__GNUC__)
#define VORN_THREADED_DISPATCH 1
#endif

namespace vorn {

using namespace vm_detail;

namespace {

// The flags of the trap word tested after an instruction the general
// dispatch ran: all but the yield hook's, which jumps back call, and the
// breakpoints' (what the instruction did to them shows in their count).
constexpr std::uint64_t kAfterStepTrap = ~(std::uint64_t(0xFFFF) << 32);
static_assert(std::endian::native == std::endian::little, "the trap word's flags are its bytes");

// The two operands of a superinstruction by kind and payload bits, each a
// local, a global or its constant (k.i, or the Double k.d where op2 says).
[[gnu::always_inline]] inline void superOperands(const FastCode& f, const Variant* stack, const Variant* bp,
                                                 VarKind& leftKind, std::int64_t& left, VarKind& rightKind,
                                                 std::int64_t& right) {
    auto read = [&](std::uint8_t isConst, std::uint8_t isGlobal, std::int32_t slot, VarKind& kind,
                    std::int64_t& bits) {
        if (f.flags & isConst) {
            kind = (f.op2 & kDoubleConstant) ? varDouble : varInt64;
            bits = f.k.i;
            return;
        }
        const Variant& v = ((f.flags & isGlobal) ? stack : bp)[slot].followed();
        kind = v.kind();
        bits = v.rawInt();
    };
    read(fLeftConst, fLeftGlobal, f.a, leftKind, left);
    read(fRightConst, fRightGlobal, f.b, rightKind, right);
}

// The operator `op` (+ - * div mod) over two operands by the rules of the
// runs (calcOperate), the result written to `out`; false where the single
// steps decide. Out of line, so that the loop's frame stays small (nested
// runs stack one on another): all but two plain integers.
[[gnu::noinline]] bool operateOnNumbers(std::uint8_t op, VarKind leftKind, std::int64_t left,
                                        VarKind rightKind, std::int64_t right, Variant& out) {
    CalcValue r;
    bool done;
    switch (op) {
#define OPERATE(code, calc)                                                                                  \
    case code:                                                                                               \
        done = calcOperate<calc, csSlot, csSlot>(leftKind, left, rightKind, right, r);                       \
        break;
        OPERATE(inOperAdd, cAdd)
        OPERATE(inOperSub, cSub)
        OPERATE(inOperMul, cMul)
        OPERATE(inOperDiv, cDiv)
        OPERATE(inOperMod, cMod)
#undef OPERATE
    default:
        return false;
    }
    if (done) calcStore(out, r);
    return done;
}

// The same, two plain integers in line, by the one integer rule.
[[gnu::always_inline]] inline bool operate(std::uint8_t op, VarKind leftKind, std::int64_t left,
                                           VarKind rightKind, std::int64_t right, Variant& out) {
    if (!isPlainInteger(leftKind) || !isPlainInteger(rightKind))
        return operateOnNumbers(op, leftKind, left, rightKind, right, out);
    VarKind kind = varInteger;
    std::int64_t r;
    switch (op) {
    case inOperAdd:
    case inOperSub:
    case inOperMul:
        if (!checkedIntegerOp(op == inOperAdd   ? IntegerOp::add
                              : op == inOperSub ? IntegerOp::sub
                                                : IntegerOp::mul,
                              leftKind, left, rightKind, right, kind, r))
            return false;
        break;
    case inOperDiv:
    case inOperMod: {
        std::int32_t q;
        if (!checkedDivision(op == inOperMod, leftKind, left, rightKind, right, q)) return false;
        r = q;
        break;
    }
    default:
        return false;
    }
    out.setNumberBits(kind, std::uint64_t(r));
    return true;
}

// The operator (op2) of a superinstruction over its two operands.
[[gnu::always_inline]] inline bool operandsResult(const FastCode& f, const Variant* stack, const Variant* bp,
                                                  Variant& out) {
    VarKind leftKind, rightKind;
    std::int64_t left, right;
    superOperands(f, stack, bp, leftKind, left, rightKind, right);
    return operate(f.op2 & ~kDoubleConstant, leftKind, left, rightKind, right, out);
}

// operandsResult for two locals (RightConst: a local and the integer
// constant k.i), read without deciding where each comes from.
template <bool RightConst>
[[gnu::always_inline]] inline bool localOperandsResult(const FastCode& f, const Variant* bp, Variant& out) {
    const Variant& left = bp[f.a].followed();
    VarKind rightKind = varInt64;
    std::int64_t right = f.k.i;
    if constexpr (!RightConst) {
        const Variant& v = bp[f.b].followed();
        rightKind = v.kind();
        right = v.rawInt();
    }
    return operate(f.op2, left.kind(), left.rawInt(), rightKind, right, out);
}

// A condition as a conditional jump reads a Boolean, or the Integer of and,
// or, xor (true when not 0); false for anything else.
[[gnu::always_inline]] inline bool plainCondition(const Variant& v, bool& holds) {
    if (v.kind() == varBoolean)
        holds = v.rawBool();
    else if (isPlainInteger(v.kind()))
        holds = v.rawInt() != 0;
    else
        return false;
    return true;
}

// An operand of and, or, xor as the integer operators read a Boolean or a
// plain integer: True is -1, False 0, an Int64 exact within 2^53; false for
// anything else (an Int64 beyond that is rounded through a Double).
[[gnu::always_inline]] inline bool bitwiseOperand(const Variant& v, std::int64_t& value) {
    return vm_detail::bitwiseOperand(v.kind(), v.kind() == varBoolean ? v.rawBool() : v.rawInt(), value);
}

// An element index as the element handlers take it: an integer in 32 bits.
[[gnu::always_inline]] inline bool elementIndex(const Variant& v) {
    return v.kind() == varInteger || (v.kind() == varInt64 && v.rawInt() == std::int32_t(v.rawInt()));
}

// A comparison known when compiled, as compareValues makes it.
template <std::uint8_t Op, class V> [[gnu::always_inline]] inline bool holdsFor(V a, V b) {
    if constexpr (Op == inOperNE)
        return a != b;
    else if constexpr (Op == inOperGE)
        return a >= b;
    else if constexpr (Op == inOperLE)
        return a <= b;
    else if constexpr (Op == inOperEqual)
        return a == b;
    else if constexpr (Op == inOperGreater)
        return a > b;
    else
        return a < b;
}

// The loop of foElementScan: the ElementJump `scan` and the LocalStep
// `scan + 5` leading back to it, repeated while both have plain operands.
// Returns the entry to go on with: the loop's exit, or the entry (the scan
// or the step) whose single step must decide, `decide` set then. Nothing
// but the stepped local (a stack slot, never an element) is written, so the
// array stays as it was found.
template <std::uint8_t Op>
[[gnu::always_inline]] inline FastCode* scanElements(FastCode* scan, FastCode* code0, Variant* stack,
                                                     Variant* bp, bool& decide) {
    const FastCode& step = scan[5];
    const bool whenTrue = scan->flags & fWhenTrue;
    const Variant::VectorView array = ((scan->flags & fGlobal) ? stack : bp)[scan->b].followed().vectorView();
    const Variant& indexSlot = bp[scan->a];
    const Variant& otherSlot = bp[scan->d];
    Variant& counter = bp[step.a];
    const std::int64_t increment = step.k.i;
    for (;;) {
        const Variant& index = indexSlot.followed();
        if (!elementIndex(index)) break;
        const std::uint64_t position = std::uint64_t(std::int64_t(std::int32_t(index.rawInt())) - array.low);
        if (position >= std::uint64_t(array.count)) break;
        const Variant& element = array.items[position];
        const Variant& other = otherSlot.followed();
        bool result;
        double x, y;
        if (isPlainInteger(element.kind()) && isPlainInteger(other.kind()))
            result = holdsFor<Op>(element.rawInt(), other.rawInt());
        else if (floatOperands(element, other, x, y))
            result = holdsFor<Op>(x, y);
        else
            break;
        if (result == whenTrue) return code0 + scan->c;
        std::int64_t next;
        if (!isPlainInteger(counter.kind()) || !addConstant(counter.rawInt(), increment, next)) {
            decide = true;
            return scan + 5;
        }
        counter.setInt64(next);
    }
    decide = true;
    return scan;
}

// scanElements for the comparison the scan's op2 names.
[[gnu::always_inline]] inline FastCode* scanElementsBy(FastCode* scan, FastCode* code0, Variant* stack,
                                                       Variant* bp, bool& decide) {
    switch (scan->op2) {
    case inOperNE:
        return scanElements<inOperNE>(scan, code0, stack, bp, decide);
    case inOperGE:
        return scanElements<inOperGE>(scan, code0, stack, bp, decide);
    case inOperLE:
        return scanElements<inOperLE>(scan, code0, stack, bp, decide);
    case inOperEqual:
        return scanElements<inOperEqual>(scan, code0, stack, bp, decide);
    case inOperGreater:
        return scanElements<inOperGreater>(scan, code0, stack, bp, decide);
    default:
        return scanElements<inOperLess>(scan, code0, stack, bp, decide);
    }
}

// What a lean call leaves in FOutputBase instead of its callee's output
// base: that base follows from the newest lean frame, and a flush of the
// frames puts it in (a return writes the base of the routine it leaves).
// No stack slot is this far below the stack, whatever a PushOutput adds.
constexpr int kOutputBaseOfNewestCallee = INT_MIN;

#ifndef NDEBUG
// An entry of zero bytes the fast loop came to: no instruction leads there.
[[noreturn, gnu::cold]] void undecodedEntry(int index) {
    throw EInvalidInstruction(
        QStringLiteral("Entry %1 of the pre-decoded array run before it was written").arg(index));
}
#endif

} // namespace

bool TatVirtualMachine::breakInFastRoutine(const FastCode* at) const {
    const int here = int(at - FFast.data());
    return FBreakPoints->AnyArmedIn([&](const TSimplifiedCode& code) {
        const int index = fastIndexOf(&code);
        return index >= 0 && sameFastRoutine(index, here);
    });
}

int TatVirtualMachine::plainEntry(const TSimplifiedCode* code) const {
    // A line step pauses no deeper than its level: a routine it steps over
    // runs on the entries (the return to that level is traced again).
    if (FPaused || FTrapSingle || FCallExecHookEvent ||
        (FAutoPause && FDebugStackLevel <= FMaxPauseStackLevel))
        return -1;
    const int index = fastIndexOf(code);
    if (index < 0) return -1;
    if (FFast[std::size_t(index)].single != foPrepare) {
        // Inside a routine (never the global code): its locals were checked at
        // its entry against where its activation sat, so again here.
        const auto after = std::upper_bound(FFastRoutines.begin(), FFastRoutines.end(), index);
        if (after == FFastRoutines.begin()) return -1;
        const FastCode& prepare = FFast[std::size_t(after[-1])];
        if (prepare.single != foPrepare || !(prepare.flags & fVerified) ||
            slotSum(FStackBase, prepare.b) < 0 || slotSum(FStackBase, prepare.c) >= kStackSize)
            return -1;
    }
    if (FTrapBreaks && breakInFastRoutine(&FFast[std::size_t(index)])) return -1;
    return index;
}

void TatVirtualMachine::flushLeanFrames(int count, int currentBase, int current) {
    // The caller of the oldest is the activation whose registers the machine
    // holds; each call then set them as a call on the frame stack does.
    const int outputBase = FOutputBase;
    for (int k = 0; k < count; ++k) {
        const int back = int(FLeanFrames[std::size_t(k)].back - FFast.data());
        const FastCode& call = FFast[std::size_t(back - 1)];
        const FastCode& callee = FFast[std::size_t(call.a)];
        const int entryTop =
            k + 1 < count ? int(FLeanFrames[std::size_t(k) + 1].callerBase - FProcStack) : currentBase;
        FOutputBase = slotSum(entryTop, callee.a);
        FFrames.push_back(SavedFrame{registers(), call.src->Next, entryTop, call.op2, back});
        ++FNesting;
        openFrame(entryTop, call.op2);
        // Each callee but one waiting at its entry has run its Prepare.
        if (k + 1 < count || current != call.a) FPrepareInstruction = callee.src;
    }
    if (outputBase != kOutputBaseOfNewestCallee) FOutputBase = outputBase;
}

void TatVirtualMachine::quickenHostCall(FastCode& entry) {
    // Decided once, on the first run: whether the next entry pushes the
    // call's result, whether the call is one of a registered method (bound
    // early or late, without indexes) that may take the direct call, and
    // whether it reads a fixed object's stored property (the handlers check
    // the instruction, the object and the value on each run).
    entry.op2 = 1;
    const FastCode& next = (&entry)[1];
    const bool pushed = next.single == foPushOutput && next.op == foPushOutput;
    const TSimplifiedCode& call = *entry.src;
    const bool late = call.vProc.code == lateMethodProc();
    if (call.OpCode == inCallProc && call.vInteger1 == 0 &&
        (late || call.vProc.code == reinterpret_cast<TGenericProc::Code>(&GenericMethodMachineProc))) {
        entry.op = foHostMethod;
        entry.a = late;
        entry.b = pushed;
        return;
    }
    if (!pushed) return;
    const bool storedRead = call.OpCode == inCallProc && call.vByte == 0 && call.vInteger1 == 0 &&
                            call.vPointer && next.a == 0 &&
                            call.vProc.code == reinterpret_cast<TGenericProc::Code>(&answerStoredObject);
    entry.op = storedRead ? foHostRead : foHostCallPush;
}

bool TatVirtualMachine::sameFastRoutine(const FastCode* from, const FastCode* to) const {
    // Numbered routines are one when their numbers are.
    if (from->routine == to->routine) [[likely]] {
        if (from->routine != kUnnumberedRoutine) [[likely]]
            return true;
    } else if (from->routine != kUnnumberedRoutine && to->routine != kUnnumberedRoutine) {
        return false;
    }
    return sameFastRoutine(int(from - FFast.data()), int(to - FFast.data()));
}

void TatVirtualMachine::runFast(const RunStops& stops) {
    // The routines this run may reach get their entries first, and their
    // superinstructions when no other run is under way.
    if (FUnfused) readyFastRun();
    ++FFastRuns;
    const ScopeExit running([this] { --FFastRuns; });
    const std::size_t base = FFrames.size();
    try {
        runFastLoop(base, stops);
    } catch (...) {
        if (FFrames.size() > base) unwindFrames(base);
        throw;
    }
}

[[gnu::noinline]] void TatVirtualMachine::runFastLoop(const std::size_t frameBase, const RunStops& stops) {
    // A change of this machine's breakpoints since the run last checked them.
    std::uint32_t breakEpoch = FBreakEpoch;
    if (FTrapYield) FJumpTicks = std::min(FJumpTicks, kJumpsPerYield);
    // The next instruction of the last traced step (null on the entries): the
    // run goes on traced from there, without asking whether the entries may
    // take it.
    const TSimplifiedCode* steppedNext = nullptr;

    FastCode* const code0 = FFast.data();
    Variant* const stack = FProcStack;
    Variant* const stackEnd = FProcStack + kStackSize;
    FastCode* pc = code0;
    Variant* sp = stack + FStackTop;
    Variant* bp = stack + FStackBase;
    // Calls made since the registers were last written out (lean frames).
    // Room for the deepest nesting, left unwritten until calls use it: most
    // runs make few calls, and memory written for the first time is slow.
    if (!FLeanFrames) FLeanFrames = std::make_unique_for_overwrite<LeanFrame[]>(kMaxNesting);
    // Allocated once for the machine's life: the base is read once.
    LeanFrame* const leanBase = FLeanFrames.get();
    FLeanTop = leanBase;
    FLeanEnd = leanBase + (kMaxNesting - FNesting);
    // The runs in raw registers: their steps, registers and constants.
    const CalcMachine calcMachine{code0, FCalcSteps.data(), FCalcSlots.data(), stack, stackEnd, &FJumpTicks};

    // The machine's registers as the traced steps keep them, before anything
    // that may throw, read them or re-enter.
#define SYNC_TOP()                                                                                           \
    do {                                                                                                     \
        FStackTop = int(sp - stack);                                                                         \
        if (FLeanTop != leanBase) [[unlikely]] {                                                             \
            flushLeanFrames(int(FLeanTop - leanBase), int(bp - stack), int(pc - code0));                     \
            FLeanTop = leanBase;                                                                             \
            FLeanEnd = leanBase + (kMaxNesting - FNesting);                                                  \
        }                                                                                                    \
    } while (0)
#define SYNC()                                                                                               \
    do {                                                                                                     \
        SYNC_TOP();                                                                                          \
        FCurrentInstruction = pc->src;                                                                       \
        FNextInstruction = pc->src->Next;                                                                    \
    } while (0)
#define RELOAD()                                                                                             \
    do {                                                                                                     \
        sp = stack + FStackTop;                                                                              \
        bp = stack + FStackBase;                                                                             \
        FLeanEnd = leanBase + (kMaxNesting - FNesting);                                                      \
    } while (0)
#define LOCAL(slot) (bp[(slot)])

#ifdef VORN_THREADED_DISPATCH
    static void* const labels[] = {
#define VORN_FAST_LABEL(name) &&L_##name,
        VORN_FAST_OPS(VORN_FAST_LABEL)
#undef VORN_FAST_LABEL
    };
#define CASE(name) L_##name:
#define DISPATCH() goto* labels[pc->op]
#define SINGLE() goto* labels[pc->single]
#else
    std::uint8_t selector;
#define CASE(name) case fo##name:
#define DISPATCH()                                                                                           \
    do {                                                                                                     \
        selector = pc->op;                                                                                   \
        goto L_switch;                                                                                       \
    } while (0)
#define SINGLE()                                                                                             \
    do {                                                                                                     \
        selector = pc->single;                                                                               \
        goto L_switch;                                                                                       \
    } while (0)
#endif
#define NEXT(n)                                                                                              \
    do {                                                                                                     \
        pc += (n);                                                                                           \
        DISPATCH();                                                                                          \
    } while (0)
#define SLOW() goto L_slowPath
    // A jump to the entry `to`: one back (a loop's) is counted, and the
    // trap word read when the count runs out.
#define JUMP_TO(to)                                                                                          \
    do {                                                                                                     \
        FastCode* const target_ = (to);                                                                      \
        const bool back_ = target_ <= pc;                                                                    \
        pc = target_;                                                                                        \
        if (back_ && --FJumpTicks <= 0) [[unlikely]]                                                         \
            goto L_trap;                                                                                     \
        DISPATCH();                                                                                          \
    } while (0)

    FNextInstruction = FCurrentInstruction;
    goto L_next;

#ifndef VORN_THREADED_DISPATCH
L_switch:
    switch (selector) {
#endif

        CASE(Slow) {
        L_slowPath:
#ifndef NDEBUG
            if (!pc->src) {
                SYNC_TOP();
                undecodedEntry(int(pc - code0));
            }
#endif
            SYNC();
            dispatch(*pc->src);
            goto L_resume;
        }

        CASE(HostRead) {
            // What the call and the push of its result do when the call reads a
            // stored value of a fixed object (no arguments, no indexes): the
            // registers the call sets, the value into the output slot, then
            // pushed. Nothing here can throw or re-enter; anything else goes
            // through the call's handler.
            const TSimplifiedCode& call = *pc->src;
            if (sp == stackEnd ||
                call.vProc.code != reinterpret_cast<TGenericProc::Code>(&answerStoredObject))
                SINGLE();
            const Variant& value = static_cast<const TatProperty*>(pc->k.data)->FValue;
            if (value.kind() != varInt64) SINGLE();
            FCurrentOutputArgIndex = FOutputBase = FCurrentArrayIndexBase = FCurrentInputArgBase =
                int(sp - stack);
            FCurrentObject = call.vPointer;
            FCurrentClass = nullptr;
            slotsTouched();
            // The output slot is the one the push fills.
            *sp++ = value;
            NEXT(2);
        }

        // The list's handler, then straight on unless the call changed where
        // the machine goes next or armed the debugger.
#define HOST_CALL()                                                                                          \
    do {                                                                                                     \
        SYNC();                                                                                              \
        TSimplifiedCode& call = *pc->src;                                                                    \
        if (call.OpCode == inBreakPoint) [[unlikely]]                                                        \
            goto L_slowPath;                                                                                 \
        if (call.OpCode == inCallProc)                                                                       \
            opCallProc(call, pc->k.data);                                                                    \
        else                                                                                                 \
            opCallClassProc(call, pc->k.data);                                                               \
        if ((FTrap & kAfterStepTrap) || FBreakEpoch != breakEpoch || FNextInstruction != call.Next)          \
            [[unlikely]]                                                                                     \
            goto L_resume;                                                                                   \
        RELOAD();                                                                                            \
    } while (0)

        CASE(HostCall) {
            // A HostRead or HostMethod whose checks failed comes here.
            if (pc->op == foHostRead || (pc->op == foHostMethod && pc->b)) goto L_hostCallPush;
            if (pc->op == foHostCall && !pc->op2) [[unlikely]] {
                // Its first run: when it became a superinstruction, that runs.
                quickenHostCall(*pc);
                if (pc->op != foHostCall) DISPATCH();
            }
            HOST_CALL();
            NEXT(1);
        }

        CASE(HostMethod) {
            // A registered method's call (see quickenHostCall): its object
            // asked of the live-object registry, the registers set as the
            // call instruction sets them, then the call. A dead object and
            // anything unusual go through the call's handler.
            TSimplifiedCode& call = *pc->src;
            Variant* const args = sp - call.vByte;
            Variant* const top = call.vPointer ? args : args - 1;
            if (call.OpCode != inCallProc || top < stack || (!call.vPointer && top->kind() != varInt64))
                SINGLE();
            const LiveObjectEntry* live =
                FindLiveObject(call.vPointer ? call.vPointer : reinterpret_cast<void*>(top->rawInt()));
            if (!live) SINGLE();
            FCurrentOutputArgIndex = FOutputBase = FCurrentArrayIndexBase = int(sp - stack);
            FCurrentInputArgBase = int(args - stack);
            if (!call.vPointer) FCurrentOleObject.setInt64(top->rawInt());
            FCurrentObject = live->address;
            FCurrentClass = nullptr;
            sp = top;
            SYNC();
            // The direct call the site prepared when the call's procedure would
            // make it as things stand, for an object of that class itself.
            HostCallSite& site = *static_cast<HostCallSite*>(call.vPointer2());
            const rtti::ClassInfo* const cls = live->classInfo;
            if (site.shapedCall && cls == site.methodHostClass && cls == site.methodOwner && FRunning &&
                FTempCurrentPropertyName.isEmpty() && (!pc->a || lateSiteAnswers(site, cls, call.vByte)))
                site.shapedCall(*this, site, live->address, args);
            else
                callMachineProc(call, call.vProc.data);
            if ((FTrap & kAfterStepTrap) || FBreakEpoch != breakEpoch || FNextInstruction != call.Next)
                [[unlikely]]
                goto L_resume;
            RELOAD();
            if (pc->b) goto L_pushResult;
            NEXT(1);
        }

        CASE(HostCallPush) {
        L_hostCallPush:
            HOST_CALL();
        L_pushResult:
            // The result pushed, as the PushOutput of the next entry does. It
            // moves: nothing reads the output slot again, and a text result
            // that no other value shares can then grow in place.
            const std::uint64_t slot = std::uint64_t(std::int64_t(FOutputBase) + pc[1].a);
            if (sp != stackEnd && slot < std::uint64_t(kStackSize)) {
                *sp++ = std::move(stack[slot]);
                NEXT(2);
            }
            NEXT(1);
        }
#undef HOST_CALL

        CASE(CallNative) {
        L_callNative:
            SYNC();
            opCall(*pc->src);
            goto L_resume;
        }

        CASE(End)
        CASE(Ret) {
            goto L_return;
        }

        CASE(Edge) {
            // A try block's run ends at its stops in its own frame, not in a
            // call (of the same routine, say) made inside the block.
            if ((pc->src != stops.a && pc->src != stops.b) || FLeanTop != leanBase ||
                FFrames.size() != frameBase)
                SINGLE();
            SYNC_TOP();
            FCurrentInstruction = FNextInstruction = pc->src;
            return;
        }

        CASE(Prepare) {
            const int count = pc->a;
            // The routine's locals were checked at link time against its entry;
            // here only against where this activation sits.
            const int base = int(bp - stack);
            if (!(pc->flags & fVerified) || count > stackEnd - sp || base + pc->b < 0 ||
                base + pc->c >= kStackSize)
                goto L_traced;
            for (int i = 0; i < count; ++i)
                sp[i].setNull();
            sp += count;
            // A callee of a lean frame gets its register when the frame is written out.
            if (FLeanTop == leanBase) FPrepareInstruction = pc->src;
            NEXT(1);
        }

        // `push` writes the new top, *sp.
#define PUSH(name, push)                                                                                     \
    CASE(name) {                                                                                             \
        if (sp == stackEnd) SLOW();                                                                          \
        push;                                                                                                \
        ++sp;                                                                                                \
        NEXT(1);                                                                                             \
    }
        PUSH(PushInt, sp->setInt64(pc->k.i))
        PUSH(PushDouble, sp->setDouble(pc->k.d))
        PUSH(PushVar, *sp = LOCAL(pc->a).followed())
        PUSH(PushGlobal, *sp = stack[pc->a].followed())
#undef PUSH

        CASE(PushValue) {
            if (sp == stackEnd) SLOW();
            // A loop pushes the same text into the same slot again and again:
            // when the slot holds that very text (same kind, same shared box)
            // already, the copy would only count the text up and down.
            const Variant& value = *pc->k.v;
            if (!value.isString() || !sp->isString() || sp->kind() != value.kind() ||
                sp->rawPointer() != value.rawPointer())
                *sp = value;
            ++sp;
            NEXT(1);
        }

        CASE(PushOutput) {
            const std::uint64_t slot = std::uint64_t(std::int64_t(FOutputBase) + pc->a);
            if (sp == stackEnd || slot >= std::uint64_t(kStackSize)) SLOW();
            *sp++ = stack[slot];
            NEXT(1);
        }

#define STORE(name, target)                                                                                  \
    CASE(name) {                                                                                             \
        if (sp == stack || sp[-1].isRef()) SLOW();                                                           \
        --sp;                                                                                                \
        target = std::move(*sp);                                                                             \
        NEXT(1);                                                                                             \
    }
        STORE(StoreVar, LOCAL(pc->a))
        STORE(StoreGlobal, stack[pc->a])
#undef STORE

        CASE(StoreVarRef) {
            if (sp == stack) SLOW();
            --sp;
            // A reference never leads to another, so the value stored is none.
            LOCAL(pc->a).followed() = sp->followed();
            NEXT(1);
        }

        CASE(StoreVarInt) {
            LOCAL(pc->a).setInt64(pc->k.i);
            NEXT(1);
        }

        CASE(CopyVar) {
            const Variant& source = LOCAL(pc->a).followed();
            LOCAL(pc->b) = source;
            NEXT(1);
        }

        CASE(PushIdx) {
            const Variant& variable = ((pc->flags & fGlobal) ? stack : bp)[pc->a].followed();
            if (sp == stack) SLOW();
            const Variant& indexValue = sp[-1];
            const VarKind kind = indexValue.kind();
            if (kind != varInteger &&
                (kind != varInt64 || indexValue.rawInt() != std::int32_t(indexValue.rawInt())))
                SLOW();
            const Variant* element = variable.vectorElement(std::int32_t(indexValue.rawInt()));
            if (!element) SLOW();
            sp[-1] = *element;
            NEXT(1);
        }

        CASE(StoreIdx) {
            if (sp - stack < 2) SLOW();
            const Variant& indexValue = sp[-1];
            const VarKind kind = indexValue.kind();
            if (kind != varInteger &&
                (kind != varInt64 || indexValue.rawInt() != std::int32_t(indexValue.rawInt())))
                SLOW();
            Variant& target = ((pc->flags & fGlobal) ? stack : bp)[pc->a].followed();
            // The value is copied before the element is reached, as the general
            // path does: an array stored into itself is copied, never made circular.
            Variant value = sp[-2].followed();
            SYNC(); // a shared array is copied first, which may fail
            Variant* element = target.vectorElementForWrite(std::int32_t(indexValue.rawInt()));
            if (!element) SLOW();
            sp -= 2;
            *element = std::move(value);
            NEXT(1);
        }

#define ARITHMETIC(name, which, floatOp)                                                                     \
    CASE(name) {                                                                                             \
        if (sp - stack < 2) SLOW();                                                                          \
        Variant& left = sp[-2];                                                                              \
        const Variant& right = sp[-1];                                                                       \
        double x, y;                                                                                         \
        if (isPlainInteger(left.kind()) && isPlainInteger(right.kind())) {                                   \
            if (!checkedIntegerOp(which, left, right, left)) SLOW();                                         \
        } else if (floatOperands(left, right, x, y)) {                                                       \
            left.setDouble(x floatOp y);                                                                     \
        } else if (which == IntegerOp::add && left.isString() && right.isString()) {                         \
            SYNC(); /* a text too long raises */                                                             \
            AppendText(left, right.rawString());                                                             \
        } else {                                                                                             \
            SLOW();                                                                                          \
        }                                                                                                    \
        --sp;                                                                                                \
        NEXT(1);                                                                                             \
    }
        ARITHMETIC(Add, IntegerOp::add, +)
        ARITHMETIC(Sub, IntegerOp::sub, -)
        ARITHMETIC(Mul, IntegerOp::mul, *)
#undef ARITHMETIC

#define DIVISION(name, divide)                                                                               \
    CASE(name) {                                                                                             \
        if (sp - stack < 2 || !divide(sp[-2], sp[-1], sp[-2])) SLOW();                                       \
        --sp;                                                                                                \
        NEXT(1);                                                                                             \
    }
        DIVISION(Div, IntDivPlainIntegers)
        DIVISION(Mod, ModPlainIntegers)
        DIVISION(Slash, divideNumbers)
#undef DIVISION

#define BITWISE(name, bitOp)                                                                                 \
    CASE(name) {                                                                                             \
        std::int64_t a, b;                                                                                   \
        if (sp - stack < 2 || !bitwiseOperand(sp[-2], a) || !bitwiseOperand(sp[-1], b)) SLOW();              \
        sp[-2].setInteger(std::int32_t(std::uint32_t(std::uint64_t(a bitOp b))));                            \
        --sp;                                                                                                \
        NEXT(1);                                                                                             \
    }
        BITWISE(And, &)
        BITWISE(Or, |)
        BITWISE(Xor, ^)
#undef BITWISE

        CASE(Not) {
            if (sp == stack || sp[-1].kind() != varBoolean) SLOW();
            sp[-1].setBoolean(!sp[-1].rawBool());
            NEXT(1);
        }

        CASE(Compare) {
            if (sp - stack < 2) SLOW();
            Variant& left = sp[-2];
            const Variant& right = sp[-1];
            bool result;
            if (!comparePlainNumbers(pc->sub, left, right, result)) SLOW();
            left.setBoolean(result);
            --sp;
            NEXT(1);
        }

        CASE(CompareJump) {
            if (sp - stack < 2) SINGLE();
            const Variant& left = sp[-2];
            const Variant& right = sp[-1];
            bool result;
            if (!comparePlainNumbers(pc->sub, left, right, result)) SINGLE();
            sp -= 2;
            JUMP_TO(result == bool(pc->flags & fWhenTrue) ? code0 + pc->c : pc + 2);
        }

        CASE(Jump) {
            JUMP_TO(code0 + pc->a);
        }

        // A conditional jump; TestIf leaves the condition on the stack.
#define CONDITION(name, pops)                                                                                \
    CASE(name) {                                                                                             \
        bool holds;                                                                                          \
        if (sp == stack || !plainCondition(sp[-1], holds)) SLOW();                                           \
        sp -= (pops);                                                                                        \
        JUMP_TO(holds == bool(pc->flags & fWhenTrue) ? code0 + pc->a : pc + 1);                              \
    }
        CONDITION(JumpIf, 1)
        CONDITION(TestIf, 0)
#undef CONDITION

        CASE(VarTest) {
            // Plain integers and texts here; any other pair through the general test.
            if (sp == stack) SLOW();
            const Variant& value = LOCAL(pc->a).followed();
            const Variant& label = sp[-1].followed();
            bool equal = false;
            if (isPlainInteger(value.kind()) && isPlainInteger(label.kind()))
                equal = value.rawInt() == label.rawInt();
            else if (value.isString() && label.isString())
                equal = QStringView(value.rawString()) == QStringView(label.rawString());
            else
                SLOW();
            --sp;
            JUMP_TO(equal == bool(pc->flags & fWhenTrue) ? code0 + pc->c : pc + 1);
        }

        CASE(Call) {
        L_call:
            // The arguments there, the callee's locals checked (see the
            // linker): its Prepare taken along.
            if (std::uintptr_t(reinterpret_cast<char*>(sp) - reinterpret_cast<char*>(stack) - pc->k.i) >
                    std::uintptr_t(pc->d) ||
                FLeanTop == FLeanEnd) [[unlikely]]
                goto L_callChecked;
            *FLeanTop++ = LeanFrame{pc + 1, bp};
            FOutputBase = kOutputBaseOfNewestCallee;
            bp = sp;
            // Most routines have a local or two (a function's Result): no loop for those.
            switch (pc->c) {
            case 2:
                (sp++)->setNull();
                [[fallthrough]];
            case 1:
                (sp++)->setNull();
                [[fallthrough]];
            case 0:
                break;
            default:
                for (Variant* const end = sp + pc->c; sp != end; ++sp)
                    sp->setNull();
            }
            pc = reinterpret_cast<FastCode*>(reinterpret_cast<char*>(pc) + pc->b);
        L_entered:
            // Into a routine that may have one of this machine's breakpoints.
            if (FTrapBreaks) [[unlikely]]
                goto L_trap;
            DISPATCH();
        }

        CASE(ReturnLocal) {
            if (sp == stackEnd) SINGLE();
            *sp++ = LOCAL(pc->d).followed();
            goto L_return;
        }

        CASE(StoreReturn) {
            if (sp == stack || sp[-1].isRef()) SINGLE();
            if (pc->a == pc->d) {
                // The value stored is the one pushed again: it stays where it is.
                LOCAL(pc->a) = sp[-1];
                goto L_return;
            }
            --sp;
            LOCAL(pc->a) = std::move(*sp);
            *sp++ = LOCAL(pc->d).followed();
            goto L_return;
        }

        CASE(OperandsCall) {
            if (stackEnd - sp < 2 || !operandsResult(*pc, stack, bp, *sp)) SINGLE();
            ++sp;
            pc += 3;
            goto L_call;
        }

        CASE(LocalAddCall) {
            const Variant& left = LOCAL(pc->a).followed();
            std::int64_t sum;
            // A constant is an Int64, so the sum is one.
            if (!isPlainInteger(left.kind()) || stackEnd - sp < 2 ||
                !addConstant(left.rawInt(), pc->k.i, sum))
                SINGLE();
            (sp++)->setInt64(sum);
            pc += 3;
            goto L_call;
        }

        CASE(ConstCall) {
            if (sp == stackEnd) SINGLE();
            (sp++)->setInt64(pc->k.i);
            ++pc;
            goto L_call;
        }

        CASE(LocalLessJump) {
            const Variant& left = LOCAL(pc->a).followed();
            if (!isPlainInteger(left.kind()) || stackEnd - sp < 2) SINGLE();
            JUMP_TO((left.rawInt() < pc->k.i) != bool(pc->flags & fWhenTrue) ? code0 + pc->c : pc + 4);
        }

        CASE(PushVarRef) {
            Variant& variable = LOCAL(pc->a).followed();
            // A reference never leads to the slot it is stored in.
            if (sp == stackEnd || &variable == sp) SLOW();
            (sp++)->setReference(&variable);
            NEXT(1);
        }

        // `result(out)` computes the operator's result into `out`.
#define OPERANDS(name, result)                                                                               \
    CASE(name) {                                                                                             \
        if (stackEnd - sp < 2 || !result(*sp)) SINGLE();                                                     \
        ++sp;                                                                                                \
        NEXT(3);                                                                                             \
    }
        // With `returns`, the Ret of the entry after the store follows.
#define OPERANDS_STORE(name, result, returns)                                                                \
    CASE(name) {                                                                                             \
        if (stackEnd - sp < 2) SINGLE();                                                                     \
        Variant& destination = (pc->flags & fGlobal) ? stack[pc->c] : LOCAL(pc->c);                          \
        if (!result((pc->flags & fStoreRef) ? destination.followed() : destination)) SINGLE();               \
        pc += 4;                                                                                             \
        if (returns) goto L_return;                                                                          \
        DISPATCH();                                                                                          \
    }
#define ANY_OPERANDS(out) operandsResult(*pc, stack, bp, out)
#define LOCALS(out) localOperandsResult<false>(*pc, bp, out)
#define LOCAL_CONST(out) localOperandsResult<true>(*pc, bp, out)
        OPERANDS(Operands, ANY_OPERANDS)
        OPERANDS(OperandsLocals, LOCALS)
        OPERANDS(OperandsLocalConst, LOCAL_CONST)
        OPERANDS_STORE(OperandsStore, ANY_OPERANDS, false)
        OPERANDS_STORE(StoreLocals, LOCALS, false)
        OPERANDS_STORE(StoreLocalConst, LOCAL_CONST, false)
        OPERANDS_STORE(StoreLocalsReturn, LOCALS, true)
        OPERANDS_STORE(StoreLocalConstReturn, LOCAL_CONST, true)
#undef OPERANDS
#undef OPERANDS_STORE
#undef ANY_OPERANDS
#undef LOCALS
#undef LOCAL_CONST

        CASE(OperandsJump) {
            VarKind leftKind, rightKind;
            std::int64_t left, right;
            superOperands(*pc, stack, bp, leftKind, left, rightKind, right);
            bool holds;
            if (stackEnd - sp < 2 || !comparePlainNumbers(pc->op2, leftKind, left, rightKind, right, holds))
                SINGLE();
            JUMP_TO(holds == bool(pc->flags & fWhenTrue) ? code0 + pc->c : pc + 4);
        }

        CASE(LocalsJump) {
            // OperandsJump over two locals, read without deciding where each comes from.
            const Variant& left = LOCAL(pc->a).followed();
            const Variant& right = LOCAL(pc->b).followed();
            bool holds;
            if (stackEnd - sp < 2 || !comparePlainNumbers(pc->op2, left, right, holds)) SINGLE();
            JUMP_TO(holds == bool(pc->flags & fWhenTrue) ? code0 + pc->c : pc + 4);
        }

        CASE(ForStep) {
            FastCode* const next = forLoopStep(pc, code0, stack, bp, stackEnd - sp);
            if (!next) SINGLE();
            JUMP_TO(next);
        }

        CASE(ElementJump) {
            const Variant& index = LOCAL(pc->a).followed();
            const Variant* element =
                stackEnd - sp >= 2 && elementIndex(index)
                    ? ((pc->flags & fGlobal) ? stack : bp)[pc->b].followed().vectorElement(
                          std::int32_t(index.rawInt()))
                    : nullptr;
            bool result;
            if (!element || !comparePlainNumbers(pc->op2, *element, LOCAL(pc->d).followed(), result))
                SINGLE();
            JUMP_TO(result == bool(pc->flags & fWhenTrue) ? code0 + pc->c : pc + 5);
        }

        CASE(LocalStep) {
            // The slot itself, not followed: StoreVar overwrites a reference.
            Variant& counter = LOCAL(pc->a);
            std::int64_t next;
            // The constant is an Int64, so the sum is one.
            if (!isPlainInteger(counter.kind()) || stackEnd - sp < 2 ||
                !addConstant(counter.rawInt(), pc->k.i, next))
                SINGLE();
            counter.setInt64(next);
            JUMP_TO(code0 + pc->d);
        }

        CASE(ElementLoad) {
            // What the run's steps do for this shape, the same cases left to single steps.
            const Variant& index = LOCAL(pc->a).followed();
            const Variant* element =
                sp != stackEnd && elementIndex(index)
                    ? ((pc->flags & fGlobal) ? stack : bp)[pc->b].followed().vectorElement(
                          std::int32_t(index.rawInt()))
                    : nullptr;
            if (!element || !isCalcKind(element->kind())) SINGLE();
            // Copied out first: the local stored into may hold the array itself.
            const Variant value = *element;
            LOCAL(pc->c) = value;
            NEXT(3);
        }

        CASE(ElementStore) {
            const Variant& value = LOCAL(pc->a).followed();
            const Variant& index = LOCAL(pc->d).followed();
            if (stackEnd - sp < 2 || !isCalcKind(value.kind()) || !elementIndex(index)) SINGLE();
            // Only an array no other value shares: a shared one is copied first, which may fail.
            Variant* element = ((pc->flags & fGlobal) ? stack : bp)[pc->b].followed().vectorElementInPlace(
                std::int32_t(index.rawInt()), value.kind());
            if (!element) SINGLE();
            *element = value;
            NEXT(3);
        }

        CASE(ElementCopy) {
            // What the run's steps do for this shape, the same cases left to single steps.
            const Variant& from = LOCAL(pc->a).followed();
            const Variant& to = LOCAL(pc->d).followed();
            if (stackEnd - sp < 2 || !elementIndex(from) || !elementIndex(to)) SINGLE();
            const Variant* source = ((pc->flags & fLeftGlobal) ? stack : bp)[pc->b].followed().vectorElement(
                std::int32_t(from.rawInt()));
            if (!source || !isCalcKind(source->kind())) SINGLE();
            // Copied out first: both may be one array, and a plain number holds no box.
            const Variant value = *source;
            // Only an array no other value shares: a shared one is copied first, which may fail.
            Variant* element =
                ((pc->flags & fRightGlobal) ? stack : bp)[pc->c].followed().vectorElementInPlace(
                    std::int32_t(to.rawInt()), value.kind());
            if (!element) SINGLE();
            *element = value;
            NEXT(4);
        }

        CASE(AddReturn) {
            // Add over two plain integers as its handler computes it, then the
            // StoreReturn of the next entry, which stores the sum and returns it.
            if (sp - stack < 2) SINGLE();
            Variant& left = sp[-2];
            const Variant& right = sp[-1];
            if (!checkedIntegerOp(IntegerOp::add, left, right, left)) SINGLE();
            --sp;
            ++pc;
            // The value stored is the one pushed again: it stays where it is.
            LOCAL(pc->a) = sp[-1];
            goto L_return;
        }

        CASE(CopyReturn) {
            // CopyVar, then the ReturnLocal of the next entry, which pushes the
            // local just written: a copy of a followed value, so no reference.
            if (sp == stackEnd) SINGLE();
            LOCAL(pc->b) = LOCAL(pc->a).followed();
            *sp++ = LOCAL(pc->b);
            goto L_return;
        }

        CASE(Calc) {
            const CalcResume resume = runCalculation(calcMachine, pc, bp, sp);
            if (resume.how == CalcOutcome::Single) {
                pc = resume.pc;
                SINGLE();
            }
            if (resume.how == CalcOutcome::Returned) {
                pc = resume.pc;
                ++sp;
                goto L_return;
            }
            if (resume.how == CalcOutcome::Pushed) ++sp;
            JUMP_TO(resume.pc);
        }

        // The stack bound of both steps, unchanged while the loop runs.
#define ELEMENT_SCAN(name, scan)                                                                             \
    CASE(name) {                                                                                             \
        if (stackEnd - sp < 2) SINGLE();                                                                     \
        bool decide = false;                                                                                 \
        pc = scan(pc, code0, stack, bp, decide);                                                             \
        if (decide) SINGLE();                                                                                \
        DISPATCH();                                                                                          \
    }
        ELEMENT_SCAN(ElementScan, scanElementsBy)
        ELEMENT_SCAN(ElementScanLess, scanElements<inOperLess>)
        ELEMENT_SCAN(ElementScanGreater, scanElements<inOperGreater>)
#undef ELEMENT_SCAN

#ifndef VORN_THREADED_DISPATCH
    default:
        SLOW();
    }
#endif

    // After an instruction the general dispatch ran: its next instruction
    // decides, and a debugger flag it raised leads to the traced steps.
L_resume:
    RELOAD();
    if ((FTrap & kAfterStepTrap) || FBreakEpoch != breakEpoch) [[unlikely]] {
        afterStep();
        goto L_next;
    }
    if (!FNextInstruction) goto L_return;
    {
        const int next = fastIndexOf(FNextInstruction);
        if (next < 0 || !sameFastRoutine(pc, code0 + next)) goto L_next;
        pc = code0 + next;
    }
    DISPATCH();

    // A call whose callee's Prepare decides for itself; errors (too few
    // values, too deep) as the general call reports them.
L_callChecked:
    if (sp - stack < pc->op2 || FLeanTop == FLeanEnd) goto L_callNative;
    *FLeanTop++ = LeanFrame{pc + 1, bp};
    FOutputBase = kOutputBaseOfNewestCallee;
    bp = sp;
    pc = code0 + pc->a;
    goto L_entered;

    // The count of jumps back ran out, or a call came while this machine has
    // breakpoints; `pc` is the entry to run next. The yield hook is called
    // here, and the run goes on through the entries unless the debugger
    // needs traced steps (or the routine has one of this machine's
    // breakpoints). A run without jumps back ends (recursion at the nesting
    // bound), so a pause asked for in the hook reaches every run.
L_trap:
    FJumpTicks = FTrapYield ? kJumpsPerYield : INT_MAX;
    if (!FTrap) [[likely]]
        DISPATCH();
    SYNC_TOP();
    FCurrentInstruction = FNextInstruction = pc->src;
    if (FTrapYield) FYieldHook(*this);
    if ((FTrap & kAfterStepTrap) || FHalted || FBreakEpoch != breakEpoch || FNextInstruction != pc->src ||
        (FTrapBreaks && breakInFastRoutine(pc)))
        goto L_next;
    RELOAD();
    DISPATCH();

    // The routine returns: to the caller on the frame stack, or out of the loop.
L_return:
    if (FLeanTop != leanBase) [[likely]] {
        // What leaving the frame does, for a call that wrote nothing out. No
        // debugger flag nor halt came up since: only instructions of the
        // general dispatch raise them (scripts run on the main thread), and
        // running one writes the frames out.
        const LeanFrame frame = *--FLeanTop;
        const FastCode* const call = frame.back - 1;
        FOutputBase = slotSum(int(bp - stack), call->c);
        sp = bp - call->op2;
        bp = frame.callerBase;
        pc = frame.back;
        goto L_returned;
    }
    SYNC_TOP();
    if (FFrames.size() > frameBase) [[likely]] {
        // A caller in this array that ran on its entries, and nothing that
        // asks for traced steps there: what leaveFrame does, with the
        // registers in locals.
        const SavedFrame& frame = FFrames.back();
        if (frame.fastReturn >= 0 && !FHalted && !(FTrap & kAfterStepTrap) && FBreakEpoch == breakEpoch)
            [[likely]] {
            pc = code0 + frame.fastReturn;
            sp = stack + (frame.entryTop - frame.argCount);
            setRegisters(frame.registers);
            bp = stack + frame.registers.stackBase;
            --FDebugStackLevel;
            leaveNesting();
            FLeanEnd = leanBase + (kMaxNesting - FNesting);
            FFrames.pop_back();
            goto L_returned;
        }
    }
    FNextInstruction = nullptr;
    goto L_next;

    // Back in the caller: its next step reads the result the callee left,
    // done here.
L_returned:
    if (pc->op == foPushOutput) {
        const unsigned slot = unsigned(slotSum(FOutputBase, pc->a));
        if (sp != stackEnd && slot < unsigned(kStackSize)) {
            *sp++ = stack[slot];
            ++pc;
        }
    }
    DISPATCH();

    // Where the entries do not decide (an unchecked routine, a stack too
    // full for its locals), a traced step runs this instruction.
L_traced:
    SYNC_TOP();
    FCurrentInstruction = FNextInstruction = pc->src;
    goto L_step;

    // The run goes on at FNextInstruction (a return when it is null), the
    // registers written out: on the entries where the debugger and the
    // routine's checks let it, else in traced steps, each an instruction
    // through the general dispatch and then the trap word's check.
L_next:
    if (!FNextInstruction) {
        if (FFrames.size() == frameBase) {
            FCurrentInstruction = nullptr;
            return;
        }
        tracedReturn(!stops.atRoutine || FFrames.size() > frameBase + 1);
        goto L_next;
    }
    FCurrentInstruction = FNextInstruction;
    // The run's own frame at a stop: a try block's, or the global code's end.
    if (FFrames.size() == frameBase && (FCurrentInstruction == stops.a || FCurrentInstruction == stops.b ||
                                        (stops.atRoutine && FCurrentInstruction->OpCode == inPrepare)))
        return;
    if (FCurrentInstruction != steppedNext) {
        // After a call, a jump or a return: on the entries when the debugger lets them.
        if (FUnfused && FCurrentInstruction->OpCode == inPrepare) readyFastRun();
        if (const int index = plainEntry(FCurrentInstruction); index >= 0) {
            // The frames of this run that were left to traced steps are gone.
            if (FFrames.size() == frameBase) breakEpoch = FBreakEpoch;
            steppedNext = nullptr;
            pc = code0 + index;
            RELOAD();
            DISPATCH();
        }
    }
L_step:
    steppedNext = FCurrentInstruction->Next;
    // The global code's own steps are not heard (its calls' are).
    tracedStep(!stops.atRoutine || FFrames.size() > frameBase);
    goto L_next;

#undef SYNC_TOP
#undef SYNC
#undef RELOAD
#undef LOCAL
#undef CASE
#undef DISPATCH
#undef SINGLE
#undef NEXT
#undef SLOW
#undef JUMP_TO
}

} // namespace vorn

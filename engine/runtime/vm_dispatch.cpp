// The dispatch of every operation code on the instruction list itself: the
// general path of the execution loop (vm_fast.cpp) for what its pre-decoded
// entries leave, its traced steps (stepping, pauses, the exec hook, the
// routines with one of the machine's breakpoints, the global code and the
// frame of a try block) and the debugger's single instruction. The rare
// handlers live in vm_operations.cpp and vm_host_calls.cpp. Script calls made
// by the loop stay in it (an explicit frame stack); one word, the trap word,
// holds the debugger's flags.

#include "engine/model/variant_ops.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/runtime/vm_internal.h"

#include "platform/rtl/scope_exit.h"

#include <exception>
#include <new>

namespace vorn {

using namespace vm_detail;

namespace {

bool compareMatches(TInstruction op, CompareResult result) {
    switch (op) {
    case inOperNE:
        return result != CompareResult::Equal;
    case inOperGE:
        return result == CompareResult::Greater || result == CompareResult::Equal;
    case inOperLE:
        return result == CompareResult::Less || result == CompareResult::Equal;
    case inOperEqual:
        return result == CompareResult::Equal;
    case inOperGreater:
        return result == CompareResult::Greater;
    default:
        return result == CompareResult::Less;
    }
}

// An index as the element access reads it (toInt32), for plain integers that
// fit 32 bits.
[[gnu::always_inline]] inline bool plainIndex(const Variant& value, std::int32_t& index) {
    const VarKind kind = value.kind();
    if (kind != varInteger && (kind != varInt64 || value.rawInt() != std::int32_t(value.rawInt())))
        return false;
    index = std::int32_t(value.rawInt());
    return true;
}

// Equality as the tests use it, with the integer case inline.
[[gnu::always_inline]] inline bool testEquals(const Variant& leftRef, const Variant& right) {
    const Variant& left = leftRef.followed();
    if (isPlainInteger(left.kind()) && isPlainInteger(right.kind())) return left.rawInt() == right.rawInt();
    return VariantEquals(left, right);
}

// The text constant of an instruction: linked ones carry a ready value.
Variant textConstant(const TSimplifiedCode& code, qsizetype length) {
    if (code.vPointer) return *static_cast<const Variant*>(code.vPointer);
    return Variant(code.vString.left(length));
}

// The conditional jump right after a comparison, when a handler may take it
// along (it is no place where a try block's loop stops); else null.
const TSimplifiedCode* conditionalJumpAfter(const TSimplifiedCode& comparison) {
    const TSimplifiedCode* jump = comparison.Next;
    if (!jump || isEdge(jump) || (jump->OpCode != inJumpIfFalse && jump->OpCode != inJumpIfTrue))
        return nullptr;
    return jump;
}

// Where that jump goes when the comparison gave `holds`.
TSimplifiedCode* jumpDestination(const TSimplifiedCode& jump, bool holds) {
    return holds == (jump.OpCode == inJumpIfTrue) ? target(jump) : jump.Next;
}

// The exit of the for loop whose step `add` is, or null when it is none. The
// step's jump back leads to the loop's head, which stores the counter, pushes
// it and the loop's hidden stop variable, compares them and leaves at a
// failed comparison; only a for loop has that variable, and only its step
// jumps to the head.
TSimplifiedCode* forLoopExitAfterStep(const TSimplifiedCode& add) {
    const TSimplifiedCode* jump = add.Next;
    if (!jump || jump->OpCode != inJump) return nullptr;
    const TSimplifiedCode* store = target(*jump);
    const TSimplifiedCode* counter = store ? store->Next : nullptr;
    const TSimplifiedCode* stop = counter ? counter->Next : nullptr;
    const TSimplifiedCode* test = stop ? stop->Next : nullptr;
    const TSimplifiedCode* leave = test ? test->Next : nullptr;
    if (!leave || leave->OpCode != inJumpIfFalse || (test->OpCode != inOperLE && test->OpCode != inOperGE) ||
        stop->OpCode != inPushVar ||
        !stop->vString.text().startsWith(QLatin1String(kForStopVariablePrefix)) ||
        counter->vInteger != store->vInteger)
        return nullptr;
    const bool global = store->OpCode == inStoreGlobalVar;
    if (!(global || store->OpCode == inStoreVar || store->OpCode == inStoreVarRef) ||
        counter->OpCode != (global ? inPushGlobalVar : inPushVar))
        return nullptr;
    return target(*leave);
}

// Integer kinds whose sum may leave the 64-bit range.
bool wideInteger(const Variant& value) {
    const VarKind kind = value.followed().kind();
    return isPlainInteger(kind) || kind == varUInt64;
}

} // namespace

inline bool TatVirtualMachine::pushElementFast(const Variant& variable, int indexCount) {
    std::int32_t index;
    if (indexCount != 1 || FStackTop < 1 || !plainIndex(top(), index)) return false;
    const Variant* element = variable.vectorElement(index);
    if (!element) return false;
    top() = *element;
    return true;
}

inline bool TatVirtualMachine::storeElementFast(Variant& target, int indexCount) {
    std::int32_t index;
    if (indexCount != 1 || FStackTop < 2 || !plainIndex(top(), index)) return false;
    // The value is copied before the element is reached, as the general path
    // does: an array stored into itself is then copied, never made circular.
    Variant value = FProcStack[FStackTop - 2].followed();
    Variant* element = target.vectorElementForWrite(index);
    if (!element) return false;
    FStackTop -= 2;
    *element = std::move(value);
    return true;
}

void TatVirtualMachine::ComputeInstruction(TSimplifiedCode& code) {
    // One instruction and no more: the handlers that would take the next
    // instruction along see the trap word set.
    const bool single = std::exchange(FTrapSingle, true);
    ScopeExit lower([this, single] { FTrapSingle = single; });
    slotsTouched();
    dispatch(code);
}

void TatVirtualMachine::dispatch(TSimplifiedCode& code) {
    switch (code.OpCode) {
    case inPrepare: {
        const int count = code.vInteger;
        needRoom(count);
        for (int i = 0; i < count; ++i)
            FProcStack[FStackTop + i] = Variant::null();
        FStackTop += count;
        FPrepareInstruction = &code;
        break;
    }
    case inPushInteger:
        if (code.vByte)
            push(Variant::fromUInt64(code.valueUInt64));
        else
            push(Variant(code.valueInt64));
        break;
    case inPushDouble:
        push(Variant(code.vDouble));
        break;
    case inPushString:
        push(textConstant(code, code.vString.size()));
        break;
    case inPushConst:
        push(coreConst(code.vByte));
        break;
    case inPushOutput:
        push(StackSlot(slotSum(FOutputBase, code.vInteger)));
        break;
    case inPushClass:
        opPushClass(code);
        break;
    case inDuplicate:
        needValues(1);
        needRoom(1);
        assign(FProcStack[FStackTop], FProcStack[FStackTop - 1]);
        ++FStackTop;
        break;
    case inDuplicate2: {
        needValues(2);
        needRoom(2);
        assign(FProcStack[FStackTop], FProcStack[FStackTop - 2]);
        assign(FProcStack[FStackTop + 1], FProcStack[FStackTop - 1]);
        FStackTop += 2;
        break;
    }
    case inDrop:
        needValues(code.vInteger);
        FStackTop -= code.vInteger;
        break;
    case inSwap2:
        needValues(2);
        FProcStack[FStackTop - 1].swap(FProcStack[FStackTop - 2]);
        if (FProcStack[FStackTop - 1].isRef() || FProcStack[FStackTop - 2].isRef()) [[unlikely]] {
            checkReferenceStore(FProcStack[FStackTop - 1], &FProcStack[FStackTop - 1]);
            checkReferenceStore(FProcStack[FStackTop - 2], &FProcStack[FStackTop - 2]);
        }
        break;
    case inOperNE:
    case inOperGE:
    case inOperLE:
    case inOperEqual:
    case inOperGreater:
    case inOperLess: {
        needValues(2);
        Variant& left = FProcStack[FStackTop - 2];
        const Variant& right = FProcStack[FStackTop - 1];
        bool result;
        double x, y;
        if (isPlainInteger(left.kind()) && isPlainInteger(right.kind()))
            result = compareValues(code.OpCode, left.rawInt(), right.rawInt());
        else if (floatOperands(left, right, x, y))
            result = compareValues(code.OpCode, x, y);
        else
            result = compareMatches(code.OpCode, VariantCompare(left, right));
        // A conditional jump right after: taken here, without a Boolean value
        // in between (not while stepping, which must see the jump on its own).
        if (const TSimplifiedCode* jump = FTrap ? nullptr : conditionalJumpAfter(code)) {
            FStackTop -= 2;
            FNextInstruction = jumpDestination(*jump, result);
            break;
        }
        left = Variant(result);
        --FStackTop;
        break;
    }
    case inOperAdd: {
        needValues(2);
        Variant& left = FProcStack[FStackTop - 2];
        const Variant& right = FProcStack[FStackTop - 1];
        double x, y;
        if (floatOperands(left, right, x, y))
            left = Variant(x + y);
        else if (left.isString() && right.isString())
            AppendText(left, right.rawString());
        else if (!isPlainInteger(left.kind()))
            left = VariantAdd(left, right);
        else if (!checkedIntegerOp(IntegerOp::add, left, right, left) && integerAddEndedForLoop(code))
            break;
        --FStackTop;
        break;
    }
    case inOperSub:
    case inOperMul: {
        needValues(2);
        Variant& left = FProcStack[FStackTop - 2];
        const Variant& right = FProcStack[FStackTop - 1];
        const bool sub = code.OpCode == inOperSub;
        double x, y;
        if (floatOperands(left, right, x, y))
            left = Variant(sub ? x - y : x * y);
        else if (!checkedIntegerOp(sub ? IntegerOp::sub : IntegerOp::mul, left, right, left))
            left = sub ? VariantSub(left, right) : VariantMul(left, right);
        --FStackTop;
        break;
    }
    case inOperConcat:
    case inOperOr:
    case inOperXor:
    case inOperSlash:
    case inOperAnd:
    case inOperShl:
    case inOperShr:
    case inOperExp:
        opBinary(code);
        break;
    case inOperDiv:
    case inOperMod: {
        needValues(2);
        Variant& left = FProcStack[FStackTop - 2];
        const Variant& right = FProcStack[FStackTop - 1];
        if (code.OpCode == inOperDiv ? !IntDivPlainIntegers(left, right, left)
                                     : !ModPlainIntegers(left, right, left))
            left = code.OpCode == inOperDiv ? VariantIntDiv(left, right) : VariantMod(left, right);
        --FStackTop;
        break;
    }
    case inOperIs:
        opOperIs();
        break;
    case inOperNeg:
        needValues(1);
        top() = VariantNegate(top());
        break;
    case inOperNot:
        needValues(1);
        top() = Variant(VariantNot(top()));
        break;
    case inJumpIfFalse:
    case inJumpIfTrue: {
        needValues(1);
        const bool condition = conditionValue(top());
        --FStackTop;
        if (condition == (code.OpCode == inJumpIfTrue)) FNextInstruction = target(code);
        break;
    }
    case inJump:
        FNextInstruction = target(code);
        if (code.vInteger1 > 0) [[unlikely]]
            startLeaving(code);
        break;
    case inStoreVar:
    case inStoreGlobalVar: {
        needValues(1);
        Variant& destination = code.OpCode == inStoreVar ? local(code.vInteger) : global(code.vInteger);
        --FStackTop;
        assign(destination, std::move(FProcStack[FStackTop]));
        break;
    }
    case inStoreVarRef: {
        needValues(1);
        Variant& destination = local(code.vInteger).followed();
        --FStackTop;
        assign(destination, FProcStack[FStackTop].followed());
        break;
    }
    case inStoreIdxVar:
    case inStoreIdxVarRef:
    case inStoreGlobalIdxVar: {
        Variant& variable =
            (code.OpCode == inStoreGlobalIdxVar ? global(code.vInteger) : local(code.vInteger)).followed();
        if (!storeElementFast(variable, code.vByte)) opStoreIdxVar(variable, code.vByte);
        break;
    }
    case inStoreVarInteger:
        local(code.vInteger) = code.vByte ? Variant::fromUInt64(code.valueUInt64) : Variant(code.valueInt64);
        break;
    case inStoreVarRefInteger:
        // An unsigned literal stays unsigned through a reference too.
        local(code.vInteger).followed() =
            code.vByte ? Variant::fromUInt64(code.valueUInt64) : Variant(code.valueInt64);
        break;
    case inStoreVarDouble:
        local(code.vInteger) = Variant(code.vDouble);
        break;
    case inStoreVarRefDouble:
        local(code.vInteger).followed() = Variant(code.vDouble);
        break;
    case inStoreVarString:
        local(code.vInteger) = textConstant(code, code.vInteger3);
        break;
    case inStoreVarRefString:
        local(code.vInteger).followed() = textConstant(code, code.vInteger3);
        break;
    case inStoreVarConst:
        local(code.vInteger) = coreConst(code.vByte);
        break;
    case inStoreVarRefConst:
        local(code.vInteger).followed() = coreConst(code.vByte);
        break;
    case inCopyVar: {
        const Variant& source = local(code.vInteger).followed();
        assign(local(code.vInteger2), source);
        break;
    }
    case inCopyVarRef: {
        const Variant& source = local(code.vInteger).followed();
        assign(local(code.vInteger2).followed(), source);
        break;
    }
    case inStoreInput:
        assign(local(code.vInteger), StackSlot(FInputBase + FInputOffset).followed());
        ++FInputOffset;
        break;
    case inPushVar:
        push(local(code.vInteger).followed());
        break;
    case inPushIdxVar:
    case inPushGlobalIdxVar: {
        const Variant& variable =
            (code.OpCode == inPushIdxVar ? local(code.vInteger) : global(code.vInteger)).followed();
        if (!pushElementFast(variable, code.vByte)) opPushIdxVar(variable, code.vByte);
        break;
    }
    case inPushVarByRef:
    case inPushGlobalVarByRef:
        pushReference(code.OpCode == inPushVarByRef ? local(code.vInteger) : global(code.vInteger));
        break;
    case inVarTest: {
        needValues(1);
        const bool equal = testEquals(local(code.vInteger2), top().followed());
        --FStackTop;
        if (equal == (code.vByte == 1)) FNextInstruction = target(code);
        break;
    }
    case inVarTestInteger:
        if (testEquals(local(code.vInteger2), Variant(code.vInteger3)) == (code.vByte == 1))
            FNextInstruction = target(code);
        break;
    case inVarTestDouble:
        if (VariantEquals(local(code.vInteger1), Variant(code.vDouble)) == (code.vByte == 1))
            FNextInstruction = target(code);
        break;
    case inVarTestString:
        if (VariantEquals(local(code.vInteger2),
                          code.vPointer2()
                              ? *static_cast<const Variant*>(code.vPointer2())
                              : Variant(code.vString.left(std::max(code.vInteger3, 0)))) == (code.vByte == 1))
            FNextInstruction = target(code);
        break;
    case inVarTestVar:
        if (VariantEquals(local(code.vInteger2), local(code.vInteger3)) == (code.vByte == 1))
            FNextInstruction = target(code);
        break;
    case inPushGlobalVar:
        push(global(code.vInteger).followed());
        break;
    case inCall:
        // The loop's steps run script calls on its frame stack (see
        // tracedStep); a single instruction uses native recursion.
        opCall(code);
        break;
    case inRet:
        FNextInstruction = nullptr;
        break;
    case inExecFun:
        RuntimeError(QStringLiteral("Use methods instead of obsolete user functions"));
    case inCallProc:
        opCallProc(code, code.vProc.data);
        break;
    case inTryFinally:
        opTryFinally(code);
        break;
    case inTryExcept:
        opTryExcept(code);
        break;
    case inCallClassProc:
        opCallClassProc(code, code.vProc.data);
        break;
    case inBreakPoint:
        // The breakpoint's stop procedure.
        if (code.vProc.code) MachineProc(code.vProc)(*this);
        break;
    case inAbort:
        opAbort();
    case inArrayOf:
        opArrayOf(code);
        break;
    case inCastClass:
        opCastClass(code);
        break;
    case inWithObject:
        opWithObject(code);
        break;
    case inGlobalPrepare:
        needRoom(code.vInteger);
        FStackTop += code.vInteger;
        break;
    case inTestIfFalse:
    case inTestIfTrue:
        needValues(1);
        if (conditionValue(top()) == (code.OpCode == inTestIfTrue)) FNextInstruction = target(code);
        break;
    case inSaveStackValue:
        opSaveStackValue(code.vInteger);
        break;
    case inLoadStackValue:
        opLoadStackValue(code.vInteger);
        break;
    case inInitArray:
        opInitArray();
        break;
    case inCopyGlobalVar: {
        const Variant& source = global(code.vInteger).followed();
        assign(global(code.vInteger2), source);
        break;
    }
    default:
        throw EInvalidInstruction(QStringLiteral("Invalid operation code %1").arg(int(code.OpCode)));
    }
}

bool TatVirtualMachine::integerAddEndedForLoop(TSimplifiedCode& code) {
    Variant& left = FProcStack[FStackTop - 2];
    const Variant& right = FProcStack[FStackTop - 1];
    left = VariantAdd(left, right);
    // An integer sum past the 64-bit range is a Double. A for loop's step
    // (its counter added to an Int64 constant) that gives one would store a
    // value equal to a stop value at the limit, and the loop would never
    // end. The loop has run its last value, so it ends here; the counter
    // keeps that value.
    if (left.kind() != varDouble || !wideInteger(right)) return false;
    TSimplifiedCode* exit = forLoopExitAfterStep(code);
    if (!exit) return false;
    FStackTop -= 2;
    FNextInstruction = exit;
    return true;
}

// One of the debugger's flags is set (the trap word is not zero).
void TatVirtualMachine::afterStep() {
    if (FAutoPause) {
        if (DebugExecutionLine() != FAutoPauseCurLine && FDebugStackLevel <= FMaxPauseStackLevel) {
            FPaused = true;
            FAutoPause = false;
        }
    }
    // At the end of a block the machine stays paused and pauses after the
    // block's instruction: a debug command given here would run the stop
    // instruction inside the block's loop.
    if (FPaused && !AtBlockStop()) {
        DoDebugHook();
        if (!FPaused) FNextInstruction = pastOwnBreak(FNextInstruction);
    }
    if (FCallExecHookEvent) FOnExecHook(*this);
    if (FTrapYield) FYieldHook(*this);
}

inline int TatVirtualMachine::beginCall(const TSimplifiedCode& code, TSimplifiedCode* callee) {
    const int argCount = code.vByte;
    needValues(argCount);
    if (FNesting >= kMaxNesting) [[unlikely]] // reported at the call, not at the callee
        enterNesting();
    FCurrentInstruction = callee;
    FOutputBase = slotSum(FStackTop, callee ? callee->vInteger : 0);
    return argCount;
}

// A script call made by the loop itself: the caller's registers go onto the
// frame stack and the loop goes on with the callee, without native recursion.
// What ExecProcess does around a routine, split into its entry and its exit.
[[gnu::always_inline]] inline bool TatVirtualMachine::enterFrame(TSimplifiedCode& code) {
    TSimplifiedCode* callee = target(code);
    if (!callee) return false; // the general path runs nothing and returns
    const int argCount = beginCall(code, callee);
    enterNesting();
    FFrames.push_back(SavedFrame{registers(), FNextInstruction, FStackTop, argCount});
    FNextInstruction = callee;
    openFrame(FStackTop, argCount);
    return true;
}

inline void TatVirtualMachine::restoreFrame(const SavedFrame& saved) {
    if (!FHalted) FNextInstruction = saved.next;
    --FDebugStackLevel;
    leaveNesting();
    FStackTop = saved.entryTop;
    setRegisters(saved.registers);
}

inline void TatVirtualMachine::leaveFrame() {
    const SavedFrame saved = FFrames.back();
    FFrames.pop_back();
    restoreFrame(saved);
    FStackTop -= saved.argCount;
}

void TatVirtualMachine::tracedReturn(bool heard) {
    leaveFrame();
    if (FTrap && heard) [[unlikely]]
        afterStep();
}

// An exception leaving frames the loop entered: each is left as ExecProcess
// leaves it, innermost first, and each passes the exception through the
// script's error path, which may replace it with the run-time error.
void TatVirtualMachine::unwindFrames(std::size_t base) {
    std::exception_ptr passing = std::current_exception();
    while (FFrames.size() > base) {
        const SavedFrame saved = FFrames.back();
        FFrames.pop_back();
        restoreFrame(saved);
        try {
            std::rethrow_exception(passing);
        } catch (const Exception& e) {
            try {
                HandleScriptRunException(e);
            } catch (...) {
                passing = std::current_exception();
            }
        } catch (...) {
        }
    }
    std::rethrow_exception(passing);
}

void TatVirtualMachine::tracedStep(bool heard) {
    TSimplifiedCode& code = *FCurrentInstruction;
    FNextInstruction = code.Next;
    // A call is heard when it returns (see runFastLoop), as when it runs by
    // native recursion.
    if (code.OpCode == inCall && enterFrame(code)) return;
    dispatch(code);
    if (FTrap && heard) [[unlikely]]
        afterStep();
}

void TatVirtualMachine::runBlock(TSimplifiedCode* start, TSimplifiedCode* stopA,
                                 const TSimplifiedCode* stopB) {
    slotsTouched();
    enterNesting();
    // The pause loop ends where this loop does, so that a debug command never
    // runs a stop instruction; an enclosing block's stops apply again after it.
    const BlockStops outer = FBlockStops;
    FBlockStops = BlockStops{stopA, stopB, FDebugStackLevel};
    ScopeExit leave([this, outer] {
        leaveNesting();
        FBlockStops = outer;
    });
    FNextInstruction = start;
    FCurrentInstruction = start;
    try {
        runFast(RunStops{stopA, stopB, false});
    } catch (const std::bad_alloc&) {
        // A failed allocation is a run-time error of the script, never an
        // abort of the host; a try block of the script may handle it.
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    }
}

int TatVirtualMachine::ExecProcess(int paramCount) {
    slotsTouched();
    enterNesting();
    const int entryTop = FStackTop;
    const SavedFrame saved{registers(), FNextInstruction, entryTop, paramCount};
    openFrame(entryTop, paramCount);

    auto restore = [&]() {
        const int result = FStackTop - entryTop;
        restoreFrame(saved);
        return result;
    };

    // A single instruction's call (a step over) runs its callee untraced
    // unless the debugger asks for more.
    const bool single = std::exchange(FTrapSingle, false);
    ScopeExit lowered([this, single] { FTrapSingle = single; });
    try {
        runFast(RunStops{});
    } catch (const Exception& e) {
        const int result = restore();
        if (!HandleScriptRunException(e)) throw;
        return result;
    } catch (const std::bad_alloc&) {
        const EOutOfMemory e(QStringLiteral("Out of memory"));
        const int result = restore();
        if (!HandleScriptRunException(e)) throw e;
        return result;
    } catch (...) {
        restore();
        throw;
    }
    return restore();
}

void TatVirtualMachine::opCall(TSimplifiedCode& code) {
    const int argCount = beginCall(code, target(code));
    ExecProcess(argCount);
    FStackTop -= argCount;
}

} // namespace vorn

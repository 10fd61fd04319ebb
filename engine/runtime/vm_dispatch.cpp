// The execution loop and the dispatch of every operation code. The handlers of
// the frequent operations are written inline here, so that one switch in one
// loop runs them; the rare ones live in vm_operations.cpp and vm_host_calls.cpp.

#include "engine/model/variant_ops.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/runtime/vm_internal.h"

#include <new>

namespace vorn {

using namespace vm_detail;

namespace {

bool isPlainInteger(VarKind kind) {
    return kind == varInteger || kind == varInt64;
}

// Integer kinds 3 and 20 without overflow: the common case of script arithmetic.
template <class Op>
[[gnu::always_inline]] inline bool fastInteger(const Variant& a, const Variant& b, Variant& out, Op op) {
    if (!isPlainInteger(a.kind()) || !isPlainInteger(b.kind())) return false;
    std::int64_t r;
    if (op(a.rawInt(), b.rawInt(), &r)) return false;
    if (a.kind() == varInteger && b.kind() == varInteger) {
        if (r != std::int32_t(r)) return false;
        out = Variant(std::int32_t(r));
    } else {
        out = Variant(r);
    }
    return true;
}

// A Double beside a Double or a plain integer: the tables compute both as
// Doubles then, the integer converted as toDouble converts it.
[[gnu::always_inline]] inline bool fastFloat(const Variant& a, const Variant& b, double& x, double& y) {
    const VarKind l = a.kind(), r = b.kind();
    if (l == varDouble) {
        if (r == varDouble)
            y = b.rawDouble();
        else if (isPlainInteger(r))
            y = double(b.rawInt());
        else
            return false;
        x = a.rawDouble();
        return true;
    }
    if (r != varDouble || !isPlainInteger(l)) return false;
    x = double(a.rawInt());
    y = b.rawDouble();
    return true;
}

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

template <class V> bool compareValues(TInstruction op, V a, V b) {
    switch (op) {
    case inOperNE:
        return a != b;
    case inOperGE:
        return a >= b;
    case inOperLE:
        return a <= b;
    case inOperEqual:
        return a == b;
    case inOperGreater:
        return a > b;
    default:
        return a < b;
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

const Variant& coreConst(std::uint8_t code) {
    static const Variant values[] = {Variant(true), Variant(false), Variant::null(), Variant(),
                                     Variant::fromInt(0, varByte)};
    if (code >= std::size(values))
        throw EInvalidInstruction(QStringLiteral("Invalid constant code %1").arg(code));
    return values[code];
}

// The text constant of an instruction: linked ones carry a ready value.
Variant textConstant(const TSimplifiedCode& code, qsizetype length) {
    if (code.vPointer) return *static_cast<const Variant*>(code.vPointer);
    return Variant(code.vString.left(length));
}

} // namespace

// Registers of a routine activation, saved on entry and restored on every exit.
struct TatVirtualMachine::SavedFrame {
    int stackBase, inputBase, outputBase, inputOffset, outputOffset;
    int currentInputArgBase, currentArrayIndexBase, currentOutputArgIndex;
    TSimplifiedCode* prepare;
    TSimplifiedCode* next;
};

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
    dispatch(code);
}

[[gnu::always_inline]] inline void TatVirtualMachine::dispatch(TSimplifiedCode& code) {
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
        push(StackSlot(FOutputBase + code.vInteger));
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
        else if (fastFloat(left, right, x, y))
            result = compareValues(code.OpCode, x, y);
        else
            result = compareMatches(code.OpCode, VariantCompare(left, right));
        left = Variant(result);
        --FStackTop;
        break;
    }
    case inOperAdd: {
        needValues(2);
        Variant& left = FProcStack[FStackTop - 2];
        const Variant& right = FProcStack[FStackTop - 1];
        double x, y;
        if (fastFloat(left, right, x, y))
            left = Variant(x + y);
        else if (!fastInteger(left, right, left,
                              [](auto a, auto b, auto* r) { return __builtin_add_overflow(a, b, r); }))
            left = VariantAdd(left, right);
        --FStackTop;
        break;
    }
    case inOperSub: {
        needValues(2);
        Variant& left = FProcStack[FStackTop - 2];
        const Variant& right = FProcStack[FStackTop - 1];
        double x, y;
        if (fastFloat(left, right, x, y))
            left = Variant(x - y);
        else if (!fastInteger(left, right, left,
                              [](auto a, auto b, auto* r) { return __builtin_sub_overflow(a, b, r); }))
            left = VariantSub(left, right);
        --FStackTop;
        break;
    }
    case inOperMul: {
        needValues(2);
        Variant& left = FProcStack[FStackTop - 2];
        const Variant& right = FProcStack[FStackTop - 1];
        double x, y;
        if (fastFloat(left, right, x, y))
            left = Variant(x * y);
        else if (!fastInteger(left, right, left,
                              [](auto a, auto b, auto* r) { return __builtin_mul_overflow(a, b, r); }))
            left = VariantMul(left, right);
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
    case inOperDiv: {
        needValues(2);
        Variant& left = FProcStack[FStackTop - 2];
        const Variant& right = FProcStack[FStackTop - 1];
        if (!IntDivPlainIntegers(left, right, left)) left = VariantIntDiv(left, right);
        --FStackTop;
        break;
    }
    case inOperMod: {
        needValues(2);
        Variant& left = FProcStack[FStackTop - 2];
        const Variant& right = FProcStack[FStackTop - 1];
        if (!ModPlainIntegers(left, right, left)) left = VariantMod(left, right);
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
    case inStoreVar: {
        needValues(1);
        Variant& destination = local(code.vInteger);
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
    case inStoreIdxVarRef: {
        Variant& variable = local(code.vInteger).followed();
        if (!storeElementFast(variable, code.vByte)) opStoreIdxVar(variable, code.vByte);
        break;
    }
    case inStoreVarInteger:
        local(code.vInteger) = code.vByte ? Variant::fromUInt64(code.valueUInt64) : Variant(code.valueInt64);
        break;
    case inStoreVarRefInteger: {
        Variant& destination = local(code.vInteger);
        if (destination.isRef())
            destination.followed() = Variant(code.valueInt64);
        else
            destination = code.vByte ? Variant::fromUInt64(code.valueUInt64) : Variant(code.valueInt64);
        break;
    }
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
    case inPushIdxVar: {
        const Variant& variable = local(code.vInteger).followed();
        if (!pushElementFast(variable, code.vByte)) opPushIdxVar(variable, code.vByte);
        break;
    }
    case inPushVarByRef:
        pushReference(local(code.vInteger));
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
        if (VariantEquals(local(code.vInteger2), Variant(code.vString.left(std::max(code.vInteger3, 0)))) ==
            (code.vByte == 1))
            FNextInstruction = target(code);
        break;
    case inVarTestVar:
        if (VariantEquals(local(code.vInteger2), local(code.vInteger3)) == (code.vByte == 1))
            FNextInstruction = target(code);
        break;
    case inStoreGlobalVar: {
        needValues(1);
        Variant& destination = global(code.vInteger);
        --FStackTop;
        assign(destination, std::move(FProcStack[FStackTop]));
        break;
    }
    case inStoreGlobalIdxVar: {
        Variant& variable = global(code.vInteger).followed();
        if (!storeElementFast(variable, code.vByte)) opStoreIdxVar(variable, code.vByte);
        break;
    }
    case inPushGlobalVar:
        push(global(code.vInteger).followed());
        break;
    case inPushGlobalIdxVar: {
        const Variant& variable = global(code.vInteger).followed();
        if (!pushElementFast(variable, code.vByte)) opPushIdxVar(variable, code.vByte);
        break;
    }
    case inPushGlobalVarByRef:
        pushReference(global(code.vInteger));
        break;
    case inCall:
        opCall(code);
        break;
    case inRet:
        FNextInstruction = nullptr;
        break;
    case inExecFun:
        opExecFun();
    case inCallProc:
        opCallProc(code);
        break;
    case inTryFinally:
        opTryFinally(code);
        break;
    case inTryExcept:
        opTryExcept(code);
        break;
    case inCallClassProc:
        opCallClassProc(code);
        break;
    case inBreakPoint:
        opBreakPoint(code);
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

void TatVirtualMachine::afterStep() {
    if (FAutoPause) {
        if (DebugExecutionLine() != FAutoPauseCurLine && FDebugStackLevel <= FMaxPauseStackLevel) {
            FPaused = true;
            FAutoPause = false;
        }
    }
    if (FPaused) DoDebugHook();
    if (FCallExecHookEvent) OnExecHook(*this);
}

template <TatVirtualMachine::LoopKind Kind>
void TatVirtualMachine::runLoop(const TSimplifiedCode* stopA, const TSimplifiedCode* stopB) {
    for (;;) {
        TSimplifiedCode* code = FCurrentInstruction;
        if (!code) return;
        if constexpr (Kind == LoopKind::Block) {
            if (code == stopA || code == stopB) return;
        } else if constexpr (Kind == LoopKind::GlobalCode) {
            if (code->OpCode == inPrepare) return;
        }
        FNextInstruction = code->Next;
        dispatch(*code);
        if constexpr (Kind != LoopKind::GlobalCode) {
            if (FAutoPause | FPaused | FCallExecHookEvent) [[unlikely]]
                afterStep();
        }
        FCurrentInstruction = FNextInstruction;
    }
}

void TatVirtualMachine::runGlobalCode() {
    runLoop<LoopKind::GlobalCode>(nullptr, nullptr);
}

void TatVirtualMachine::runBlock(TSimplifiedCode* start, const TSimplifiedCode* stopA,
                                 const TSimplifiedCode* stopB) {
    enterNesting();
    struct Leave {
        TatVirtualMachine* vm;
        ~Leave() { vm->leaveNesting(); }
    } leave{this};
    FNextInstruction = start;
    FCurrentInstruction = start;
    try {
        runLoop<LoopKind::Block>(stopA, stopB);
    } catch (const std::bad_alloc&) {
        // A failed allocation is a run-time error of the script, never an
        // abort of the host; a try block of the script may handle it.
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    }
}

int TatVirtualMachine::ExecProcess(int paramCount) {
    enterNesting();
    const SavedFrame saved{FStackBase,
                           FInputBase,
                           FOutputBase,
                           FInputOffset,
                           FOutputOffset,
                           FCurrentInputArgBase,
                           FCurrentArrayIndexBase,
                           FCurrentOutputArgIndex,
                           FPrepareInstruction,
                           FNextInstruction};
    const int entryTop = FStackTop;
    FInputBase = entryTop - paramCount;
    FInputOffset = 0;
    ++FDebugStackLevel;
    FStackBase = entryTop;

    auto restore = [&]() {
        if (!FHalted) FNextInstruction = saved.next;
        const int result = FStackTop - entryTop;
        --FDebugStackLevel;
        leaveNesting();
        FPrepareInstruction = saved.prepare;
        FStackTop = entryTop;
        FStackBase = saved.stackBase;
        FInputBase = saved.inputBase;
        FOutputBase = saved.outputBase;
        FInputOffset = saved.inputOffset;
        FOutputOffset = saved.outputOffset;
        FCurrentInputArgBase = saved.currentInputArgBase;
        FCurrentArrayIndexBase = saved.currentArrayIndexBase;
        FCurrentOutputArgIndex = saved.currentOutputArgIndex;
        return result;
    };

    try {
        runLoop<LoopKind::Routine>(nullptr, nullptr);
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
    TSimplifiedCode* callee = target(code);
    const int argCount = code.vByte;
    needValues(argCount);
    if (m_nesting >= kMaxNesting) [[unlikely]] // reported at the call, not at the callee
        enterNesting();
    FCurrentInstruction = callee;
    FOutputBase = FStackTop + (callee ? callee->vInteger : 0);
    ExecProcess(argCount);
    FStackTop -= argCount;
}

} // namespace vorn

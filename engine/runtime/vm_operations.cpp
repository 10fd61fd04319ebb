// The less frequent operations: element access, the remaining operators, try
// blocks, arrays, casts, `with` and the temporary stack.

#include "engine/model/variant_ops.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/runtime/vm_internal.h"

#include "platform/rtl/scope_exit.h"

#include <algorithm>
#include <vector>

namespace vorn {

using namespace vm_detail;

namespace {

// An index or position as 32 bits: a value beyond them is a range error,
// never cut down to another element.
std::int32_t indexValue(const Variant& value) {
    const std::int64_t index = value.toInt64();
    if (index != std::int32_t(index)) RaiseRangeError();
    return std::int32_t(index);
}

[[noreturn]] void badIndexCount() {
    throw EVariantBadIndexError(QStringLiteral("Variant or safe array index out of bounds"));
}

} // namespace

// --- Element access ------------------------------------------------------------

Variant TatVirtualMachine::getArrayElement(const Variant& valueOrRef, int d, int n, int firstIndexSlot) {
    const Variant& value = valueOrRef.followed();
    if (value.isArray()) {
        const int m = value.arrayDimCount();
        if (d + m - 1 > n) badIndexCount(); // fewer indexes than the dimensions reached
        std::int32_t indexes[64];
        for (int j = 0; j < m; ++j)
            indexes[j] = indexValue(StackSlot(firstIndexSlot + d - 1 + j));
        Variant element = value.arrayGet(std::span<const std::int32_t>(indexes, m));
        if (d + m != n + 1) return getArrayElement(element, d + m, n, firstIndexSlot);
        return element;
    }
    if (value.isString()) {
        if (d != n) RuntimeError(QStringLiteral("String variable has only one dimension"));
        const QString text = VarToStr(value);
        const std::int32_t position = indexValue(StackSlot(firstIndexSlot + d - 1));
        if (position < 1) return Variant(text.left(1));
        if (position > text.size()) return Variant(QString());
        return Variant(QString(text.at(position - 1)));
    }
    RuntimeError(QStringLiteral("Variable is not an array"));
}

void TatVirtualMachine::setArrayElement(Variant& target, int d, int n, int firstIndexSlot,
                                        const Variant& value) {
    if (target.isString()) {
        if (d != n) RuntimeError(QStringLiteral("String variable has only one dimension"));
        QString text = target.toString();
        const std::int32_t position = indexValue(StackSlot(firstIndexSlot + d - 1));
        if (position >= 1 && position <= text.size()) text.remove(position - 1, 1);
        const qsizetype at = std::clamp<qsizetype>(position, 1, text.size() + 1);
        text.insert(at - 1, value.toString());
        target = Variant(std::move(text));
        return;
    }
    if (target.isArray()) {
        const int m = target.arrayDimCount();
        if (d + m - 1 > n) badIndexCount();
        std::int32_t indexes[64];
        for (int j = 0; j < m; ++j)
            indexes[j] = indexValue(StackSlot(firstIndexSlot + d - 1 + j));
        const std::span<const std::int32_t> at(indexes, m);
        if (d + m == n + 1) {
            target.arrayPut(at, value);
            return;
        }
        // An array element whose own indexes end the list is moved out,
        // written and moved back, so that it is not copied for the write.
        // Any other nested element is updated by copy and write-back (a host
        // object's default property may run code that reads this array).
        if (Variant* slot = target.arrayElementForWrite(at);
            slot && slot->isArray() && d + m + slot->arrayDimCount() == n + 1) {
            Variant inner = std::move(*slot);
            ScopeExit putBack([&] { *slot = std::move(inner); });
            setArrayElement(inner, d + m, n, firstIndexSlot, value);
            return;
        }
        Variant inner = target.arrayGet(at);
        setArrayElement(inner, d + m, n, firstIndexSlot, value);
        target.arrayPut(at, std::move(inner));
        return;
    }
    if (target.kind() == varInt64)
        if (void* object = VarToObject(target))
            if (setDefaultPropertyElement(object, d, n, firstIndexSlot)) return;
    RuntimeError(QStringLiteral("Variable is not an array"));
}

void TatVirtualMachine::opPushIdxVar(const Variant& variable, int indexCount) {
    needValues(indexCount);
    FStackTop -= indexCount;
    Variant element = getArrayElement(variable, 1, indexCount, FStackTop);
    FProcStack[FStackTop++] = std::move(element);
}

void TatVirtualMachine::opStoreIdxVar(Variant& target, int indexCount) {
    needValues(indexCount + 1);
    FStackTop -= indexCount + 1;
    const Variant value = FProcStack[FStackTop].followed();
    setArrayElement(target, 1, indexCount, FStackTop + 1, value);
}

// --- Operators -------------------------------------------------------------------

void TatVirtualMachine::opBinary(TSimplifiedCode& code) {
    needValues(2);
    Variant& left = FProcStack[FStackTop - 2];
    const Variant& right = FProcStack[FStackTop - 1];
    switch (code.OpCode) {
    case inOperConcat:
        left = Variant(ConcatenatedText(VarToStr(left), VarToStr(right)));
        break;
    case inOperOr:
        left = VariantOr(left, right);
        break;
    case inOperXor:
        left = VariantXor(left, right);
        break;
    case inOperAnd:
        left = VariantAnd(left, right);
        break;
    case inOperSlash:
        left = VariantDivide(left, right);
        break;
    case inOperShl:
        left = VariantShl(left, right);
        break;
    case inOperShr:
        left = VariantShr(left, right);
        break;
    default:
        left = VariantPower(left, right);
        break;
    }
    --FStackTop;
}

void TatVirtualMachine::opOperIs() {
    needValues(2);
    Variant& left = FProcStack[FStackTop - 2];
    const Variant& right = FProcStack[FStackTop - 1];
    void* object = VarToObject(left);
    const TatClass* cls = RegistryClassAt(std::uint64_t(right.followed().rawInt()));
    const bool result = object && cls && objectIsOfClass(object, cls);
    left = Variant(result);
    --FStackTop;
}

// --- Try blocks ----------------------------------------------------------------------

void TatVirtualMachine::startLeaving(const TSimplifiedCode& jump) {
    FLeaveCount = jump.vInteger1;
    FLeaveTarget = FNextInstruction;
    FNextInstruction = nullptr; // ends the block loop
}

bool TatVirtualMachine::passLeaving() {
    if (FLeaveCount <= 0) return false;
    if (--FLeaveCount == 0)
        FNextInstruction = FLeaveTarget;
    else
        FNextInstruction = nullptr;
    return true;
}

void TatVirtualMachine::opTryFinally(TSimplifiedCode& code) {
    TSimplifiedCode* const finallyStart = target(code);
    TSimplifiedCode* const after = target2(code);
    const int savedTop = FStackTop;
    const int savedTempTop = FTempStackTop;
    bool returned = false;
    try {
        runBlock(FNextInstruction, finallyStart);
    } catch (const Exception& e) {
        recordException(e);
        FStackTop = savedTop;
        FTempStackTop = savedTempTop;
        // A try/except inside the finally block may record and handle others;
        // what goes on is this exception, with its own fields and position.
        const LastException passing = lastException();
        runBlock(finallyStart, after);
        // A jump out of the finally part drops the exception.
        if (passLeaving()) {
            FRecordedException = nullptr;
            return;
        }
        setLastException(passing);
        throw;
    }
    clearLastException();
    if (FLeaveCount > 0) {
        // The protected part jumped out: the finally part runs now, then the
        // jump goes on (unless the finally part takes a jump of its own).
        const int count = FLeaveCount;
        TSimplifiedCode* const leaveTarget = FLeaveTarget;
        FLeaveCount = 0;
        FStackTop = savedTop;
        FTempStackTop = savedTempTop;
        runBlock(finallyStart, after);
        if (passLeaving()) return;
        FLeaveCount = count;
        FLeaveTarget = leaveTarget;
        passLeaving();
        return;
    }
    returned = FCurrentInstruction == nullptr;
    runBlock(finallyStart, after);
    if (passLeaving()) return;
    if (returned) FNextInstruction = nullptr;
}

void TatVirtualMachine::opTryExcept(TSimplifiedCode& code) {
    TSimplifiedCode* const exceptStart = target(code);
    TSimplifiedCode* const after = target2(code);
    const int savedTop = FStackTop;
    const int savedTempTop = FTempStackTop;
    // While positive, foreign exceptions reach this block unwrapped; it comes
    // back down on every way out of the protected part.
    ++FInTryExcept;
    bool counted = true;
    auto uncount = [&] {
        if (std::exchange(counted, false)) --FInTryExcept;
    };
    ScopeExit counter(uncount);
    try {
        runBlock(FNextInstruction, exceptStart, after);
    } catch (const Exception& e) {
        uncount();
        recordException(e);
        FStackTop = savedTop;
        FTempStackTop = savedTempTop;
        runBlock(exceptStart, after);
        // The exception is handled here; a later one is a new one.
        FRecordedException = nullptr;
        passLeaving();
        return;
    }
    uncount();
    if (FLeaveCount > 0) {
        FStackTop = savedTop;
        FTempStackTop = savedTempTop;
        passLeaving();
        return;
    }
    FNextInstruction = FCurrentInstruction ? after : nullptr;
}

// --- Arrays, objects, the temporary stack ------------------------------------------

void TatVirtualMachine::opArrayOf(TSimplifiedCode& code) {
    const int count = code.vInteger;
    needValues(count);
    std::vector<Variant> elements;
    elements.reserve(count);
    // Values, not references: the array may outlive the slots they point at.
    for (int i = FStackTop - count; i < FStackTop; ++i)
        elements.push_back(FProcStack[i].followed());
    FStackTop -= count;
    push(Variant::fromElements(std::move(elements)));
}

void TatVirtualMachine::opInitArray() {
    needValues(1);
    const std::int64_t size = VariantRoundedInteger(top());
    if (size < -1 || size >= std::numeric_limits<std::int32_t>::max())
        throw EVariantArrayCreateError(QStringLiteral("Error creating variant or safe array"));
    push(Variant::createVector(0, std::int32_t(size)));
}

void TatVirtualMachine::opWithObject(TSimplifiedCode& code) {
    TSimplifiedCode* call = code.Next;
    // A breakpoint on the member call: the object goes to the saved call
    // that runs when the breakpoint resumes.
    if (call && call->OpCode == inBreakPoint) call = call->Next;
    if (!call || call->OpCode != inCallProc)
        throw EInvalidInstruction(QStringLiteral("WithObject must precede a member call"));
    void* object = VarToObject(local(code.vInteger));
    if (!object) {
        // A nil (or dead) object would make the call take one from the stack.
        const QString format = call->vSmallInt == 1
                                   ? QStringLiteral("Object or Record required to access method: '%1'")
                                   : QStringLiteral("Object or Record required to access property: '%1'");
        runtimeErrorAt(format.arg(call->vString), *call);
    }
    call->vPointer = object;
}

void TatVirtualMachine::opPushClass(TSimplifiedCode& code) {
    push(Variant::fromObject(classForCode(code, "Invalid class reference '%1'")));
}

void TatVirtualMachine::opCastClass(TSimplifiedCode& code) {
    const TatClass* cls = classForCode(code, "Invalid type cast. Class '%1' is not valid");
    needValues(1);
    void* object = VarToObject(top());
    if (!object) runtimeErrorAt(QStringLiteral("Invalid object to type cast (nil)"), code);
    if (!objectIsOfClass(object, cls))
        runtimeErrorAt(QStringLiteral("Object is not of expected class '%1'").arg(code.vString), code);
}

void TatVirtualMachine::opSaveStackValue(int count) {
    for (int i = 0; i < count; ++i) {
        if (FTempStackTop >= kTempStackSize) throw EStackOverflow(QStringLiteral("Temporary stack overflow"));
        needValues(1);
        --FStackTop;
        FTempStack[FTempStackTop++] = std::move(FProcStack[FStackTop]);
    }
}

void TatVirtualMachine::opLoadStackValue(int count) {
    for (int i = 0; i < count; ++i) {
        if (FTempStackTop <= 0) throw EInvalidInstruction(QStringLiteral("Temporary stack underflow"));
        needRoom(1);
        assign(FProcStack[FStackTop], std::move(FTempStack[--FTempStackTop]));
        ++FStackTop;
    }
}

void TatVirtualMachine::opAbort() {
    throw EAbort(QStringLiteral("Operation aborted"));
}

} // namespace vorn

// Host calls: the class-call instruction (the member call is inline in
// virtual_machine.h) and the argument-access interface that machine
// procedures use to read their arguments and answer.

#include "engine/runtime/host_call_site.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/runtime/vm_internal.h"

namespace vorn {

using namespace vm_detail;

// --- Call instructions -------------------------------------------------------------

void TatVirtualMachine::takeOtherCallObject() {
    // The value at the stack top becomes the call's object without being popped. Its followed
    // value is read as a 64-bit address: an Int64 directly, anything else through VarToInt64, so a
    // value that converts to a remembered address also finds its object.
    FCurrentOleObject = FProcStack[FStackTop];
    // Only a live object; any other number (or a failed conversion) is nil.
    const Variant& value = FCurrentOleObject.followed();
    std::int64_t address = 0;
    if (value.kind() == varInt64) {
        address = value.rawInt();
    } else {
        try {
            address = VarToInt64(value);
        } catch (const Exception&) {
            // A value with no integer form leaves the call with no current object instead of
            // raising an error.
            FCurrentObject = nullptr;
            return;
        }
    }
    // Only an address the live-object registry finds yields a pointer; any other number gives nil,
    // so an arbitrary number never becomes an object.
    const LiveObjectEntry* entry = LiveObjects::findRemembered(std::uint64_t(address), FLiveObject);
    FCurrentObject = entry ? entry->address : nullptr;
}

void TatVirtualMachine::unboundMemberError(const TSimplifiedCode& code) {
    // A member the linker could not bind: report it instead of calling nothing.
    QString format;
    // vByte 255 marks a write and vSmallInt 1 marks a method; anything else is reported as a
    // property read. The message names the member from vString, and runtimeErrorAt places it at
    // the instruction.
    if (code.vByte == 255)
        format = QStringLiteral("Property '%1' cannot be written");
    else if (code.vSmallInt == 1)
        format = QStringLiteral("Method '%1' was not defined");
    else
        format = QStringLiteral("Property '%1' cannot be readed");
    runtimeErrorAt(format.arg(code.vString), code);
}

// The stack from the top down holds the array indexes, then the input arguments. For example, with
// top 10, vInteger1 2 and vByte 3, the output slot is 10, the indexes are at 8..9, the inputs are
// at 5..7, and FStackTop ends at 5.
void TatVirtualMachine::opCallClassProc(TSimplifiedCode& code, void* data) {
    FCurrentOutputArgIndex = FOutputBase = FStackTop;
    needValues(code.vInteger1);
    FStackTop -= code.vInteger1;
    FCurrentArrayIndexBase = FStackTop;
    // A class call has no instance, so both object fields are cleared and the procedure sees only
    // FCurrentClass.
    FCurrentObject = nullptr;
    FCurrentOleObject = nullVariant();
    FCurrentClass = static_cast<TatClass*>(code.vPointer);
    needValues(code.vByte);
    FStackTop -= code.vByte;
    FCurrentInputArgBase = FStackTop;
    callMachineProc(code, data);
}

// --- Argument access -----------------------------------------------------------------

int TatVirtualMachine::InputArgCount() const {
    // The count comes from the running instruction's vByte, the same number opCallClassProc
    // popped. With no current instruction it is zero.
    return FCurrentInstruction ? FCurrentInstruction->vByte : 0;
}

// Input i counts up from the lowest popped argument. A reference slot is followed, so the
// procedure sees the referenced value.
Variant TatVirtualMachine::GetInputArg(int i) const {
    return StackSlot(FCurrentInputArgBase + i).followed();
}

QString TatVirtualMachine::GetInputArgAsString(int i) const {
    return VarToStr(StackSlot(FCurrentInputArgBase + i).followed());
}

QString TatVirtualMachine::GetInputArgAsWideString(int i) const {
    return StackSlot(FCurrentInputArgBase + i).followed().toString();
}

std::int32_t TatVirtualMachine::GetInputArgAsInteger(int i) const {
    return VarToInteger(StackSlot(FCurrentInputArgBase + i).followed());
}

std::int64_t TatVirtualMachine::GetInputArgAsInt64(int i) const {
    return VarToInt64(StackSlot(FCurrentInputArgBase + i).followed());
}

std::uint64_t TatVirtualMachine::GetInputArgAsUInt64(int i) const {
    return VarToUInt64(StackSlot(FCurrentInputArgBase + i).followed());
}

bool TatVirtualMachine::GetInputArgAsBoolean(int i) const {
    // This goes through the 32-bit integer conversion, so any value converting to a non-zero
    // integer is true.
    return GetInputArgAsInteger(i) != 0;
}

double TatVirtualMachine::GetInputArgAsFloat(int i) const {
    return VarToFloat(StackSlot(FCurrentInputArgBase + i).followed());
}

double TatVirtualMachine::GetInputArgAsDateTime(int i) const {
    return StackSlot(FCurrentInputArgBase + i).followed().castTo(varDate).rawDouble();
}

char16_t TatVirtualMachine::GetInputArgAsChar(int i) const {
    return VarToChar(StackSlot(FCurrentInputArgBase + i).followed());
}

char16_t TatVirtualMachine::GetInputArgAsWideChar(int i) const {
    return VarToWideChar(StackSlot(FCurrentInputArgBase + i).followed());
}

void* TatVirtualMachine::GetInputArgAsObject(int i) const {
    return VarToObject(StackSlot(FCurrentInputArgBase + i).followed());
}

TatClass* TatVirtualMachine::GetInputArgAsRegistryClass(int i) const {
    const Variant& value = StackSlot(FCurrentInputArgBase + i).followed();
    // Only an Int64 payload names a registry class; any other kind gives nullptr without
    // conversion.
    if (value.kind() != varInt64) return nullptr;
    return RegistryClassAt(std::uint64_t(value.rawInt()));
}

// Index d counts up from the base opCallClassProc set, the lowest of the popped index values.
Variant TatVirtualMachine::GetArrayIndex(int d) const {
    return StackSlot(FCurrentArrayIndexBase + d).followed();
}

std::int32_t TatVirtualMachine::GetArrayIndexAsInteger(int d) const {
    return StackSlot(FCurrentArrayIndexBase + d).followed().toInt32();
}

QString TatVirtualMachine::GetArrayIndexAsString(int d) const {
    return VarToStr(StackSlot(FCurrentArrayIndexBase + d).followed());
}

void TatVirtualMachine::ReturnOutputArg(const Variant& value) {
    // The answer is written to the slot at FOutputBase, which was the stack top before the call's
    // values were popped.
    assign(StackSlot(FOutputBase), value);
}

void TatVirtualMachine::SetInputArg(int i, const Variant& value) {
    Variant& slot = StackSlot(FCurrentInputArgBase + i);
    // An argument passed by value cannot receive a result, so a runtime error names its index.
    if (!slot.isRef())
        RuntimeError(QStringLiteral("Method expects argument %1 as variable reference").arg(i));
    assign(*slot.refTarget(), value);
}

void TatVirtualMachine::SetInputArgIfByRef(int i, const Variant& value) {
    Variant& slot = StackSlot(FCurrentInputArgBase + i);
    // Unlike SetInputArg, an argument passed by value is left unchanged without an error.
    if (slot.isRef()) assign(*slot.refTarget(), value);
}

bool TatVirtualMachine::currentIsCall() const {
    return FRunning && FCurrentInstruction && IsHostMemberCall(FCurrentInstruction->OpCode);
}

QString TatVirtualMachine::CurrentMethodName() const {
    // vSmallInt 1 marks a method, as in unboundMemberError; any other call names a property.
    if (currentIsCall() && FCurrentInstruction->vSmallInt == 1) return FCurrentInstruction->vString;
    return QString();
}

QString TatVirtualMachine::CurrentPropertyName() const {
    // A temporary property name, when set, takes precedence over the instruction's own name.
    if (!FTempCurrentPropertyName.isEmpty()) return FTempCurrentPropertyName;
    if (currentIsCall() && FCurrentInstruction->vSmallInt != 1) return FCurrentInstruction->vString;
    return QString();
}

} // namespace vorn

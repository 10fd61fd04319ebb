// Stand-in for the registry lookups until the class registry is available.
#include "engine/runtime/virtual_machine.h"
#include "engine/runtime/vm_internal.h"

namespace vorn {

// Reports no class registry: the result is nullptr whatever the state of the machine.
TatClasses* TatVirtualMachine::registry() const {
    return nullptr;
}
TatClass* TatVirtualMachine::linkClass(int, const QString&) {
    return nullptr;
}
// Leaves the call instruction without a bound target by clearing both its pointer and its
// procedure.
void TatVirtualMachine::linkCallProc(TSimplifiedCode& code, bool) {
    code.vPointer = nullptr;
    code.vProc = TGenericProc{};
}
TatClass* TatVirtualMachine::classByName(const QString&) const {
    return nullptr;
}
TatClass* TatVirtualMachine::liveClass(std::uint64_t) const {
    return nullptr;
}
bool TatVirtualMachine::objectIsOfClass(void*, const TatClass*) const {
    return false;
}
TatClass* TatVirtualMachine::CurrentClass() const {
    return FCurrentClass;
}
bool TatVirtualMachine::setDefaultPropertyElement(void*, int, int, int) {
    return false;
}
// Fills %1 of the format with the current instruction's string, such as a property or method name,
// and raises the error at that instruction, so FCurrentInstruction must be set when this runs.
void TatVirtualMachine::lateBindingError(const QString& format) {
    runtimeErrorAt(format.arg(FCurrentInstruction->vString), *FCurrentInstruction);
}
TatClass* TatVirtualMachine::lateBoundClass(const char* format) {
    lateBindingError(QString::fromLatin1(format));
}
// The getter, setter and method variants differ only in the message text they pass on.
void TatVirtualMachine::UndefinedGetterProc() {
    lateBoundClass("Object or Record required to access property: '%1'");
}
void TatVirtualMachine::UndefinedSetterProc() {
    lateBoundClass("Object or Record required to access property: '%1'");
}
void TatVirtualMachine::UndefinedMethodProc() {
    lateBoundClass("Object or Record required to access method: '%1'");
}

} // namespace vorn

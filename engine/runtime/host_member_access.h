#pragma once

// Run-time access to host members and records: the generic machine
// procedures that read, write and call members of host objects and of
// wrapped records through their descriptions, and the conversions between
// script values and typed host values they use.

#include "engine/model/host_record_wrapper.h"
#include "engine/model/host_types.h"
#include "engine/model/variant.h"
#include "platform/rtti/typed_value.h"

namespace vorn {

class TatVirtualMachine;

// The typed host value for a parameter, field or property of `type` made from
// a script value. An object must be nil or a live object of the expected
// class, a record a wrapper of the expected record type, an enumeration value
// in its type's range; anything else is a run-time error, so no value is ever
// reinterpreted. Other conversions that cannot be made raise the value's
// own conversion error (EVariantTypeCastError and its kin). Scalars and strings convert without allocating.
void ScrPrepareValue(TatVirtualMachine& machine, const rtti::TypeInfo* type, const Variant& value,
                     rtti::TypedValue& out);

// Answers the script value of a host result: a record boxed in a new wrapper
// of the scripter, an object as its address, a Boolean as a Boolean, other
// ordinals as 64-bit integers, a set as the 32-bit integer of its members.
void ReturnOutputArgValue(TatVirtualMachine& machine, const rtti::TypedValue& value);
// Writes a by-reference argument back: an object as its address, a value of
// the 32-bit integer type as a 32-bit integer, any other ordinal (Booleans
// included) as a 64-bit integer. A record goes into the wrapper the variable
// holds when it is one of that record type, else into a new wrapper. The
// argument must be a variable reference (run-time error otherwise).
void SetInputArgValue(TatVirtualMachine& machine, int index, const rtti::TypedValue& value);

// `Free` of an object by a script: destroys a script-owned object or record
// wrapper; a host-owned object or default instance is refused with a run-time
// error; nil and unknown addresses do nothing.
void FreeScriptObject(TatVirtualMachine& machine, void* object);

// Machine procedures. Their object (`data`) is the scripter's procedure
// object, except for RTTIGetterProc and RTTISetterProc, whose object is the
// registry property (TatProperty) they belong to.
void GenericMethodMachineProc(void* data, TatVirtualMachine& machine);
void GenericPropGetterMachineProc(void* data, TatVirtualMachine& machine);
void GenericPropSetterMachineProc(void* data, TatVirtualMachine& machine);
void GenericIdxPropGetterMachineProc(void* data, TatVirtualMachine& machine);
void GenericIdxPropSetterMachineProc(void* data, TatVirtualMachine& machine);
void GenericFieldGetterMachineProc(void* data, TatVirtualMachine& machine);
void GenericFieldSetterMachineProc(void* data, TatVirtualMachine& machine);
void GenericRecordFieldGetterMachineProc(void* data, TatVirtualMachine& machine);
void GenericRecordFieldSetterMachineProc(void* data, TatVirtualMachine& machine);
void GenericRecordMethodMachineProc(void* data, TatVirtualMachine& machine);
void RecordCreateProc(void* data, TatVirtualMachine& machine);
void RecordFreeProc(void* data, TatVirtualMachine& machine);
// "Create" of the class TComponent: a component of the class the script named,
// with argument 0 as owner.
void ComponentCreateProc(void* data, TatVirtualMachine& machine);
void RTTIGetterProc(void* property, TatVirtualMachine& machine);
void RTTISetterProc(void* property, TatVirtualMachine& machine);

} // namespace vorn

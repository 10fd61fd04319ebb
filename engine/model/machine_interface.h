#pragma once

#include "engine/model/method_pointer.h"
#include "engine/model/variant.h"

#include <QString>

namespace vorn {

struct TSimplifiedCode;

// What the code below the virtual machine (the class registry's own machine
// procedures and the symbol table's live values) needs of a running machine.
// The machine (engine/runtime) implements it; tests implement it with a fake.
class TatMachineInterface {
public:
    // Host-call argument access (valid inside a machine procedure).
    virtual Variant GetInputArg(int index) = 0;
    virtual void ReturnOutputArg(const Variant& value) = 0;
    virtual void* CurrentObject() = 0;
    virtual QString CurrentPropertyName() = 0;

    // Value stack. `StackSlot` gives the slot at an absolute index, or null
    // when the index is outside the stack.
    virtual Variant* StackSlot(int index) = 0;
    virtual int StackBase() const = 0;
    // The entry instruction (`inPrepare`) of the routine now running, or null.
    virtual const TSimplifiedCode* PrepareInstruction() const = 0;
    // Runs the unit's global initialisation code when it has not yet run
    // for the current compilation.
    virtual void EnsureScriptInitialized() = 0;

protected:
    ~TatMachineInterface() = default;
};

// Machine procedures receive the machine itself; this gives its interface.
// The machine's library installs the conversion once (`SetMachineInterfaceResolver`);
// until then a call is an internal error (no machine).
using MachineInterfaceResolver = TatMachineInterface& (*)(TatVirtualMachine& machine);
void SetMachineInterfaceResolver(MachineInterfaceResolver resolver);
TatMachineInterface& MachineInterfaceOf(TatVirtualMachine& machine);

} // namespace vorn

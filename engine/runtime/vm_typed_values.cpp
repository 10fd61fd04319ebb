// Results and by-reference arguments given as typed host values. The
// conversion itself lives with the host member access, which owns the record
// wrappers and the registry look-ups it needs.

#include "engine/runtime/host_member_access.h"
#include "engine/runtime/virtual_machine.h"

namespace vorn {

void TatVirtualMachine::ReturnOutputArgValue(const rtti::TypedValue& value) {
    vorn::ReturnOutputArgValue(*this, value);
}

void TatVirtualMachine::SetInputArgValue(int i, const rtti::TypedValue& value) {
    vorn::SetInputArgValue(*this, i, value);
}

} // namespace vorn

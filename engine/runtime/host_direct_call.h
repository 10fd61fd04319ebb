#pragma once

// The direct call of a host method whose call site has prepared it: inline,
// so that a machine procedure that has asked the live-object registry and the
// site already makes the call within its own frame (host_member_access.cpp
// and the late-bound method procedure).

#include "engine/model/variant.h"
#include "engine/runtime/host_call_site.h"
#include "engine/runtime/virtual_machine.h"
#include "platform/rtti/class_info.h"

#include <cstdint>
#include <memory>

namespace vorn::host_detail {

// The parameter kinds most host methods take, converted without a detour
// (each as ScrPrepareValue converts it; `value` may be a reference).
std::int64_t ordinalValue(const rtti::TypeInfo* type, const Variant& value);
double floatValue(const Variant& value);
QString textValue(const Variant& value);

// ReturnOutputArg of the value as a 64-bit integer, stored in place.
[[gnu::always_inline]] inline void returnOrdinal(TatVirtualMachine& machine, std::int64_t value) {
    machine.StackSlot(machine.OutputBase()).setInt64(value);
}

// How a prepared call's result becomes a script value: the common kinds
// directly (as hostToScript makes them), the rest through hostToScript.
enum ResultForm : std::uint8_t { rfAny, rfOrdinal, rfDouble, rfText };

// A call through the method's direct invoker: the arguments go from their
// slots to the C++ parameters, converted in order (so that a conversion error
// names the first bad argument), and the result straight to the output slot.
// Inline: the call it usually ends is that of GenericMethodMachineProc or
// of the late-bound method procedure.
[[gnu::always_inline]] inline void callDirectMethod(TatVirtualMachine& machine, const HostCallSite& site,
                                                    void* self) {
    const rtti::MethodInfo& method = *site.method;
    const int count = int(method.params.size());
    rtti::DirectArg args[HostCallSite::MaxPreparedArgs];
    // Texts converted from other values; made only when an argument needs one.
    std::unique_ptr<QString[]> converted;
    for (int i = 0; i < count; ++i) {
        const Variant& slot = machine.InputArgSlot(i);
        switch (site.directForms[i]) {
        case HostCallSite::DirectReal:
            args[i].real = floatValue(slot);
            break;
        case HostCallSite::DirectText:
            // The slot's own text: the call's slots stay as they are until it
            // returns (a run the host starts meanwhile begins above them),
            // unlike a variable a reference leads to.
            if (slot.isString()) {
                args[i].text = &slot.rawString();
            } else {
                if (!converted) converted = std::make_unique<QString[]>(std::size_t(count));
                converted[std::size_t(i)] = textValue(slot);
                args[i].text = &converted[std::size_t(i)];
            }
            break;
        default: {
            // An Integer or Int64 (a variable passed by reference too) as
            // ordinalValue answers it, without the call.
            const Variant& value = slot.followed();
            args[i].ordinal = value.kind() == varInteger || value.kind() == varInt64
                                  ? value.rawInt()
                                  : ordinalValue(method.params.constData()[i].type, value);
            break;
        }
        }
    }
    rtti::DirectResult result;
    method.direct(self, args, result);
    if (!site.answers) return;
    switch (site.resultForm) {
    case rfOrdinal:
        returnOrdinal(machine, result.ordinal);
        break;
    case rfDouble:
        machine.ReturnOutputArg(Variant(result.real));
        break;
    default: // rfText: a direct call answers no other form
        machine.ReturnOutputArg(Variant(std::move(result.text)));
        break;
    }
}

// The usual call: the direct invoker the site prepared, for a live object of
// that host class `cls`, with nothing decided again (what callMethodOfTarget
// would do for it). False, and nothing done, when the site does not hold.
[[gnu::always_inline]] inline bool callDirectOn(TatVirtualMachine& machine, const HostCallSite& site,
                                                void* object, const rtti::ClassInfo* cls) {
    if (!site.direct || cls != site.methodHostClass) return false;
    void* self = nullptr;
    if (site.method->needsInstance()) {
        self = cls == site.methodOwner ? object : cls->upcast(object, site.methodOwner);
        if (!self) return false;
    }
    callDirectMethod(machine, site, self);
    return true;
}

} // namespace vorn::host_detail

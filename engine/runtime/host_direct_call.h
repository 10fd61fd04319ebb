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

// The result of a direct call into the output slot, in the site's form.
[[gnu::always_inline]] inline void returnDirectResult(TatVirtualMachine& machine, const HostCallSite& site,
                                                      rtti::DirectResult& result) {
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

// callDirectMethod without a shaped call, or when an argument must first be
// made a text: each argument slot asked for and converted in turn.
void callDirectMethodConverting(TatVirtualMachine& machine, const HostCallSite& site, void* self);

// One argument as a shaped call passes it (as callDirectMethod's loop
// does); false for a text argument that must first be converted.
template <HostCallSite::DirectForm Form>
[[gnu::always_inline]] inline bool shapedArg(const rtti::MethodInfo& method, std::size_t i,
                                             const Variant& slot, rtti::DirectArg& arg) {
    if constexpr (Form == HostCallSite::DirectReal) {
        arg.real = floatValue(slot);
    } else if constexpr (Form == HostCallSite::DirectText) {
        if (!slot.isString()) [[unlikely]]
            return false;
        arg.text = &slot.rawString();
    } else {
        const Variant& value = slot.followed();
        arg.ordinal = value.kind() == varInteger || value.kind() == varInt64
                          ? value.rawInt()
                          : ordinalValue(method.params.constData()[i].type, value);
    }
    return true;
}

// The direct call for parameters of the forms `Forms`, in order. A text
// argument that must first be converted sends the call to
// callDirectMethodConverting, which converts from the first argument again
// (the conversions have no effects, so the first one to fail is the same).
template <HostCallSite::DirectForm... Forms>
void callShaped(TatVirtualMachine& machine, const HostCallSite& site, void* self, const Variant* argSlots) {
    const rtti::MethodInfo& method = *site.method;
    rtti::DirectArg args[sizeof...(Forms) + 1];
    std::size_t i = 0;
    const bool passed = ((shapedArg<Forms>(method, i, argSlots[i], args[i]) && (++i, true)) && ...);
    if (!passed) [[unlikely]]
        return callDirectMethodConverting(machine, site, self);
    rtti::DirectResult result;
    // Without parameters the invoker reads no argument.
    method.direct(self, sizeof...(Forms) ? args : nullptr, result);
    if (site.answers) returnDirectResult(machine, site, result);
}

// The shaped call for `count` parameters of `forms`; null when there are too many.
HostCallSite::ShapedCall shapedCallFor(const HostCallSite::DirectForm* forms, int count);

// A call through the method's direct invoker: the arguments go from their
// slots to the C++ parameters, converted in order (so that a conversion error
// names the first bad argument), and the result straight to the output slot.
// Inline: the call it usually ends is that of GenericMethodMachineProc or
// of the late-bound method procedure; it goes on to the shaped call.
[[gnu::always_inline]] inline void callDirectMethod(TatVirtualMachine& machine, const HostCallSite& site,
                                                    void* self) {
    const Variant* const argSlots = machine.InputArgSlots(int(site.method->params.size()));
    if (argSlots && site.shapedCall) [[likely]]
        return site.shapedCall(machine, site, self, argSlots);
    callDirectMethodConverting(machine, site, self);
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

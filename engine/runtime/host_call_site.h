#pragma once

// What one host-call instruction remembers between its runs, so that calling
// the same member on objects of the same class again neither looks the
// member up by name nor decides again how to convert its arguments. Each
// answer is keyed by the class it was found for and is used only while that
// key still holds; everything else (the object's liveness, its class, the
// member's procedure) is checked or read on every call.

#include <cstdint>

namespace vorn {

class TatClass;
class TatClasses;
class TatVirtualMachine;
class TatProperty;
class TatMethod;
class Variant;

namespace rtti {
class ClassInfo;
class MethodInfo;
class TypedValue;
struct TypeInfo;
} // namespace rtti

// Converts a script value (a stack slot, reference or not) to a parameter of
// `type`, as ScrPrepareValue does.
using HostArgConverter = void (*)(TatVirtualMachine& machine, const rtti::TypeInfo* type,
                                  const Variant& value, rtti::TypedValue& out);

struct HostCallSite {
    // Late binding: the registry class and member found by name for an
    // object of host class `lateHostClass`, valid while the registry is the
    // same and no named collection changed since (NamedItemsBase::Generation).
    const TatClasses* lateRegistry = nullptr;
    // The machine that found them: its registry, as its script's scripter,
    // stays the same while it lives.
    const TatVirtualMachine* lateMachine = nullptr;
    const rtti::ClassInfo* lateHostClass = nullptr;
    std::uint64_t lateGeneration = 0;
    TatClass* lateClass = nullptr;
    TatProperty* lateProperty = nullptr;
    TatMethod* lateMethod = nullptr;

    // The generic host-method procedure: the method of the instruction's name
    // and argument count for targets of host class `methodHostClass` (class
    // descriptions never change), with one converter per parameter.
    static constexpr int MaxPreparedArgs = 8;
    const rtti::ClassInfo* methodHostClass = nullptr;
    const rtti::MethodInfo* method = nullptr;
    const rtti::ClassInfo* methodOwner = nullptr;
    bool methodPrepared = false; // the fields below are set (few enough parameters)
    HostArgConverter converters[MaxPreparedArgs] = {};
    std::uint32_t byRefArgs = 0; // bit i: parameter i is written back
    bool answers = false;        // the call answers a result
    std::uint8_t resultForm = 0; // how the result becomes a script value (host_member_access.cpp)
    bool direct = false;         // the method's direct invoker makes the call
    // How the direct invoker takes each parameter.
    enum DirectForm : std::uint8_t { DirectOrdinal, DirectReal, DirectText };
    DirectForm directForms[MaxPreparedArgs] = {};
    // The direct call made for exactly these parameter forms (few
    // parameters), from the argument slots; null: callDirectMethod's loop.
    using ShapedCall = void (*)(TatVirtualMachine& machine, const HostCallSite& site, void* self,
                                const Variant* argSlots);
    ShapedCall shapedCall = nullptr;
};

} // namespace vorn

#pragma once

namespace vorn {

class TatVirtualMachine;

// A method pointer as the registry and the instruction list store it: the code
// of a routine and the object it is bound to. Two plain words, so it can be
// compared, copied and rebound freely.
struct TGenericProc {
    using Code = void (*)();
    Code code = nullptr;
    void* data = nullptr;

    friend bool operator==(const TGenericProc&, const TGenericProc&) = default;
};

// The form of every host routine, getter and setter that scripts call: a
// routine of an object (`data`) that receives the running machine.
struct TMachineProc {
    using Code = void (*)(void* data, TatVirtualMachine& machine);
    Code code = nullptr;
    void* data = nullptr;

    void operator()(TatVirtualMachine& machine) const { code(data, machine); }
    friend bool operator==(const TMachineProc&, const TMachineProc&) = default;

    // Binds a member function of `Object` (void (Object::*)(TatVirtualMachine&)).
    template <class Object, void (Object::*Member)(TatVirtualMachine&)>
    static TMachineProc bind(Object* object) {
        return {
            [](void* self, TatVirtualMachine& machine) { (static_cast<Object*>(self)->*Member)(machine); },
            object};
    }
};

// The machine procedure as the registry stores it.
inline TGenericProc GenericProc(TMachineProc proc) noexcept {
    return {reinterpret_cast<TGenericProc::Code>(proc.code), proc.data};
}
// Back to a callable machine procedure (only for pointers made by GenericProc).
inline TMachineProc MachineProc(TGenericProc proc) noexcept {
    return {reinterpret_cast<TMachineProc::Code>(proc.code), proc.data};
}

// True only when both code and object are set.
inline bool AssignedMethod(const TGenericProc& proc) noexcept {
    return proc.code && proc.data;
}
inline bool AssignedMethod(const TMachineProc& proc) noexcept {
    return proc.code && proc.data;
}
// True when code and object are both equal.
inline bool SameMethod(const TGenericProc& a, const TGenericProc& b) noexcept {
    return a == b;
}
inline bool SameMethod(const TMachineProc& a, const TMachineProc& b) noexcept {
    return a == b;
}

} // namespace vorn

#pragma once

// Event pointers of the scripter: two plain words (code and object), like the
// method pointers of the registry, so they can be compared and rebound and
// cost nothing when unassigned.

namespace vorn {

template <class... Args> struct ScripterEvent {
    using Code = void (*)(void* data, Args... args);
    Code code = nullptr;
    void* data = nullptr;

    explicit operator bool() const { return code != nullptr; }
    void operator()(Args... args) const {
        if (code) code(data, args...);
    }
    friend bool operator==(const ScripterEvent&, const ScripterEvent&) = default;

    // Binds a member function `void (Object::*)(Args...)` of `object`.
    template <class Object, void (Object::*Member)(Args...)> static ScripterEvent bind(Object* object) {
        return {[](void* self, Args... args) { (static_cast<Object*>(self)->*Member)(args...); }, object};
    }
    // Binds a callable object the caller keeps alive (a lambda in a test or a
    // host's main, for example).
    template <class Callable> static ScripterEvent call(Callable* callable) {
        return {[](void* self, Args... args) { (*static_cast<Callable*>(self))(args...); }, callable};
    }
};

} // namespace vorn

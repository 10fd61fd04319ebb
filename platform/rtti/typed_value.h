#pragma once

#include "platform/rtl/exception.h"
#include "platform/rtl/sys_errors.h"
#include "platform/rtti/type_info.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace vorn {

// Errors of the reflection layer, under the names the host platform uses.
VORN_DECLARE_EXCEPTION(EInvocationError, Exception); // a call that cannot be made

namespace rtti {

template <class T> const TypeInfo* typeOf();

// A value of any described host type: the type plus a private copy of the
// value. Scalars and strings live in an inline buffer (no allocation); larger
// values (records, big structures) on the heap. An empty value has no type.
class TypedValue {
public:
    TypedValue() noexcept = default;
    // The default value of `type` (zero, empty string, null, zeroed record).
    explicit TypedValue(const TypeInfo* type);
    // A copy of the value stored at `data`, of `type`.
    TypedValue(const TypeInfo* type, const void* data);
    TypedValue(const TypedValue& other);
    TypedValue(TypedValue&& other);
    TypedValue& operator=(const TypedValue& other);
    TypedValue& operator=(TypedValue&& other);
    ~TypedValue() { clear(); }

    template <class T> static TypedValue of(T value) {
        TypedValue v;
        v.set<T>(std::move(value));
        return v;
    }
    static TypedValue fromOrdinal(std::int64_t ordinal, const TypeInfo* type);
    // `*this = fromOrdinal(...)` and `*this = fromFloat(...)` without a temporary.
    void assignOrdinal(std::int64_t ordinal, const TypeInfo* type);
    void assignFloat(double value, const TypeInfo* type);
    static TypedValue fromFloat(double value, const TypeInfo* type);
    static TypedValue fromBool(bool value);
    static TypedValue fromObject(void* object, const TypeInfo* classType);
    static TypedValue fromClass(const ClassInfo* cls);

    bool isEmpty() const noexcept { return m_type == nullptr; }
    const TypeInfo* type() const noexcept { return m_type; }
    TypeKind kind() const noexcept { return m_type ? m_type->kind : TypeKind::None; }
    void* data() noexcept { return m_data; }
    const void* data() const noexcept { return m_data; }
    void clear() noexcept {
        if (m_type) release();
    }

    // Typed access; the stored type must be exactly T's (EInvalidCast otherwise).
    template <class T> T& as() {
        check(typeOf<T>());
        return *static_cast<T*>(m_data);
    }
    template <class T> const T& as() const {
        check(typeOf<T>());
        return *static_cast<const T*>(m_data);
    }
    // Replaces the value (and type) by `value`.
    template <class T> void set(T value) {
        const TypeInfo* t = typeOf<T>();
        if (m_type == t) {
            *static_cast<T*>(m_data) = std::move(value);
            return;
        }
        reset(t, false);
        try {
            new (m_data) T(std::move(value));
        } catch (...) {
            abandon();
            throw;
        }
    }

    // Ordinal kinds (integers, characters, enumerations, sets, 64-bit
    // integers) as a 64-bit integer; objects give their address; class
    // references the address of their class. EInvalidCast for other kinds.
    std::int64_t ordinal() const;
    double asFloat() const;           // floats and ordinals
    void* asObject() const;           // Class kind; nullptr for empty
    const ClassInfo* asClass() const; // ClassRef kind

    // The value converted to `target`: an empty value gives the target's
    // default; the same type a copy; ordinals convert among ordinal kinds and
    // to floats, floats among floats. Anything else is EInvalidCast.
    TypedValue convertTo(const TypeInfo* target) const;

private:
    static constexpr std::size_t InlineSize = 32;
    void reset(const TypeInfo* type, bool construct);
    void abandon() noexcept; // drops storage whose value was never constructed
    void release() noexcept; // destroys the value and frees its storage
    void check(const TypeInfo* expected) const;
    void copyFrom(const TypedValue& other);

    const TypeInfo* m_type = nullptr;
    void* m_data = nullptr; // m_buffer or a heap block
    alignas(std::max_align_t) unsigned char m_buffer[InlineSize];
};

[[noreturn]] void throwInvalidCast();

} // namespace rtti
} // namespace vorn

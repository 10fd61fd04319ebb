/*
 * Implements TypedValue, which holds one value of any described type by calling that type's
 * ValueOps to construct, copy, assign and destroy it. reset chooses the storage, either the
 * 32-byte inline buffer or an aligned heap block, and every constructor, assignment and
 * from/assign helper goes through it before the value is built. abandon undoes a reset whose value
 * was never constructed, and release undoes a finished one. Moves take over only heap blocks,
 * because an inline value lives inside the object it came from. Reads and conversions check the
 * stored kind and raise EInvalidCast on a mismatch.
 */
#include "platform/rtti/typed_value.h"

#include "platform/rtti/builders.h"
#include "platform/rtti/class_info.h"

#include <cstdlib>
#include <cstring>

namespace vorn::rtti {

void throwInvalidCast() {
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
}

TypedValue::TypedValue(const TypeInfo* type) {
    reset(type, true);
}

// Storage is made without a default value, so copyConstruct builds straight into it; if that
// throws, abandon frees the storage without calling destroy on a value that was never built.
TypedValue::TypedValue(const TypeInfo* type, const void* data) {
    reset(type, false);
    if (!m_type) return;
    try {
        m_type->ops.copyConstruct(m_data, data);
    } catch (...) {
        abandon();
        throw;
    }
}

TypedValue::TypedValue(const TypedValue& other) {
    copyFrom(other);
}

// Only a heap block can change owner: an inline value sits in other's own m_buffer, so it is
// copied instead and other keeps its value. An empty other goes through copyFrom and leaves this
// object empty.
TypedValue::TypedValue(TypedValue&& other) {
    if (other.m_type && other.m_data != other.m_buffer) {
        m_type = other.m_type;
        m_data = other.m_data;
        other.m_type = nullptr;
        other.m_data = nullptr;
    } else {
        copyFrom(other);
    }
}

TypedValue& TypedValue::operator=(const TypedValue& other) {
    if (this == &other) return *this;
    // With the same type on both sides, the existing value is assigned in place and keeps its
    // storage; otherwise it is destroyed and a copy is built in fresh storage.
    if (m_type && m_type == other.m_type) {
        m_type->ops.assign(m_data, other.m_data);
        return *this;
    }
    clear();
    copyFrom(other);
    return *this;
}

TypedValue& TypedValue::operator=(TypedValue&& other) {
    if (this == &other) return *this;
    if (other.m_type && other.m_data != other.m_buffer) {
        clear();
        m_type = other.m_type;
        m_data = other.m_data;
        other.m_type = nullptr;
        other.m_data = nullptr;
        return *this;
    }
    // Inline or empty sources fall back to copy assignment, which leaves other unchanged.
    return *this = static_cast<const TypedValue&>(other);
}

void TypedValue::copyFrom(const TypedValue& other) {
    reset(other.m_type, false);
    if (!m_type) return;
    try {
        m_type->ops.copyConstruct(m_data, other.m_data);
    } catch (...) {
        abandon();
        throw;
    }
}

void TypedValue::abandon() noexcept {
    if (m_type && m_data != m_buffer) ::operator delete(m_data, std::align_val_t(m_type->ops.align));
    m_type = nullptr;
    m_data = nullptr;
}

void TypedValue::release() noexcept {
    m_type->ops.destroy(m_data);
    if (m_data != m_buffer) ::operator delete(m_data, std::align_val_t(m_type->ops.align));
    m_type = nullptr;
    m_data = nullptr;
}

// Makes room for a value of `type` (constructing its default when asked).
void TypedValue::reset(const TypeInfo* type, bool construct) {
    // The old value is destroyed first, so if anything below throws, this object is left empty.
    clear();
    if (!type) return;
    const ValueOps& ops = type->ops;
    void* where = m_buffer;
    // Example: a double (8 bytes) stays in m_buffer; a 40-byte record, or any type aligned more
    // strictly than std::max_align_t, gets its own heap block with that alignment.
    if (ops.size > InlineSize || ops.align > alignof(std::max_align_t))
        where = ::operator new(ops.size, std::align_val_t(ops.align));
    if (construct) {
        try {
            ops.construct(where);
        } catch (...) {
            if (where != m_buffer) ::operator delete(where, std::align_val_t(ops.align));
            throw;
        }
    }
    // m_data and m_type are set only after construction succeeds, so a throwing construct leaves
    // the object empty rather than holding an unbuilt value.
    m_data = where;
    m_type = type;
    // A value constructed by the caller (placement new) is set after this returns.
}

void TypedValue::check(const TypeInfo* expected) const {
    if (m_type != expected) throwInvalidCast();
}

TypedValue TypedValue::fromOrdinal(std::int64_t ordinal, const TypeInfo* type) {
    TypedValue v;
    v.assignOrdinal(ordinal, type);
    return v;
}

TypedValue TypedValue::fromFloat(double value, const TypeInfo* type) {
    TypedValue v;
    v.assignFloat(value, type);
    return v;
}

void TypedValue::assignOrdinal(std::int64_t ordinal, const TypeInfo* type) {
    if (!type || !type->isOrdinal()) throwInvalidCast();
    // The type's default is built first so the storage holds a valid value, then writeOrdinal
    // stores the number as the type's ordinalType.
    reset(type, true);
    writeOrdinal(type->ordinalType, m_data, ordinal);
}

void TypedValue::assignFloat(double value, const TypeInfo* type) {
    if (!type || type->kind != TypeKind::Float) throwInvalidCast();
    reset(type, true);
    // Single values are rounded to float before storing, so 0.1 is kept as the nearest float, not
    // the nearest double.
    if (type->floatType == FloatType::Single) {
        const float f = static_cast<float>(value);
        std::memcpy(m_data, &f, sizeof f);
    } else {
        std::memcpy(m_data, &value, sizeof value);
    }
}

TypedValue TypedValue::fromBool(bool value) {
    return of<bool>(value);
}

TypedValue TypedValue::fromObject(void* object, const TypeInfo* classType) {
    if (!classType || classType->kind != TypeKind::Class) throwInvalidCast();
    TypedValue v(classType);
    // A Class value stores only the object pointer; its bytes overwrite the default value made by
    // the constructor above.
    std::memcpy(v.m_data, &object, sizeof object);
    return v;
}

TypedValue TypedValue::fromClass(const ClassInfo* cls) {
    return of<ClassRef>(ClassRef{cls});
}

std::int64_t TypedValue::ordinal() const {
    if (!m_type) throwInvalidCast();
    if (m_type->isOrdinal()) return readOrdinal(m_type->ordinalType, m_data);
    // Objects and class references give their addresses, so they can be handled as integers.
    if (m_type->kind == TypeKind::Class)
        return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(asObject()));
    if (m_type->kind == TypeKind::ClassRef)
        return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(asClass()));
    throwInvalidCast();
}

double TypedValue::asFloat() const {
    if (m_type && m_type->kind == TypeKind::Float) {
        if (m_type->floatType == FloatType::Single) {
            float f;
            std::memcpy(&f, m_data, sizeof f);
            return f;
        }
        double d;
        std::memcpy(&d, m_data, sizeof d);
        return d;
    }
    if (m_type && m_type->isOrdinal()) {
        const std::int64_t o = ordinal();
        // U64 values are read back as unsigned, so for example 2^64-1 (held as -1 in the int64)
        // becomes about 1.8e19 rather than -1.
        if (m_type->ordinalType == OrdinalType::U64)
            return static_cast<double>(static_cast<std::uint64_t>(o));
        return static_cast<double>(o);
    }
    throwInvalidCast();
}

void* TypedValue::asObject() const {
    if (!m_type) return nullptr;
    if (m_type->kind != TypeKind::Class) throwInvalidCast();
    void* p;
    std::memcpy(&p, m_data, sizeof p);
    return p;
}

const ClassInfo* TypedValue::asClass() const {
    if (!m_type) return nullptr;
    if (m_type->kind != TypeKind::ClassRef) throwInvalidCast();
    // ClassRef values hold a ClassRef struct, the same one fromClass stores through of<ClassRef>.
    return static_cast<const ClassRef*>(m_data)->cls;
}

TypedValue TypedValue::convertTo(const TypeInfo* target) const {
    if (!target) throwInvalidCast();
    if (!m_type) return TypedValue(target);
    // Identical types are copied. Ordinal to ordinal goes through int64 (a Char to an Integer, or
    // an enumeration to a set), and ordinal or float to float goes through double.
    if (m_type == target) return *this;
    if (m_type->isOrdinal() && target->isOrdinal()) return fromOrdinal(ordinal(), target);
    if ((m_type->isOrdinal() || m_type->kind == TypeKind::Float) && target->kind == TypeKind::Float)
        return fromFloat(asFloat(), target);
    if (m_type->kind == TypeKind::Class && target->kind == TypeKind::Class) {
        // An object converts to a class it belongs to; nil to any class.
        void* obj = asObject();
        const ClassInfo* from = m_type->classInfo();
        const ClassInfo* to = target->classInfo();
        // Nil converts to any class type without a hierarchy check. A non-null object needs both
        // class infos and inheritsFrom, and the pointer stored for the target is the one upcast
        // returns.
        if (!obj) return fromObject(nullptr, target);
        if (from && to && from->inheritsFrom(to)) return fromObject(from->upcast(obj, to), target);
    }
    // Also reached by a class-to-class conversion whose source class does not inherit from the
    // target.
    throwInvalidCast();
}

} // namespace vorn::rtti

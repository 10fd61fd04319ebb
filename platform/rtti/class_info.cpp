/*
 * Describes host classes, records and their members at run time, and calls through them. Each
 * member kind holds function pointers (invoker, getter, setter, address). Its get, set or invoke
 * checks for them, and for the instance, before calling, and raises EInvocationError when one is
 * missing. A value of another type is converted to the member's type first. Indexed properties go
 * through their read and write MethodInfo, so the same argument checks apply. ClassInfo look-ups
 * walk from the class up its parent chain, so a class's own members are found before inherited
 * ones.
 */
#include "platform/rtti/class_info.h"

#include "platform/rtti/ascii_name.h"

#include <algorithm>

namespace vorn::rtti {

namespace {

[[noreturn]] void throwInvocation(const QString& message) {
    throw EInvocationError(message);
}

// Brings `value` to `type`: exact type kept, anything else converted.
void coerce(TypedValue& value, const TypeInfo* type) {
    // A null type means there is no target, so the value is left untouched. Otherwise the value is
    // replaced in place by its converted copy.
    if (!type || value.type() == type) return;
    value = value.convertTo(type);
}

} // namespace

TypedValue MethodInfo::invoke(void* self, std::span<TypedValue> args) const {
    // Checked first, so indexing args by the parameter index below always stays within the span.
    if (args.size() != std::size_t(params.size()))
        throwInvocation(QStringLiteral("Parameter count mismatch"));
    if (needsInstance() && !self) throwInvocation(QStringLiteral("Method '%1' needs an instance").arg(name));
    if (!invoker) throwInvocation(QStringLiteral("Method '%1' cannot be called").arg(name));
    // Arguments are converted in order and in place, so the caller's span holds the converted
    // values afterwards. A parameter without a type, or a failing conversion, stops the loop with
    // earlier arguments already converted and the invoker never called.
    for (qsizetype i = 0; i < params.size(); ++i) {
        const TypeInfo* t = params.at(i).type;
        if (!t)
            throwInvocation(
                QStringLiteral("Parameter '%1' of '%2' has no type").arg(params.at(i).name, name));
        coerce(args[std::size_t(i)], t);
    }
    TypedValue result;
    // args.data() hands the invoker a contiguous array of exactly params.size() values, which is
    // what the Invoker contract requires.
    invoker(self, args.data(), &result);
    return result;
}

TypedValue PropertyInfo::get(const void* self) const {
    // The getter check runs before the instance check, so a property without a getter reports that
    // it cannot be read even when self is null.
    if (!getter) throwInvocation(QStringLiteral("Property '%1' cannot be read").arg(name));
    if (!self) throwInvocation(QStringLiteral("Property '%1' needs an instance").arg(name));
    TypedValue out;
    getter(self, out);
    return out;
}

void PropertyInfo::set(void* self, const TypedValue& value) const {
    if (!setter) throwInvocation(QStringLiteral("Property '%1' cannot be written").arg(name));
    if (!self) throwInvocation(QStringLiteral("Property '%1' needs an instance").arg(name));
    // A value of the same type goes straight to the setter; any other is converted first, and the
    // temporary lives until the setter returns.
    if (value.type() == type) {
        setter(self, value);
    } else {
        setter(self, value.convertTo(type));
    }
}

TypedValue IndexedPropertyInfo::get(void* self, std::span<TypedValue> indexes) const {
    if (!hasReadMethod) throwInvocation(QStringLiteral("Property '%1' cannot be read").arg(name));
    // The indexes are the whole argument list, so the read method's parameter count must equal the
    // number of indexes. invoke may convert them in place in the caller's span.
    return readMethod.invoke(self, indexes);
}

void IndexedPropertyInfo::set(void* self, std::span<TypedValue> indexes, const TypedValue& value) const {
    if (!hasWriteMethod) throwInvocation(QStringLiteral("Property '%1' cannot be written").arg(name));
    // The value is appended after the indexes. With two indexes the write method receives three
    // arguments and must declare three parameters, or invoke throws the count mismatch.
    std::vector<TypedValue> args(indexes.begin(), indexes.end());
    args.push_back(value);
    writeMethod.invoke(self, args);
}

TypedValue FieldInfo::get(const void* self) const {
    if (!self) throwInvocation(QStringLiteral("Field '%1' needs an instance").arg(name));
    // address takes a non-const pointer, hence the const_cast; the value is built from the field's
    // type and the field's address inside the object.
    return TypedValue(type, address(const_cast<void*>(self)));
}

void FieldInfo::set(void* self, const TypedValue& value) const {
    if (!self) throwInvocation(QStringLiteral("Field '%1' needs an instance").arg(name));
    if (value.type() == type) {
        type->ops.assign(address(self), value.data());
    } else {
        // Kept in a named local so that its data stays valid for the duration of assign.
        const TypedValue converted = value.convertTo(type);
        type->ops.assign(address(self), converted.data());
    }
}

ClassInfo::ClassInfo(ClassParts&& parts)
    : destroy(parts.destroy), createWithOwner(parts.createWithOwner), ownerClass(parts.ownerClass),
      m_name(std::move(parts.name)), m_parent(parts.parent), m_toParent(parts.toParent),
      m_hasTypeInfo(parts.hasTypeInfo), m_type(parts.type), m_methods(std::move(parts.methods)),
      m_properties(std::move(parts.properties)), m_indexedProperties(std::move(parts.indexedProperties)),
      m_fields(std::move(parts.fields)) {}

bool ClassInfo::inheritsFrom(const ClassInfo* other) const {
    // The walk starts at this class, so a class inherits from itself. A null other never matches,
    // because the loop stops as soon as c becomes null.
    for (const ClassInfo* c = this; c; c = c->m_parent)
        if (c == other) return true;
    return false;
}

void* ClassInfo::upcast(void* object, const ClassInfo* ancestor) const {
    const ClassInfo* c = this;
    while (c && c != ancestor) {
        // Each step applies that link's own conversion, and a class without toParent shares its
        // parent's address. A null object stays null.
        if (object && c->m_toParent) object = c->m_toParent(object);
        c = c->m_parent;
    }
    // c is null only when the chain ended without reaching ancestor.
    return c ? object : nullptr;
}

std::vector<const PropertyInfo*> ClassInfo::publishedProperties(std::uint32_t kindMask) const {
    std::vector<const PropertyInfo*> out;
    if (!m_hasTypeInfo) return out;
    // Walks from this class to the root, so a redeclaring class is seen before its ancestors and
    // the shadow check keeps its declaration.
    for (const ClassInfo* c = this; c; c = c->m_parent) {
        for (const PropertyInfo& p : c->m_properties) {
            if (p.visibility != Visibility::Published || !p.type) continue;
            const unsigned kind = unsigned(p.type->kind);
            // Kinds of 32 or more have no bit in the 32-bit mask and are skipped, which also keeps
            // the shift in range. Kind 5, for example, needs bit 0x20.
            if (kind >= 32 || !(kindMask & (1u << kind))) continue;
            const bool shadowed = std::any_of(
                out.begin(), out.end(), [&](const PropertyInfo* q) { return sameName(q->name, p.name); });
            if (!shadowed) out.push_back(&p);
        }
    }
    // Stable, so properties whose names compare equal keep their collection order.
    std::stable_sort(out.begin(), out.end(), [](const PropertyInfo* a, const PropertyInfo* b) {
        return compareNames(a->name, b->name) < 0;
    });
    return out;
}

namespace {
// A linear scan that returns the first match in declaration order, or null.
template <class M> const M* findIn(const std::vector<M>& list, QStringView name) {
    for (const M& m : list)
        if (sameName(m.name, name)) return &m;
    return nullptr;
}
} // namespace

const PropertyInfo* ClassInfo::findProperty(QStringView name, const ClassInfo** owner) const {
    // The nearest declaring class wins, and owner is written only on a hit; the two look-ups below
    // work the same way.
    for (const ClassInfo* c = this; c; c = c->m_parent) {
        if (const PropertyInfo* p = findIn(c->m_properties, name)) {
            if (owner) *owner = c;
            return p;
        }
    }
    return nullptr;
}

const IndexedPropertyInfo* ClassInfo::findIndexedProperty(QStringView name, const ClassInfo** owner) const {
    for (const ClassInfo* c = this; c; c = c->m_parent) {
        if (const IndexedPropertyInfo* p = findIn(c->m_indexedProperties, name)) {
            if (owner) *owner = c;
            return p;
        }
    }
    return nullptr;
}

const FieldInfo* ClassInfo::findField(QStringView name, const ClassInfo** owner) const {
    for (const ClassInfo* c = this; c; c = c->m_parent) {
        if (const FieldInfo* f = findIn(c->m_fields, name)) {
            if (owner) *owner = c;
            return f;
        }
    }
    return nullptr;
}

std::vector<std::pair<const MethodInfo*, const ClassInfo*>> ClassInfo::methodsNamed(QStringView name) const {
    std::vector<std::pair<const MethodInfo*, const ClassInfo*>> out;
    // Nothing is shadowed here: overloads and redeclarations from every level are returned, each
    // paired with its declaring class.
    for (const ClassInfo* c = this; c; c = c->m_parent)
        for (const MethodInfo& m : c->m_methods)
            if (sameName(m.name, name)) out.emplace_back(&m, c);
    return out;
}

RecordInfo::RecordInfo(RecordParts&& parts)
    : m_type(parts.type), m_fields(std::move(parts.fields)), m_methods(std::move(parts.methods)) {}

QString RecordInfo::name() const {
    // Without a type the name is empty.
    return m_type ? m_type->name() : QString();
}

const FieldInfo* RecordInfo::findField(QStringView name) const {
    // Only this record's own fields are searched.
    return findIn(m_fields, name);
}

std::vector<const MethodInfo*> RecordInfo::methodsNamed(QStringView name) const {
    std::vector<const MethodInfo*> out;
    for (const MethodInfo& m : m_methods)
        if (sameName(m.name, name)) out.push_back(&m);
    return out;
}

} // namespace vorn::rtti

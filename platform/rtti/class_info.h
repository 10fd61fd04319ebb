#pragma once

#include "platform/rtti/type_info.h"
#include "platform/rtti/typed_value.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace vorn::rtti {

// Member visibility levels; a filter is a set with bit n for level n.
enum class Visibility : std::uint8_t { Private = 0, Protected = 1, Public = 2, Published = 3 };
using VisibilitySet = std::uint8_t;
constexpr VisibilitySet visibilityBit(Visibility v) {
    return VisibilitySet(1u << unsigned(v));
}
constexpr VisibilitySet PublicAndPublished =
    visibilityBit(Visibility::Public) | visibilityBit(Visibility::Published);
constexpr bool inFilter(VisibilitySet filter, Visibility v) {
    return (filter & visibilityBit(v)) != 0;
}

// Parameter flags, numbered as the host platform numbers them.
enum ParamFlag : std::uint8_t { pfVar = 0x01, pfConst = 0x02, pfOut = 0x20 };

struct ParamInfo {
    QString name;
    const TypeInfo* type = nullptr; // null: untyped
    std::uint8_t flags = 0;
    bool isByRef() const { return (flags & (pfVar | pfOut)) != 0; }
};

// Calls the member with `self` (the declaring class's object, a record's
// bytes, or null for class methods and constructors) and exactly as many
// arguments as it has parameters, each of its parameter's type. Arguments
// passed by reference hold their new values afterwards.
using Invoker = void (*)(void* self, TypedValue* args, TypedValue* result);

// One argument of a direct call, converted by the caller for its parameter
// (in parameter order, so that a conversion error names the first bad
// argument): an integer parameter's value before narrowing to its width, a
// Double, or a text the caller keeps unchanged until the call returns.
union DirectArg {
    std::int64_t ordinal;
    double real;
    const QString* text;
};

// The result of a direct call, in the member of its kind.
struct DirectResult {
    std::int64_t ordinal = 0;
    double real = 0;
    QString text;
};

// Calls the member with one converted argument per parameter, with no
// TypedValue in between. Only members whose parameters are all integers,
// Double or string passed by value (or constant reference) and whose result
// is none or one of those have one.
using DirectInvoker = void (*)(void* self, const DirectArg* args, DirectResult& result);

class MethodInfo {
public:
    QString name;
    Visibility visibility = Visibility::Public;
    bool hasExtendedInfo = true;
    bool isConstructor = false;
    bool isClassMethod = false;
    const TypeInfo* resultType = nullptr; // null: a procedure
    QList<ParamInfo> params;
    Invoker invoker = nullptr;
    DirectInvoker direct = nullptr; // set beside `invoker` where the signature allows

    // Checks the argument count and types (an empty argument becomes its
    // parameter's default value, in place), then calls. `self` must be set for
    // instance methods. Returns the result (empty for a procedure).
    TypedValue invoke(void* self, std::span<TypedValue> args) const;
    bool needsInstance() const { return !isClassMethod && !isConstructor; }
};

class PropertyInfo {
public:
    QString name;
    Visibility visibility = Visibility::Public;
    const TypeInfo* type = nullptr;
    void (*getter)(const void* self, TypedValue& out) = nullptr;
    void (*setter)(void* self, const TypedValue& in) = nullptr;

    bool readable() const { return getter != nullptr; }
    bool writable() const { return setter != nullptr; }
    TypedValue get(const void* self) const;
    // Writes `value`, converted to the property's type when it is not (see
    // TypedValue::convertTo).
    void set(void* self, const TypedValue& value) const;
};

// A property with index parameters, read and written through methods: the
// read method takes the indexes, the write method the indexes and the value.
class IndexedPropertyInfo {
public:
    QString name;
    Visibility visibility = Visibility::Public;
    const TypeInfo* type = nullptr;
    bool hasReadMethod = false;
    bool hasWriteMethod = false;
    MethodInfo readMethod;
    MethodInfo writeMethod;
    bool isDefault = false;

    const MethodInfo* reader() const { return hasReadMethod ? &readMethod : nullptr; }
    const MethodInfo* writer() const { return hasWriteMethod ? &writeMethod : nullptr; }
    TypedValue get(void* self, std::span<TypedValue> indexes) const;
    void set(void* self, std::span<TypedValue> indexes, const TypedValue& value) const;
};

class FieldInfo {
public:
    QString name;
    Visibility visibility = Visibility::Public;
    const TypeInfo* type = nullptr;
    void* (*address)(void* self) = nullptr;

    TypedValue get(const void* self) const;
    void set(void* self, const TypedValue& value) const;
};

struct ClassParts; // what a builder collects (builders.h)

// Description of one host class. Built once, in place, from a ClassBuilder
// (builders.h); lives for the whole process.
class ClassInfo {
public:
    explicit ClassInfo(ClassParts&& parts);
    ClassInfo(const ClassInfo&) = delete;
    ClassInfo& operator=(const ClassInfo&) = delete;

    const QString& name() const { return m_name; }
    const ClassInfo* parent() const { return m_parent; }
    // False for a class without published type information: no published
    // property is listed for it.
    bool hasTypeInfo() const { return m_hasTypeInfo; }
    // The type of a value of this class (an object reference).
    const TypeInfo* type() const { return m_type; }

    bool inheritsFrom(const ClassInfo* other) const;
    // The address of `object` (an object of this class) seen as an object of
    // `ancestor`; nullptr when `ancestor` is not this class or an ancestor.
    void* upcast(void* object, const ClassInfo* ancestor) const;

    // Members this class declares itself, in declaration order.
    const std::vector<MethodInfo>& methods() const { return m_methods; }
    const std::vector<PropertyInfo>& properties() const { return m_properties; }
    const std::vector<IndexedPropertyInfo>& indexedProperties() const { return m_indexedProperties; }
    const std::vector<FieldInfo>& fields() const { return m_fields; }

    // Published properties of this class and its ancestors (a redeclared one
    // once, the latest declaration), whose type's kind has its bit set in
    // `kindMask`, sorted by name. Empty without type information.
    std::vector<const PropertyInfo*> publishedProperties(std::uint32_t kindMask) const;

    // A member found by name in this class or, failing that, its ancestors;
    // `owner` (when given) receives the declaring class.
    const PropertyInfo* findProperty(QStringView name, const ClassInfo** owner = nullptr) const;
    const IndexedPropertyInfo* findIndexedProperty(QStringView name, const ClassInfo** owner = nullptr) const;
    const FieldInfo* findField(QStringView name, const ClassInfo** owner = nullptr) const;
    // Every method of that name, this class's own first, then each ancestor's.
    std::vector<std::pair<const MethodInfo*, const ClassInfo*>> methodsNamed(QStringView name) const;

    // Frees an object of this class (the host's destructor); null when the
    // class cannot be freed by scripts.
    void (*destroy)(void* object) = nullptr;
    // Creates an object with an owner (a component's virtual constructor);
    // null when the class has none. `owner` is null or an object of the class
    // `ownerClass` answers.
    void* (*createWithOwner)(void* owner) = nullptr;
    const ClassInfo* (*ownerClass)() = nullptr;

private:
    QString m_name;
    const ClassInfo* m_parent = nullptr;
    void* (*m_toParent)(void*) = nullptr;
    bool m_hasTypeInfo = true;
    const TypeInfo* m_type = nullptr;
    std::vector<MethodInfo> m_methods;
    std::vector<PropertyInfo> m_properties;
    std::vector<IndexedPropertyInfo> m_indexedProperties;
    std::vector<FieldInfo> m_fields;
};

struct RecordParts;

// Description of a host record type (a C++ struct): its fields and methods.
class RecordInfo {
public:
    explicit RecordInfo(RecordParts&& parts);
    RecordInfo(const RecordInfo&) = delete;
    RecordInfo& operator=(const RecordInfo&) = delete;

    QString name() const;
    const TypeInfo* type() const { return m_type; }
    const std::vector<FieldInfo>& fields() const { return m_fields; }
    const std::vector<MethodInfo>& methods() const { return m_methods; }
    const FieldInfo* findField(QStringView name) const;
    std::vector<const MethodInfo*> methodsNamed(QStringView name) const;

private:
    const TypeInfo* m_type = nullptr;
    std::vector<FieldInfo> m_fields;
    std::vector<MethodInfo> m_methods;
};

struct ClassParts {
    QString name;
    const ClassInfo* parent = nullptr;
    void* (*toParent)(void*) = nullptr;
    bool hasTypeInfo = true;
    const TypeInfo* type = nullptr;
    std::vector<MethodInfo> methods;
    std::vector<PropertyInfo> properties;
    std::vector<IndexedPropertyInfo> indexedProperties;
    std::vector<FieldInfo> fields;
    void (*destroy)(void*) = nullptr;
    void* (*createWithOwner)(void*) = nullptr;
    const ClassInfo* (*ownerClass)() = nullptr;
};

struct RecordParts {
    const TypeInfo* type = nullptr;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
};

} // namespace vorn::rtti

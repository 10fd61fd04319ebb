#pragma once

#include "domain/metadata.h"
#include "platform/orm/mapping_explorer.h"

#include <QString>
#include <vector>

namespace vorn {

// The run-time type registry is the mapping layer's set of described classes
// (orm::TMappingExplorer::Default()); a "type" is a class descriptor, a field a
// member descriptor, a property and a method their descriptors. Member name
// lookups ignore case and search the class first, then each ancestor.
using TRttiType = orm::EntityDescriptor;
using TRttiField = orm::MemberDescriptor;
using TRttiProperty = orm::PropertyDescriptor;
using TRttiMethod = orm::MethodDescriptor;

// The last registered class carrying both EntityAttribute and AnchorAttribute
// (on itself or an ancestor), or none.
const TRttiType* GetAnchorClass(const orm::TMappingExplorer& registry = orm::TMappingExplorer::Default());

class TRttiTypeHelper {
public:
    // The type name begins with `baseName` + "<" and ends with ">" (case counts).
    static bool IsGenericTypeOf(const QString& typeName, const QString& baseName);
    static bool IsGenericTList(const QString& typeName) {
        return IsGenericTypeOf(typeName, QStringLiteral("TList"));
    }
};

class TRttiContextHelper {
public:
    // The first registered class whose short name equals `name` exactly.
    static const TRttiType*
    FindTypeBySimpleName(const QString& name,
                         const orm::TMappingExplorer& registry = orm::TMappingExplorer::Default());
};

// Attribute queries: instances of A or of a class derived from it.
class TRttiObjectHelper {
public:
    template <class A> static std::vector<const A*> GetCustomAttributes(const TRttiField& field) {
        return orm::attributesOfType<A>(field.attributes);
    }
    template <class A> static std::vector<const A*> GetCustomAttributes(const TRttiProperty& property) {
        return orm::attributesOfType<A>(property.attributes);
    }
    template <class A> static std::vector<const A*> GetCustomAttributes(const TRttiMethod& method) {
        return orm::attributesOfType<A>(method.attributes);
    }
    template <class A> static std::vector<const A*> GetCustomAttributes(const TRttiType& type) {
        return orm::attributesOfType<A>(type.attributes);
    }
    template <class A, class Object> static const A* GetCustomAttribute(const Object& object) {
        auto all = GetCustomAttributes<A>(object);
        return all.empty() ? nullptr : all.front();
    }
    template <class A, class Object> static bool IsDefined(const Object& object) {
        return GetCustomAttribute<A>(object) != nullptr;
    }
};

class TRttiInstanceHelper {
public:
    // The class's own attributes, then each ancestor's.
    static orm::AttributeList GetAllCustomAttributes(const TRttiType& type) { return type.allAttributes(); }
    template <class A> static std::vector<const A*> GetCustomAttributes(const TRttiType& type) {
        return orm::attributesOfType<A>(type.allAttributes());
    }
    template <class A> static const A* GetCustomAttribute(const TRttiType& type) {
        return orm::firstAttributeOfType<A>(type.allAttributes());
    }
    template <class A> static bool IsDefined(const TRttiType& type) {
        return GetCustomAttribute<A>(type) != nullptr;
    }
};

class TRttiPropertyHelper {
public:
    template <class A> static std::vector<const A*> GetCustomAttributes(const TRttiProperty& property) {
        return orm::attributesOfType<A>(property.attributes);
    }
    template <class A> static const A* GetCustomAttribute(const TRttiProperty& property) {
        return orm::firstAttributeOfType<A>(property.attributes);
    }
    template <class A> static bool IsDefined(const TRttiProperty& property) {
        return GetCustomAttribute<A>(property) != nullptr;
    }
};

// Reflection on objects; a null object answers none, false or an empty list.
class TObjectHelper {
public:
    static const TRttiType* GetType(const orm::Entity* object);
    static bool TryGetType(const orm::Entity* object, const TRttiType*& type);

    static const TRttiField* GetField(const orm::Entity* object, const QString& name);
    static const TRttiProperty* GetProperty(const orm::Entity* object, const QString& name);
    // Errors of the lookup are swallowed and give none.
    static const TRttiMethod* GetMethod(const orm::Entity* object, const QString& name);
    static std::vector<const TRttiField*> GetFields(const orm::Entity* object);
    static std::vector<const TRttiProperty*> GetProperties(const orm::Entity* object);
    static std::vector<const TRttiMethod*> GetMethods(const orm::Entity* object);

    static bool HasField(const orm::Entity* object, const QString& name) {
        return GetField(object, name) != nullptr;
    }
    static bool HasProperty(const orm::Entity* object, const QString& name) {
        return GetProperty(object, name) != nullptr;
    }
    static bool HasMethod(const orm::Entity* object, const QString& name) {
        return GetMethod(object, name) != nullptr;
    }
    static bool TryGetField(const orm::Entity* object, const QString& name, const TRttiField*& field);
    static bool TryGetProperty(const orm::Entity* object, const QString& name,
                               const TRttiProperty*& property);
    static bool TryGetMethod(const orm::Entity* object, const QString& name, const TRttiMethod*& method);

    // Invokes the method when it exists and takes no parameters (its result is
    // discarded) and answers true; otherwise answers false. Errors of the
    // invoked method reach the caller.
    static bool TryCallParameterlessMethod(orm::Entity* object, const QString& name);
};

} // namespace vorn

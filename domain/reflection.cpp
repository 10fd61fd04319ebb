/*
 * Implements run-time lookups over the mapping registry: finding classes by attribute or by name,
 * testing generic type names, and reflecting on entity objects. Every TObjectHelper lookup goes
 * through GetType, which asks the default registry for the object's class, then asks that
 * descriptor for a field, property or method. The Try variants wrap these lookups with an out
 * parameter and a found flag.
 */
#include "domain/reflection.h"

namespace vorn {

const TRttiType* GetAnchorClass(const orm::TMappingExplorer& registry) {
    // The loop does not stop at a match, so with two anchor classes the one listed later by
    // classes() wins.
    const TRttiType* result = nullptr;
    for (const TRttiType* type : registry.classes())
        if (TRttiInstanceHelper::IsDefined<EntityAttribute>(*type) &&
            TRttiInstanceHelper::IsDefined<AnchorAttribute>(*type))
            result = type;
    return result;
}

bool TRttiTypeHelper::IsGenericTypeOf(const QString& typeName, const QString& baseName) {
    // For "TList<TFoo>" and base "TList", the name starts with "TList<" and ends with ">", so
    // true; "TListEx<TFoo>" and a bare "TList" give false.
    return typeName.startsWith(baseName + u'<') && typeName.endsWith(u'>');
}

const TRttiType* TRttiContextHelper::FindTypeBySimpleName(const QString& name,
                                                          const orm::TMappingExplorer& registry) {
    // Compares with exact case, unlike member lookups, and returns the first match.
    for (const TRttiType* type : registry.classes())
        if (type->className == name) return type;
    return nullptr;
}

const TRttiType* TObjectHelper::GetType(const orm::Entity* object) {
    // Always uses the default registry, even where the class-level helpers above accept another
    // one.
    return object ? orm::TMappingExplorer::Default().classOf(*object) : nullptr;
}

bool TObjectHelper::TryGetType(const orm::Entity* object, const TRttiType*& type) {
    type = GetType(object);
    return type != nullptr;
}

const TRttiField* TObjectHelper::GetField(const orm::Entity* object, const QString& name) {
    const TRttiType* type = GetType(object);
    return type ? type->findField(name) : nullptr;
}

const TRttiProperty* TObjectHelper::GetProperty(const orm::Entity* object, const QString& name) {
    const TRttiType* type = GetType(object);
    return type ? type->findProperty(name) : nullptr;
}

const TRttiMethod* TObjectHelper::GetMethod(const orm::Entity* object, const QString& name) {
    // Only the method lookup is guarded; exceptions from field and property lookups still reach
    // callers.
    try {
        const TRttiType* type = GetType(object);
        return type ? type->findMethod(name) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

std::vector<const TRttiField*> TObjectHelper::GetFields(const orm::Entity* object) {
    const TRttiType* type = GetType(object);
    return type ? type->allFields() : std::vector<const TRttiField*>();
}

std::vector<const TRttiProperty*> TObjectHelper::GetProperties(const orm::Entity* object) {
    const TRttiType* type = GetType(object);
    return type ? type->allProperties() : std::vector<const TRttiProperty*>();
}

std::vector<const TRttiMethod*> TObjectHelper::GetMethods(const orm::Entity* object) {
    const TRttiType* type = GetType(object);
    return type ? type->allMethods() : std::vector<const TRttiMethod*>();
}

bool TObjectHelper::TryGetField(const orm::Entity* object, const QString& name, const TRttiField*& field) {
    field = GetField(object, name);
    return field != nullptr;
}

bool TObjectHelper::TryGetProperty(const orm::Entity* object, const QString& name,
                                   const TRttiProperty*& property) {
    property = GetProperty(object, name);
    return property != nullptr;
}

bool TObjectHelper::TryGetMethod(const orm::Entity* object, const QString& name, const TRttiMethod*& method) {
    method = GetMethod(object, name);
    return method != nullptr;
}

bool TObjectHelper::TryCallParameterlessMethod(orm::Entity* object, const QString& name) {
    const TRttiMethod* method = GetMethod(object, name);
    // Three refusals: no such method, a method that takes parameters, or one with no invoke
    // callable.
    if (!method || method->parameterCount != 0 || !method->invoke) return false;
    // Called with an empty argument list; its result is dropped and its exceptions pass through.
    method->invoke(*object, {});
    return true;
}

} // namespace vorn

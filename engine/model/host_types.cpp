/*
 * Maps reflection type descriptions onto the script registry. For a member's type it gives the
 * registry kind, the host class stored for the member, and the record name. It also finds the
 * scripter's optional host-type interface by a dynamic cast.
 */
#include "engine/model/host_types.h"

#include "engine/model/host_record_wrapper.h"
#include "platform/rtti/class_map.h"

namespace vorn {

HostTypeScripter* HostTypeScripterOf(const TatClasses& classes) {
    // Null when the scripter does not implement HostTypeScripter, or when there is no scripter.
    return dynamic_cast<HostTypeScripter*>(classes.FScripter);
}

TatTypeKind ScrTypeKind(const rtti::TypeInfo* type) {
    if (!type) return tkNone;
    using K = rtti::TypeKind;
    switch (type->kind) {
    case K::Integer:
    case K::Char:
    case K::Enumeration:
    case K::Float:
    case K::String:
    case K::Set:
    case K::Method:
    case K::WChar:
    case K::LString:
    case K::WString:
    case K::Variant:
    case K::Array:
    case K::Interface:
    case K::Int64:
    case K::DynArray:
    case K::UString:
        // These kinds keep their numeric value unchanged as the registry kind.
        return TatTypeKind(type->kind);
    case K::Class:
    case K::Record:
        return tkClass;
    default:
        return tkNone;
    }
}

const rtti::ClassInfo* ScrClassType(const rtti::TypeInfo* type) {
    if (!type) return nullptr;
    // Every record type maps to the one generic record wrapper class; the typed null pointer only
    // selects that class.
    if (type->isRecord()) return &rttiClassInfo(static_cast<const TGenericRecordWrapper*>(nullptr));
    if (type->kind == rtti::TypeKind::Class) return type->classInfo();
    // Remaining kinds, such as interfaces, fall back to the name lookup, which yields null when no
    // class of that name is registered.
    return rtti::findClass(type->name());
}

QString ScrClassName(const rtti::TypeInfo* type) {
    return type && type->isRecord() ? type->name() : QString();
}

} // namespace vorn

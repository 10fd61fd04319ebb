#pragma once

// Registration of host classes and records from their descriptions: the
// options of a registration, the mapping of host types to registry kinds and
// classes, and what the registration and the member access ask of the
// scripter.

#include "engine/model/classes.h"
#include "engine/model/variant_rtti.h"
#include "platform/rtti/builders.h"
#include "platform/rtti/class_info.h"
#include "platform/rtti/live_objects.h"
#include "platform/rtti/type_info.h"

#include <cstdint>
#include <typeinfo>
#include <vector>

namespace vorn {

class RecordWrapperPool;

// What redefining an already registered class does.
enum TRedefineOption : std::uint8_t { roNone = 0, roInclude = 1, roOverwrite = 2 };

// The options of one registration by extended information.
class TDefineClassOptions {
public:
    bool FRecursive = false;
    rtti::VisibilitySet FVisibilityFilter = rtti::PublicAndPublished;
    TRedefineOption FRedefine = roNone;
    std::vector<const rtti::PropertyInfo*> FProperties;
    std::vector<const rtti::FieldInfo*> FFields;
    bool FCustomProperties = false;
    bool FCustomFields = false;
};

// The kinds of published properties registered by default: integer,
// character, enumeration, float, short string, set, class, wide character,
// 8-bit string, wide string, variant, static array, 64-bit integer and UTF-16
// string.
constexpr std::uint32_t DefaultTypeInfoFilter = 343806;

// What host-class registration and member access read from the scripter. The
// scripter implements it beside TatScripterLink; a registry whose scripter
// does not gets these defaults.
class HostTypeScripter {
public:
    // Bit n set: published properties of host kind n are registered.
    virtual std::uint32_t TypeInfoFilter() const { return DefaultTypeInfoFilter; }
    // On-demand loading registers public and published members too.
    virtual bool AutoLoadClassUsingRTTI() const { return false; }
    // The host form class of script forms (their "Create" is not registered).
    virtual const rtti::ClassInfo* ScriptFormClass() const { return nullptr; }
    // The class of the scripter's internal instance, where enumeration values
    // of member types become global constants; null: they are not added.
    virtual TatClass* InternalInstanceClass() { return nullptr; }
    // Event-typed properties; false when the scripter has no translation.
    virtual bool TranslateMethodGetter(TatVirtualMachine& /*machine*/, void* /*instance*/,
                                       const rtti::PropertyInfo* /*property*/, Variant& /*value*/) {
        return false;
    }
    virtual bool TranslateMethodSetter(TatVirtualMachine& /*machine*/, void* /*instance*/,
                                       const rtti::PropertyInfo* /*property*/, const Variant& /*value*/) {
        return false;
    }
    // The record wrappers of this scripter: freed by `Free` or when the
    // scripter is cleared (the scripter calls Clear on it).
    virtual RecordWrapperPool& RecordWrappers() = 0;

protected:
    ~HostTypeScripter() = default;
};

// Keeps a host object of a described class registered as a live
// script-visible object, with its class, for the guard's lifetime. Member
// access finds an object's class through this registration, so host objects
// handed to scripts are registered this way (or with TatClasses::RetainLiveObject).
class HostObjectRegistration {
public:
    template <class T> explicit HostObjectRegistration(T* object) : m_address(object) {
        LiveObjectEntry entry;
        entry.address = object;
        entry.type = &typeid(T);
        entry.classInfo = rtti::classOf<T>();
        entry.owner = LiveObjectOwner::Host;
        LiveObjects::add(entry);
    }
    ~HostObjectRegistration() { LiveObjects::remove(m_address); }
    HostObjectRegistration(const HostObjectRegistration&) = delete;
    HostObjectRegistration& operator=(const HostObjectRegistration&) = delete;

private:
    const void* m_address;
};

// The scripter's host-type interface, when the scripter of `classes` has one.
HostTypeScripter* HostTypeScripterOf(const TatClasses& classes);

// The registry kind of a member of host type `type` (records travel as
// wrapper objects, hence tkClass); tkNone for no type and unnamed kinds.
TatTypeKind ScrTypeKind(const rtti::TypeInfo* type);
// The host class stored as property or result class: the wrapper class for a
// record type, the class of a class type, otherwise the class registered in
// the class-name registry under the type's name (or null).
const rtti::ClassInfo* ScrClassType(const rtti::TypeInfo* type);
// The record type's name for a record type; empty otherwise.
QString ScrClassName(const rtti::TypeInfo* type);

} // namespace vorn

#pragma once

// Registration of host classes, enumerations and records in the class
// registry from their descriptions: published information (AddClassByRTTI,
// on-demand loading) and extended information (DefineClass, records). Every
// member gets one of the generic machine procedures of host_member_access.h.

#include "engine/model/classes.h"
#include "engine/model/host_types.h"

namespace vorn {

// Installs this registration as the registry's AddClassByRTTI and
// CheckLoaded. Idempotent; the scripter calls it when it is created (the
// registration functions below call it too).
void InstallHostClassSupport();

// The registry class for host class `cls` with its ancestors and its published
// properties (name defaults to the class's name).
TatClass* AddClassByRTTI(TatClasses& classes, const rtti::ClassInfo* cls, const QString& name = QString());
// On-demand loading: published information only, unless the scripter's
// AutoLoadClassUsingRTTI is on (then public and published members, and the
// given name is not used).
TatClass* CheckLoaded(TatClasses& classes, const rtti::ClassInfo* cls, const QString& name = QString());
// The registry class for host class `cls` with its ancestors and its members
// from extended information, as `options` say.
TatClass* DefineClass(TatClasses& classes, const rtti::ClassInfo* cls, const TDefineClassOptions& options,
                      const QString& name = QString());
TatClass* DefineClassByRTTI(TatClasses& classes, const rtti::ClassInfo* cls, const QString& name = QString(),
                            rtti::VisibilitySet filter = rtti::PublicAndPublished, bool recursive = false,
                            TRedefineOption redefine = roNone);
TatClass* DefineClassByRTTI(TatClasses& classes, const rtti::ClassInfo* cls, TRedefineOption redefine,
                            bool recursive, const QString& name = QString(),
                            rtti::VisibilitySet filter = rtti::PublicAndPublished);

// A published property appended to `properties` (never replacing one).
TatProperty* AddPropertyByRTTI(TatProperties& properties, const rtti::PropertyInfo* property);

// A record type as a registry class (name defaults to the type's name).
TatClass* AddRecord(TatClasses& classes, const rtti::TypeInfo* recordType, const QString& name = QString());
// AddRecord plus the methods "Create" and "Free".
TatClass* DefineRecord(TatClasses& classes, const rtti::TypeInfo* recordType,
                       const QString& name = QString());
// DefineRecord under the type's own name plus its fields and methods.
TatClass* DefineRecordByRTTI(TatClasses& classes, const rtti::TypeInfo* recordType);

} // namespace vorn

/*
 * Fills the script class registry from host type descriptions. AddClassByRTTI registers a class
 * under a name, with its ancestor name and its published properties; those properties use RTTI
 * getter and setter procedures that carry the property itself. DefineClass uses extended
 * information to define the class's methods, properties, indexed properties and fields, each bound
 * to a generic machine procedure that carries the scripter's procedure object. Records become
 * registry classes with Create and Free, plus their fields and methods when record information
 * exists. Each function that finds or adds a registry class raises the registration depth while it
 * runs and sets the library context of that class.
 */
#include "engine/runtime/host_class_registration.h"

#include "engine/runtime/host_member_access.h"
#include "platform/rtti/ascii_name.h"
#include "platform/rtti/class_info.h"

#include <algorithm>

namespace vorn {

namespace {

// Raises the registry's registration depth for one call.
class RegLevel {
public:
    // Counts nested registrations: each recursive definition of an alias or ancestor adds one, and
    // the destructor takes it back on every exit, early returns included.
    explicit RegLevel(TatClasses& classes) : m_classes(classes) { ++m_classes.FRegLevel; }
    ~RegLevel() { --m_classes.FRegLevel; }
    RegLevel(const RegLevel&) = delete;
    RegLevel& operator=(const RegLevel&) = delete;

private:
    TatClasses& m_classes;
};

// The object the generic procedures carry: the scripter's procedure object
// (the registry itself without a scripter, so the pointer counts as assigned).
void* procedureObject(TatClasses& classes) {
    // A scripter whose ProcedureObject answers null also falls back to the registry.
    if (classes.FScripter)
        if (const void* object = classes.FScripter->ProcedureObject()) return const_cast<void*>(object);
    return &classes;
}

TMachineProc proc(TatClasses& classes, TMachineProc::Code code) {
    return TMachineProc{code, procedureObject(classes)};
}

// Adapters with the loader signature SetClassLoaders takes; they only forward.
TatClass* addClassLoader(TatClasses& classes, const rtti::ClassInfo* cls, const QString& name) {
    return AddClassByRTTI(classes, cls, name);
}
TatClass* checkLoadedLoader(TatClasses& classes, const rtti::ClassInfo* cls, const QString& name) {
    return CheckLoaded(classes, cls, name);
}

struct MethodResult {
    const rtti::ClassInfo* cls = nullptr;
    TatTypeKind kind = tkNone;
    QString className;
};

// A constructor answers an object of the class being defined, so its class is definedClass and its
// class name stays empty; any other method takes class, kind and name from its declared result
// type. Record methods pass null, so a record constructor gets a class result with no class.
MethodResult resultOf(const rtti::MethodInfo& method, const rtti::ClassInfo* definedClass) {
    MethodResult r;
    if (method.isConstructor) {
        r.cls = definedClass;
        r.kind = tkClass;
    } else {
        r.cls = ScrClassType(method.resultType);
        r.kind = ScrTypeKind(method.resultType);
        r.className = ScrClassName(method.resultType);
    }
    return r;
}

// Names the argument definitions after the parameters and marks var and out
// parameters by reference (marks of earlier definitions are kept).
void describeParameters(TatMethod& method, const rtti::MethodInfo& info) {
    // The definitions are sized first; the loop then stops at the shorter of the parameter list
    // and the definitions.
    method.AdjustArgDefsCount();
    for (qsizetype i = 0; i < info.params.size() && i < method.ArgDefs().Count(); ++i) {
        const rtti::ParamInfo& param = info.params.at(i);
        TatDataDef& def = method.ArgDefs().Items(int(i));
        if (param.isByRef()) {
            def.FModifier = moVar;
            // The mask has 32 bits, so parameter i sets bit i mod 32: parameters 0 and 32 would
            // share bit 0.
            method.FByRefArgMask |= std::uint32_t(1) << (std::uint32_t(i) % 32);
        }
        def.FName = param.name;
        def.FDataTypeName = param.type ? param.type->name() : QString();
    }
}

TatMethod* defineMethod(TatClasses& classes, TatClass& cls, const rtti::MethodInfo& info,
                        const MethodResult& result, TMachineProc::Code code) {
    // Class methods and constructors are both passed as class-level; the result class name and
    // type are stored after the definition, then the parameters are described.
    TatMethod* method =
        cls.DefineMethod(info.name, std::int32_t(info.params.size()), result.kind, result.cls,
                         proc(classes, code), info.isClassMethod || info.isConstructor, 0, QString());
    method->FResultClassName = result.className;
    method->FResultType = info.resultType;
    describeParameters(*method, info);
    return method;
}

void recursiveDefine(TatClasses& classes, const rtti::TypeInfo* type, const TDefineClassOptions& options) {
    if (!type) return;
    // Enumerations go to the scripter's internal instance class, and only when a host-type
    // scripter provides one; other kinds than enumerations and classes are ignored.
    if (type->kind == rtti::TypeKind::Enumeration) {
        HostTypeScripter* scripter = HostTypeScripterOf(classes);
        if (TatClass* internal = scripter ? scripter->InternalInstanceClass() : nullptr)
            internal->AddEnumeration(type);
        return;
    }
    if (type->kind == rtti::TypeKind::Class) {
        const rtti::ClassInfo* cls = ScrClassType(type);
        // DefineClass adds a class by name before defining its members, so this name check stops
        // recursion back into a class that is still being defined.
        if (cls && !classes.ClassByName(cls->name())) DefineClass(classes, cls, options, QString());
    }
}

// A member of record type brings its record type; so does a dynamic array of records.
void defineMemberRecord(TatClasses& classes, const rtti::TypeInfo* type) {
    if (!type) return;
    if (type->isRecord()) {
        DefineRecordByRTTI(classes, type);
    } else if (type->kind == rtti::TypeKind::DynArray) {
        const rtti::TypeInfo* element = type->elementType();
        if (element && element->isRecord()) DefineRecordByRTTI(classes, element);
    }
}

void defineMethods(TatClasses& classes, TatClass& target, const rtti::ClassInfo* cls,
                   const TDefineClassOptions& options) {
    HostTypeScripter* scripter = HostTypeScripterOf(classes);
    const rtti::ClassInfo* formClass = scripter ? scripter->ScriptFormClass() : nullptr;
    bool constructorDefined = false;
    for (const rtti::MethodInfo& info : cls->methods()) {
        // Skipped methods also bring no recursion into their result or parameter types.
        if (!info.hasExtendedInfo || !rtti::inFilter(options.FVisibilityFilter, info.visibility)) continue;
        const MethodResult result = resultOf(info, cls);
        bool define = true;
        // Under roInclude a taken name is kept, except that the first constructor of this loop is
        // still defined. Example: constructors Create(a) and Create(a, b), with Create already
        // present: the first is defined, which sets constructorDefined, so the second is skipped.
        if (options.FRedefine == roInclude && target.MethodByName(info.name))
            define = info.isConstructor && !constructorDefined;
        // A class descending from the scripter's form class never gets Create from its
        // description, whatever the redefine option.
        if (formClass && cls->inheritsFrom(formClass) && rtti::sameName(info.name, u"Create")) define = false;
        if (define) {
            defineMethod(classes, target, info, result, &GenericMethodMachineProc);
            if (info.isConstructor) constructorDefined = true;
        }
        if (options.FRecursive) {
            // A result of the class itself is not recursed into; parameter types always are.
            if (result.cls != cls) recursiveDefine(classes, info.resultType, options);
            for (const rtti::ParamInfo& param : info.params)
                recursiveDefine(classes, param.type, options);
        }
    }
}

// A property of `target` named `name`, of `type`; null when the options keep
// one of that name already (or none can be made).
TatProperty* defineProperty(TatClass& target, const TDefineClassOptions& options, const QString& name,
                            const rtti::TypeInfo* type, TMachineProc getter, TMachineProc setter,
                            std::int32_t indexCount) {
    if (options.FRedefine == roInclude && target.PropertyByName(name)) return nullptr;
    TatProperty* p =
        target.DefineProp(name, ScrTypeKind(type), getter, setter, ScrClassType(type), false, indexCount);
    if (p) p->FPropertyClassName = ScrClassName(type);
    return p;
}

void defineProperties(TatClasses& classes, TatClass& target, const rtti::ClassInfo* cls,
                      const TDefineClassOptions& options) {
    std::vector<const rtti::PropertyInfo*> declared;
    // A custom list replaces the declared properties entirely; the declared ones are gathered as
    // pointers so both lists are walked the same way.
    if (!options.FCustomProperties)
        for (const rtti::PropertyInfo& p : cls->properties())
            declared.push_back(&p);
    const auto& list = options.FCustomProperties ? options.FProperties : declared;
    for (const rtti::PropertyInfo* property : list) {
        // Null entries, which only a custom list can hold, untyped properties and those outside
        // the filter are skipped.
        if (!property || !property->type || !rtti::inFilter(options.FVisibilityFilter, property->visibility))
            continue;
        const TMachineProc getter =
            property->readable() ? proc(classes, &GenericPropGetterMachineProc) : TMachineProc{};
        const TMachineProc setter =
            property->writable() ? proc(classes, &GenericPropSetterMachineProc) : TMachineProc{};
        if (TatProperty* p =
                defineProperty(target, options, property->name, property->type, getter, setter, 0))
            p->FPropType = property->type;
        defineMemberRecord(classes, property->type);
        if (options.FRecursive) recursiveDefine(classes, property->type, options);
    }
}

void defineIndexedProperties(TatClasses& classes, TatClass& target, const rtti::ClassInfo* cls,
                             const TDefineClassOptions& options) {
    for (const rtti::IndexedPropertyInfo& property : cls->indexedProperties()) {
        if (!rtti::inFilter(options.FVisibilityFilter, property.visibility)) continue;
        const TMachineProc getter =
            property.hasReadMethod ? proc(classes, &GenericIdxPropGetterMachineProc) : TMachineProc{};
        const TMachineProc setter =
            property.hasWriteMethod ? proc(classes, &GenericIdxPropSetterMachineProc) : TMachineProc{};
        // The reader's parameter count, or the writer's minus its value parameter. Example: a
        // reader taking (Row, Col) gives 2; with only a writer taking (Row, Col, Value) it is 3 -
        // 1 = 2.
        const std::int32_t indexCount = property.hasReadMethod
                                            ? std::int32_t(property.readMethod.params.size())
                                            : std::int32_t(property.writeMethod.params.size()) - 1;
        TatProperty* p =
            defineProperty(target, options, property.name, property.type, getter, setter, indexCount);
        // Only a newly made property becomes the default, so under roInclude the earlier default
        // stays.
        if (p && property.isDefault) target.SetDefaultProperty(p);
        // An indexed property without type information is still defined; only the record and
        // recursion steps need the type.
        if (property.type) {
            defineMemberRecord(classes, property.type);
            if (options.FRecursive) recursiveDefine(classes, property.type, options);
        }
    }
}

void defineFields(TatClasses& classes, TatClass& target, const rtti::ClassInfo* cls,
                  const TDefineClassOptions& options) {
    std::vector<const rtti::FieldInfo*> declared;
    // As with properties, a custom list replaces the declared fields.
    if (!options.FCustomFields)
        for (const rtti::FieldInfo& f : cls->fields())
            declared.push_back(&f);
    const auto& list = options.FCustomFields ? options.FFields : declared;
    for (const rtti::FieldInfo* field : list) {
        if (!field || !rtti::inFilter(options.FVisibilityFilter, field->visibility)) continue;
        // Fields always get both a getter and a setter, and unlike properties they get no
        // FPropType and their record types are not defined.
        defineProperty(target, options, field->name, field->type,
                       proc(classes, &GenericFieldGetterMachineProc),
                       proc(classes, &GenericFieldSetterMachineProc), 0);
        if (options.FRecursive) recursiveDefine(classes, field->type, options);
    }
}

} // namespace

void InstallHostClassSupport() {
    TatClasses::SetClassLoaders({&addClassLoader, &checkLoadedLoader});
}

TatProperty* AddPropertyByRTTI(TatProperties& properties, const rtti::PropertyInfo* property) {
    if (!property) return nullptr;
    TatProperty* p = properties.Add();
    // The library context is taken from the scripter only when the new property has none and does
    // have a scripter.
    if (p->FLibContext.isEmpty() && p->FScripter)
        p->FLibContext = p->FScripter->LibraryNameUnderRegistration();
    p->SetName(property->name);
    // The rtti kind's numeric value is reused as the TatTypeKind, so the two enumerations share
    // their numbering here.
    p->FDataType = property->type ? TatTypeKind(property->type->kind) : tkNone;
    // Both procedures carry the new property as their data; RTTIGetterProc and RTTISetterProc read
    // its FPropInfo and FDataType when called.
    p->FGetter = property->readable() ? GenericProc(TMachineProc{&RTTIGetterProc, p}) : TGenericProc{};
    p->FSetter = property->writable() ? GenericProc(TMachineProc{&RTTISetterProc, p}) : TGenericProc{};
    p->FPropInfo = property;
    p->FPropertyClass = property->type && property->type->kind == rtti::TypeKind::Class
                            ? property->type->classInfo()
                            : nullptr;
    return p;
}

TatClass* AddClassByRTTI(TatClasses& classes, const rtti::ClassInfo* cls, const QString& name) {
    if (!cls) return nullptr;
    InstallHostClassSupport();
    RegLevel level(classes);
    const QString n = name.isEmpty() ? cls->name() : name;
    TatClass* c = classes.FindOrAddClass(n);
    classes.SetLibraryContext(c);
    // A class already bound to a host class is returned unchanged, whichever host class is asked
    // for now.
    if (c->FClassRef) return c;
    c->SetName(n);
    c->FClassRef = cls;
    // The alias's recursive call passes an empty name, so that call uses the class's own name and
    // takes the branch below.
    if (!rtti::sameName(n, cls->name())) {
        // An alias: the class under its own name, which the alias inherits.
        AddClassByRTTI(classes, cls, QString());
        c->FAncestorName = cls->name();
        c->Inherits(c->FAncestorName);
    } else if (cls->parent()) {
        c->FAncestorName = cls->parent()->name();
        if (!c->FAncestorName.isEmpty()) c->Inherits(c->FAncestorName);
    }
    if (cls->hasTypeInfo()) {
        HostTypeScripter* scripter = HostTypeScripterOf(classes);
        // Without a host-type scripter, DefaultTypeInfoFilter chooses the published properties.
        const std::uint32_t filter = scripter ? scripter->TypeInfoFilter() : DefaultTypeInfoFilter;
        for (const rtti::PropertyInfo* property : cls->publishedProperties(filter))
            if (property->type->kind != rtti::TypeKind::Array) AddPropertyByRTTI(c->Properties(), property);
    }
    return c;
}

TatClass* CheckLoaded(TatClasses& classes, const rtti::ClassInfo* cls, const QString& name) {
    HostTypeScripter* scripter = HostTypeScripterOf(classes);
    // Auto loading defines public and published members without recursion and without
    // redefinition.
    if (scripter && scripter->AutoLoadClassUsingRTTI())
        return DefineClassByRTTI(classes, cls, QString(), rtti::PublicAndPublished, false, roNone);
    return AddClassByRTTI(classes, cls, name);
}

TatClass* DefineClass(TatClasses& classes, const rtti::ClassInfo* cls, const TDefineClassOptions& options,
                      const QString& name) {
    if (!cls) return nullptr;
    InstallHostClassSupport();
    RegLevel level(classes);
    const QString n = name.isEmpty() ? cls->name() : name;
    TatClass* c = classes.FindOrAddClass(n);
    classes.SetLibraryContext(c);
    // An already-bound class: roNone returns it as it is. roOverwrite clears its members and
    // removes it from its ancestor's descendants, so that Inherits links it again below. Any other
    // option keeps its members, and the member steps then skip taken names under roInclude.
    if (c->FClassRef) {
        if (options.FRedefine == roNone) return c;
        if (options.FRedefine == roOverwrite) {
            c->ClearMembers();
            if (c->FAncestor) {
                auto& siblings = c->FAncestor->FDescendants;
                siblings.erase(std::remove(siblings.begin(), siblings.end(), c), siblings.end());
                c->FAncestor = nullptr;
            }
        }
    }
    c->SetName(n);
    c->FClassRef = cls;
    // An alias defines the real class with the same options, then inherits it and defines no
    // members of its own.
    if (!rtti::sameName(n, cls->name())) {
        DefineClass(classes, cls, options, QString());
        c->FAncestorName = cls->name();
        c->Inherits(c->FAncestorName);
        return c;
    }
    if (const rtti::ClassInfo* parent = cls->parent()) {
        // The parent is defined first, under its own name and with the same options, so the whole
        // ancestor chain is registered before the child's members.
        DefineClass(classes, parent, options, parent->name());
        c->FAncestorName = parent->name();
        if (!c->FAncestorName.isEmpty()) c->Inherits(c->FAncestorName);
    }
    // Properties and fields both go through defineProperty, so under roInclude a field is skipped
    // when a property of its name was defined first.
    defineMethods(classes, *c, cls, options);
    defineProperties(classes, *c, cls, options);
    defineIndexedProperties(classes, *c, cls, options);
    defineFields(classes, *c, cls, options);
    return c;
}

TatClass* DefineClassByRTTI(TatClasses& classes, const rtti::ClassInfo* cls, const QString& name,
                            rtti::VisibilitySet filter, bool recursive, TRedefineOption redefine) {
    TDefineClassOptions options;
    options.FVisibilityFilter = filter;
    options.FRecursive = recursive;
    options.FRedefine = redefine;
    return DefineClass(classes, cls, options, name);
}

// Only reorders the arguments for the overload above.
TatClass* DefineClassByRTTI(TatClasses& classes, const rtti::ClassInfo* cls, TRedefineOption redefine,
                            bool recursive, const QString& name, rtti::VisibilitySet filter) {
    return DefineClassByRTTI(classes, cls, name, filter, recursive, redefine);
}

TatClass* AddRecord(TatClasses& classes, const rtti::TypeInfo* recordType, const QString& name) {
    if (!recordType) return nullptr;
    RegLevel level(classes);
    const QString n = name.isEmpty() ? recordType->name() : name;
    TatClass* c = classes.FindOrAddClass(n);
    classes.SetLibraryContext(c);
    // A class already bound to a record keeps its first record type and name; no ancestor and no
    // members are set up here.
    if (!c->FRecordRef) {
        c->SetName(n);
        c->FRecordRef = recordType;
    }
    return c;
}

TatClass* DefineRecord(TatClasses& classes, const rtti::TypeInfo* recordType, const QString& name) {
    TatClass* c = AddRecord(classes, recordType, name);
    if (!c) return nullptr;
    // Create is class-level and answers an object, Free works on an instance and answers nothing;
    // both DefineMethod calls are made on every call, even for a record registered before.
    c->DefineMethod(QStringLiteral("Create"), 0, tkClass, nullptr, proc(classes, &RecordCreateProc), true, 0,
                    QString());
    c->DefineMethod(QStringLiteral("Free"), 0, tkNone, nullptr, proc(classes, &RecordFreeProc), false, 0,
                    QString());
    return c;
}

TatClass* DefineRecordByRTTI(TatClasses& classes, const rtti::TypeInfo* recordType) {
    const rtti::RecordInfo* record = recordType ? recordType->recordInfo() : nullptr;
    // A type without record information defines nothing and answers null.
    if (!record) return nullptr;
    TatClass* c = DefineRecord(classes, recordType, QString());
    for (const rtti::FieldInfo& field : record->fields()) {
        // Each field becomes a property with the record-field procedures; a field DefineProp makes
        // no property for gets no class name or type.
        if (TatProperty* p = c->DefineProp(
                field.name, ScrTypeKind(field.type), proc(classes, &GenericRecordFieldGetterMachineProc),
                proc(classes, &GenericRecordFieldSetterMachineProc), ScrClassType(field.type), false, 0)) {
            p->FPropertyClassName = ScrClassName(field.type);
            p->FPropType = field.type;
        }
    }
    for (const rtti::MethodInfo& info : record->methods()) {
        // A name already defined is skipped, Create and Free from DefineRecord included, so of
        // several overloads with one name only the first is defined.
        if (!info.hasExtendedInfo || c->MethodByName(info.name)) continue;
        defineMethod(classes, *c, info, resultOf(info, nullptr), &GenericRecordMethodMachineProc);
    }
    return c;
}

} // namespace vorn

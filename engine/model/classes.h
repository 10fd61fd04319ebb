#pragma once

// The class registry: everything a script can name that it does not declare
// itself (classes with methods and properties, global routines, constants,
// variables bound to host variables, enumeration values, named objects).

#include "engine/model/method_pointer.h"
#include "engine/model/named_items.h"
#include "engine/model/variant.h"
#include "platform/rtl/exception.h"
#include "platform/rtti/live_objects.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorn {

namespace rtti {
class ClassInfo;
struct TypeInfo;
class PropertyInfo;
} // namespace rtti

// Data kind of a property, a method result or an argument (numbered like the
// host type information's kinds).
enum TatTypeKind : std::uint8_t {
    tkNone = 0,
    tkInteger = 1,
    tkChar = 2,
    tkEnumeration = 3,
    tkFloat = 4,
    tkString = 5,
    tkSet = 6,
    tkClass = 7,
    tkMethod = 8,
    tkWChar = 9,
    tkLString = 10,
    tkWString = 11,
    tkVariant = 12,
    tkArray = 13,
    tkRecord = 14,
    tkInterface = 15,
    tkInt64 = 16,
    tkDynArray = 17,
    tkUString = 18,
};

enum TatArgumentModifier : std::uint8_t { moNone = 0, moConst = 1, moVar = 2 };

// A host short string variable: a length byte, then room for 255 8-bit
// (Windows-1252) characters.
using ShortStringVariable = std::array<unsigned char, 256>;

class TatClasses;
class TatClass;
class TatProperties;
class TatMethods;
class TatObjects;

// What the registry asks of the scripter that owns it.
class TatScripterLink {
public:
    // The name of the library being registered now (empty outside a library).
    virtual QString LibraryNameUnderRegistration() const = 0;
    // The same name where the scripter keeps it, read without a copy (null: ask
    // LibraryNameUnderRegistration).
    virtual const QString* libraryNameUnderRegistrationText() const { return nullptr; }
    // True when the compiler leaves host classes of members unresolved.
    virtual bool DeferObjectResolution() const = 0;
    virtual TatObjects* DefaultInstances() = 0;
    // The object that machine procedures bound to the scripter carry.
    virtual const void* ProcedureObject() const = 0;
    // How often the name under registration changed, for a scripter whose
    // name is read in place and that counts every change; 0 for one that
    // does not count (the registry then reads the name on every ask).
    std::uint64_t LibraryNameChanges() const { return m_libraryNameChanges; }

protected:
    ~TatScripterLink() = default;
    void NoteLibraryNameChanged() { ++m_libraryNameChanges; }

private:
    std::uint64_t m_libraryNameChanges = 0;
};

// Host classes the registry must recognise: the holder of script-level
// globals and the base class of routine libraries. Installed by the engine's
// runtime; null until then (nothing is then recognised as either).
struct EngineHostClasses {
    const rtti::ClassInfo* internalObject = nullptr;
    const rtti::ClassInfo* scripterLibrary = nullptr;
    // The registration name of a library instance (its class function LibraryName).
    QString (*libraryName)(const void* library) = nullptr;
    // Components (objects that own named components, such as forms) and the
    // look-up of an owned component by name; null when absent.
    const rtti::ClassInfo* component = nullptr;
    void* (*findComponent)(void* owner, QStringView name) = nullptr;
};
void SetEngineHostClasses(const EngineHostClasses& classes);
const EngineHostClasses& GetEngineHostClasses();

// One argument definition of a method.
class TatDataDef {
public:
    QString FName;
    TatTypeKind FDataType = tkNone;
    TatArgumentModifier FModifier = moNone;
    QString FDataTypeName;     // type text shown in hints
    QString FDefaultValueText; // default value text shown in hints

    void Assign(const TatDataDef& source);
};

// The argument definitions of one method.
class TatDataDefs {
public:
    int Count() const { return int(m_items.size()); }
    // EListError "List index out of bounds (%d)" outside 0..Count-1.
    TatDataDef& Items(int index);
    const TatDataDef& Items(int index) const;
    TatDataDef& Add(const QString& name = QString(), TatTypeKind kind = tkNone,
                    TatArgumentModifier modifier = moNone);
    void Delete(int index);
    void Clear() { m_items.clear(); }
    void Reserve(int count) { m_items.reserve(std::size_t(std::max(count, 0))); }
    void Assign(const TatDataDefs& source);

private:
    std::vector<TatDataDef> m_items;
};

// Why a class was loaded implicitly: the member whose type made the compiler
// load it. Written into the compiled-code stream so loading can redo it.
struct TatClassRef {
    int ClassIndex = -1;
    QString ClassName;
    int MemberIndex = -1;
    QString MemberName;
    bool IsMethod = false;
    int OwnerClassIndex = -1;
    QString OwnerClassName;
};

// A property of a registry class.
class TatProperty : public NamedItem {
public:
    explicit TatProperty(TatProperties* owner);

    TatScripterLink* FScripter = nullptr;
    TatTypeKind FDataType = tkNone;
    TGenericProc FGetter;
    TGenericProc FSetter;
    const rtti::ClassInfo* FPropertyClass = nullptr;
    QString FPropertyClassName;
    TatClass* FVirtualClass = nullptr; // cached by UpdateObjectInfo
    const rtti::PropertyInfo* FPropInfo = nullptr;
    const rtti::TypeInfo* FPropType = nullptr;
    Variant FValue;
    bool FIsClassProp = false;
    std::int32_t FIndexCount = 0;
    QString FLibContext;

    TatProperties* Collection() const { return m_owner; }
    TatClass* atClass() const;
    bool Writeable() const { return FSetter.code != nullptr; }
    QString GetPropTypeName() const;
    QString GetDisplayName() const { return Name(); }

    // Sets getter, setter and value here and on the same-named property of
    // every descendant of the class, down the tree.
    void SetPropExtra(TGenericProc getter, TGenericProc setter, const Variant& value);
    // The registry class of the property's value, cached (as for
    // TatMethod::UpdateObjectInfo).
    void UpdateObjectInfo(TatClass*& currentClass);
    void Assign(const TatProperty& source);

    // Machine procedures of the property itself (their object is the property).
    void GetScriptValuePropProc(TatVirtualMachine& machine);
    void GetHostObjectPropProc(TatVirtualMachine& machine);
    void GetVarVariablePropProc(TatVirtualMachine& machine);
    void SetVarVariablePropProc(TatVirtualMachine& machine);
    void GetExtVariablePropProc(TatVirtualMachine& machine);
    void SetExtVariablePropProc(TatVirtualMachine& machine);
    void GetDblVariablePropProc(TatVirtualMachine& machine);
    void SetDblVariablePropProc(TatVirtualMachine& machine);
    void GetSglVariablePropProc(TatVirtualMachine& machine);
    void SetSglVariablePropProc(TatVirtualMachine& machine);
    void GetStrVariablePropProc(TatVirtualMachine& machine);
    void SetStrVariablePropProc(TatVirtualMachine& machine);
    void GetShortStrVariablePropProc(TatVirtualMachine& machine);
    void SetShortStrVariablePropProc(TatVirtualMachine& machine);
    void GetWStrVariablePropProc(TatVirtualMachine& machine);
    void SetWStrVariablePropProc(TatVirtualMachine& machine);
    void GetIntVariablePropProc(TatVirtualMachine& machine);
    void SetIntVariablePropProc(TatVirtualMachine& machine);
    void GetBoolVariablePropProc(TatVirtualMachine& machine);
    void SetBoolVariablePropProc(TatVirtualMachine& machine);
    // The current object's owned component named like the property being
    // read (0 when there is none, or when the object is no component).
    void GetFormComponentProc(TatVirtualMachine& machine);

    // `Proc` bound to this property, in the form the registry stores.
    template <void (TatProperty::*Proc)(TatVirtualMachine&)> TGenericProc Bound() {
        return GenericProc(TMachineProc::bind<TatProperty, Proc>(this));
    }

    // Which of the procedures above that only answer their property's
    // stored value `getter` is (bound to that property); `None` for any
    // other procedure.
    enum class StoredValueGetter { None, ScriptValue, HostObject };
    static StoredValueGetter StoredValueGetterOf(const TGenericProc& getter);

private:
    template <class T> T* VariableAddress() const;
    TatProperties* m_owner;
};

// A method (or global routine) of a registry class.
class TatMethod : public NamedItem {
public:
    explicit TatMethod(TatMethods* owner);

    TatScripterLink* FScripter = nullptr;
    TGenericProc FProc;
    TatTypeKind FResultDataType = tkNone;
    const rtti::TypeInfo* FResultType = nullptr;
    void* FCode = nullptr;
    bool FIsClassMethod = false;
    std::uint32_t FByRefArgMask = 0;
    std::int32_t FDefArgCount = 0;
    const rtti::ClassInfo* FResultClass = nullptr;
    QString FResultClassName;
    TatClass* FResultVirtualClass = nullptr; // cached by UpdateObjectInfo
    QString FLibContext;

    TatMethods* Collection() const { return m_owner; }
    TatClass* atClass() const;

    std::int32_t ArgCount() const { return m_argCount; }
    void SetArgCount(std::int32_t count);
    void AdjustArgDefsCount();
    TatDataDefs& ArgDefs() {
        applyHints();
        return m_argDefs;
    }
    const TatDataDefs& ArgDefs() const {
        applyHints();
        return m_argDefs;
    }
    void SetArgDefs(const TatDataDefs& defs) {
        applyHints();
        m_argDefs.Assign(defs);
    }
    // Parses "name[: type][= default]; ..." into the argument definitions.
    void UpdateParameterHints(const QString& hints);
    // Marks the listed arguments by reference (modifier moVar and bit (i mod 32)
    // of the mask), here and on same-named methods of the descendants.
    void SetVarArgs(std::span<const std::uint8_t> indexes);
    void SetVarArgs(std::initializer_list<std::uint8_t> indexes) {
        SetVarArgs(std::span<const std::uint8_t>(indexes.begin(), indexes.size()));
    }
    bool IsByRefArg(std::uint8_t index) const;

    QString GetResultTypeName() const;
    bool GetReturnsLibrary() const;
    QString GetDisplayName() const { return Name(); }

    // The registry class of the method's result, as the compiler needs it:
    // UndefinedClass for a variant result, null for other non-object kinds;
    // for an object result the cached class, else the class loaded for the
    // result's host class. The answer is cached (also when null).
    void UpdateObjectInfo(TatClass*& currentClass);
    void Assign(const TatMethod& source);

private:
    TatMethods* m_owner;
    std::int32_t m_argCount = 0;
    // The argument definitions follow the argument count, and parameter
    // hints are parsed into them and by-reference marks placed on them, when
    // the definitions are next read or changed: registration gives every
    // library routine a count and hints, some marks, and few are ever read.
    // A count set before waiting hints is applied before them.
    void applyHints() const {
        if (m_countPending || !m_hints.isNull() || m_varPending) completeArgDefs();
    }
    void completeArgDefs() const;
    mutable TatDataDefs m_argDefs;
    mutable QString m_hints;                // null when none wait
    mutable std::uint32_t m_varPending = 0; // arguments (bits) to mark by reference
    mutable bool m_countPending = false;
};

class TatProperties : public NamedItems<TatProperty> {
public:
    explicit TatProperties(TatClass* cls) : NamedItems(SearchFromLast), FClass(cls) {}
    TatProperty* Add(const QString& name = QString()) {
        auto p = std::make_unique<TatProperty>(this);
        p->SetName(name);
        return Append(std::move(p));
    }
    TatProperty* PropertyByName(QStringView name) const { return Find(name); }
    TatClass* FClass;
};

class TatMethods : public NamedItems<TatMethod> {
public:
    explicit TatMethods(TatClass* cls) : NamedItems(SearchFromLast), FClass(cls) {}
    TatMethod* Add(const QString& name = QString()) {
        auto m = std::make_unique<TatMethod>(this);
        m->SetName(name);
        return Append(std::move(m));
    }
    TatMethod* MethodByName(QStringView name) const { return Find(name); }
    TatClass* FClass;
};

// A class of the registry: a description with a name, members and
// optionally the host class or record type it stands for.
class TatClass : public NamedItem {
public:
    TatClass(TatClasses* owner, const QString& name);
    ~TatClass();
    TatClass(const TatClass&) = delete;
    TatClass& operator=(const TatClass&) = delete;

    TatClasses* Collection() const { return m_owner; }
    TatProperties& Properties() { return m_properties; }
    const TatProperties& Properties() const { return m_properties; }
    TatMethods& Methods() { return m_methods; }
    const TatMethods& Methods() const { return m_methods; }

    const rtti::ClassInfo* FClassRef = nullptr;
    const rtti::TypeInfo* FRecordRef = nullptr;
    QString FAncestorName;
    TatClass* FAncestor = nullptr;
    std::vector<TatClass*> FDescendants;
    TatProperty* FDefaultProperty = nullptr;
    void* FBaseScript = nullptr;
    std::unique_ptr<TatClassRef> FImplicitClassRef;
    QString FLibContext;

    // ---- properties
    TatProperty* SetProp(const QString& name, TatTypeKind kind, TGenericProc getter, TGenericProc setter,
                         const rtti::ClassInfo* propertyClass = nullptr, bool isClassProp = false,
                         std::int32_t indexCount = 0);
    TatProperty* AddProp(const QString& name, TatTypeKind kind, TGenericProc getter, TGenericProc setter,
                         const rtti::ClassInfo* propertyClass = nullptr, bool isClassProp = false,
                         std::int32_t indexCount = 0);
    TatProperty* AddIntegerProp(const QString& name, TGenericProc getter, TGenericProc setter,
                                bool isClassProp = false);
    TatProperty* AddStringProp(const QString& name, TGenericProc getter, TGenericProc setter,
                               bool isClassProp = false);
    TatProperty* AddBooleanProp(const QString& name, TGenericProc getter, TGenericProc setter,
                                bool isClassProp = false);
    TatProperty* AddFloatProp(const QString& name, TGenericProc getter, TGenericProc setter,
                              bool isClassProp = false);
    TatProperty* AddVariantProp(const QString& name, TGenericProc getter, TGenericProc setter,
                                bool isClassProp = false);
    TatProperty* AddObjectProp(const QString& name, TGenericProc getter, TGenericProc setter,
                               const rtti::ClassInfo* propertyClass, bool isClassProp = false);
    TatProperty* DefineProp(const QString& name, TatTypeKind kind, TMachineProc getter, TMachineProc setter,
                            const rtti::ClassInfo* propertyClass = nullptr, bool isClassProp = false,
                            std::int32_t indexCount = 0);
    TatProperty* DefineNewProp(const QString& name, TatTypeKind kind, TMachineProc getter,
                               TMachineProc setter, const rtti::ClassInfo* propertyClass = nullptr,
                               bool isClassProp = false, std::int32_t indexCount = 0);
    TatProperty* DefineIntegerProp(const QString& name, TMachineProc getter, TMachineProc setter,
                                   bool isClassProp = false);
    TatProperty* DefineStringProp(const QString& name, TMachineProc getter, TMachineProc setter,
                                  bool isClassProp = false);
    TatProperty* DefineBooleanProp(const QString& name, TMachineProc getter, TMachineProc setter,
                                   bool isClassProp = false);
    TatProperty* DefineFloatProp(const QString& name, TMachineProc getter, TMachineProc setter,
                                 bool isClassProp = false);
    TatProperty* DefineVariantProp(const QString& name, TMachineProc getter, TMachineProc setter,
                                   bool isClassProp = false);
    TatProperty* DefineObjectProp(const QString& name, TMachineProc getter, TMachineProc setter,
                                  const rtti::ClassInfo* propertyClass, bool isClassProp = false);
    void SetDefaultProperty(TatProperty* property);

    // ---- methods
    TatMethod* SetProc(const QString& name, void* code, std::int32_t argCount, TatTypeKind resultKind,
                       TGenericProc proc, const rtti::ClassInfo* resultClass = nullptr,
                       bool isClassMethod = false, std::int32_t defArgCount = 0,
                       const QString& hints = QString());
    TatMethod* AddProc(const QString& name, void* code, std::int32_t argCount, TatTypeKind resultKind,
                       TGenericProc proc, const rtti::ClassInfo* resultClass = nullptr,
                       bool isClassMethod = false, std::int32_t defArgCount = 0);
    TatMethod* DefineMethod(const QString& name, std::int32_t argCount, TatTypeKind resultKind,
                            const rtti::ClassInfo* resultClass, TMachineProc proc, bool isClassMethod = false,
                            std::int32_t defArgCount = 0, const QString& hints = QString());
    // Always appends a method, also when the class has one of that name.
    TatMethod* DefineNewMethod(const QString& name, std::int32_t argCount, TatTypeKind resultKind,
                               const rtti::ClassInfo* resultClass, TMachineProc proc,
                               bool isClassMethod = false, std::int32_t defArgCount = 0,
                               const QString& hints = QString());
    TatMethod* AddMethod(const QString& name, std::int32_t argCount, TatTypeKind resultKind,
                         const rtti::ClassInfo* resultClass, TGenericProc proc, bool isClassMethod = false,
                         std::int32_t defArgCount = 0);

    // ---- constants, objects, enumerations, variables (each becomes a property)
    TatProperty* AddConstant(const QString& name, const Variant& value);
    // A read-only property answering the object's address. The object must
    // not be null (definition error); it is made a live script-visible object.
    TatProperty* AddObject(const QString& name, void* object, const rtti::ClassInfo* cls);
    TatProperty* AddHostObjectProp(const QString& name, void* object, const rtti::ClassInfo* cls);
    // One integer constant per value name of an enumeration type (Booleans and
    // the names True and False skipped).
    void AddEnumeration(const rtti::TypeInfo* type);
    // A read-write property bound to a host variable, which must outlive the
    // registry. A null address is the definition error.
    TatProperty* AddVariable(const QString& name, Variant* variable);
    TatProperty* AddVariable(const QString& name, long double* variable); // extended float
    TatProperty* AddVariable(const QString& name, double* variable);
    TatProperty* AddVariable(const QString& name, float* variable);
    TatProperty* AddVariable(const QString& name, QString* variable);
    // Texts longer than 255 characters are cut; characters outside the code
    // page become "?".
    TatProperty* AddVariable(const QString& name, ShortStringVariable* variable);
    TatProperty* AddVariable(const QString& name, std::u16string* variable); // wide string
    TatProperty* AddVariable(const QString& name, std::int32_t* variable);
    TatProperty* AddVariable(const QString& name, bool* variable);

    // ---- inheritance
    void Inherits(const QString& ancestorName);

    // ---- lookups
    TatProperty* PropertyByName(QStringView name) const { return m_properties.PropertyByName(name); }
    TatMethod* MethodByName(QStringView name) const { return m_methods.MethodByName(name); }
    TatProperty* ClassPropertyByName(QStringView name) const;
    TatMethod* ClassMethodByName(QStringView name) const;
    TatClass* CastFromString(QStringView className);
    TatScripterLink* Scripter() const;
    bool IsDefaultInstance() const;
    bool IsInternalObject() const;
    bool IsScripterLibrary() const;
    bool IsImplicit() const { return FImplicitClassRef != nullptr; }

    // ---- removal (frees the member and clears every reference to it);
    // refused with the internal error once compiled code refers to it.
    void RemoveProperty(QStringView name);
    void RemoveProperty(TatProperty* property);
    void RemoveMethod(TatMethod* method);
    void ClearMembers(); // frees every method and property

    // Collection assignment: copies of another collection's items.
    void SetMethods(const TatMethods& source);
    void SetProperties(const TatProperties& source);

    // Records the member whose type made this class load implicitly.
    void SetImplicitElement(const TatMethod* member);
    void SetImplicitElement(const TatProperty* member);

private:
    friend class TatClasses;
    bool CopiesToDescendants() const;
    void AncestorDestroyed() { FAncestor = nullptr; }
    // Refuses removing `member` (with every later member of its collection
    // when `withFollowing`) while compiled code refers to it.
    void CheckRemovable(const NamedItem* member, bool isMethod, bool withFollowing = false) const;
    // The reference SetImplicitElement records, up to the member's index.
    std::unique_ptr<TatClassRef> implicitRef(const NamedItem& member, const TatClass* memberClass) const;
    TatProperty* RegisterProp(bool replace, const QString& name, TatTypeKind kind, TGenericProc getter,
                              TGenericProc setter, const rtti::ClassInfo* propertyClass, bool isClassProp,
                              std::int32_t indexCount);
    TatMethod* RegisterProc(bool replace, const QString& name, void* code, std::int32_t argCount,
                            TatTypeKind resultKind, TGenericProc proc, const rtti::ClassInfo* resultClass,
                            bool isClassMethod, std::int32_t defArgCount, const QString* hints);

    TatClasses* m_owner;
    TatProperties m_properties;
    TatMethods m_methods;
};

// The registry of one scripter.
class TatClasses : public NamedItems<TatClass> {
public:
    explicit TatClasses(TatScripterLink* scripter = nullptr);
    ~TatClasses();
    TatClasses(const TatClasses&) = delete;
    TatClasses& operator=(const TatClasses&) = delete;

    TatScripterLink* FScripter;
    std::int32_t FRegLevel = 0;

    TatClass* GetItem(int index) const { return Items(index); }
    TatClass* ClassByName(QStringView name) const { return Find(name); }
    // Appends a new class without looking the name up: for registrations
    // that have looked it up already (class names stay unique).
    TatClass* AddClass(const QString& name);
    // The class of that name, appended when there is none.
    TatClass* FindOrAddClass(const QString& name);
    // Frees a class, clearing every reference to it (descendants' ancestor,
    // default instances, cached classes of members); refused with the
    // internal error once compiled code refers to it or to a later class.
    void RemoveClass(TatClass* cls);

    // Marks the class with the library under registration when it has no
    // library yet, or on a registration's outer level. A late-bound call does
    // this on every call: the usual case, nothing under registration and no
    // library held, is answered here without a call.
    void SetLibraryContext(TatClass* cls) const { setLibraryContextAt(cls, FRegLevel); }
    // SetLibraryContext within one more level of registration, as a class
    // loading marks the class it loads (FRegLevel is read nowhere else).
    void SetLibraryContextOneLevelIn(TatClass* cls) const { setLibraryContextAt(cls, FRegLevel + 1); }
    int GetImplicitCount() const;

    // The class at `address` when it is a class of this registry, else null:
    // scripts carry classes as addresses (a class name used as a value), and
    // a forged or stale number must never be taken for one.
    TatClass* ClassFromAddress(std::uint64_t address) const;

    // Registration of host classes from their descriptions. The host-class
    // registration installs its operations (`SetClassLoaders`); until then
    // both register the class by name with its host class and its ancestor
    // chain, without members of its own.
    using ClassLoader = TatClass* (*)(TatClasses& classes, const rtti::ClassInfo* cls, const QString& name);
    struct ClassLoaders {
        ClassLoader addClassByRTTI = nullptr;
        ClassLoader checkLoaded = nullptr;
    };
    static void SetClassLoaders(const ClassLoaders& loaders);
    TatClass* AddClassByRTTI(const rtti::ClassInfo* cls, const QString& name = QString());
    TatClass* CheckLoaded(const rtti::ClassInfo* cls, const QString& name = QString());
    bool TestCheckLoaded(const rtti::ClassInfo* cls, TatClass*& currentClass,
                         const QString& name = QString());

    // Makes `object` a live script-visible object for the registry's lifetime
    // (unless it already is one).
    void RetainLiveObject(void* object, const rtti::ClassInfo* cls,
                          LiveObjectOwner owner = LiveObjectOwner::Host);

private:
    friend class TatClass;
    friend class TatObjects;
    void ForgetClass(TatClass* cls);
    void ForgetMember(const NamedItem* member);
    // True when a member compiled code uses has a procedure bound to one of `members`.
    bool CodeCallsInto(const std::unordered_set<const void*>& members) const;
    // SetLibraryContext at registration level `level`.
    void setLibraryContextAt(TatClass* cls, std::int32_t level) const {
        if (!FScripter || !cls) return;
        if (!cls->FLibContext.isEmpty() && level != 1) return;
        // Both null: storing would change nothing. The scripter's name was
        // null when last read and has not changed since: not read again.
        if (cls->FLibContext.isNull() && FScripter == m_nullNameScripter &&
            FScripter->LibraryNameChanges() == m_nullNameChanges)
            return;
        const QString* name = FScripter->libraryNameUnderRegistrationText();
        if (name && name->isNull()) {
            if (const std::uint64_t changes = FScripter->LibraryNameChanges()) {
                m_nullNameScripter = FScripter;
                m_nullNameChanges = changes;
            }
            if (cls->FLibContext.isNull()) return;
        }
        storeLibraryContext(*cls, name);
    }
    // Stores the name (null: the one the scripter answers) as the class's library.
    void storeLibraryContext(TatClass& cls, const QString* name) const;
    // The scripter whose name setLibraryContextAt read null last, and its
    // count of changes then (a scripter that counts them).
    mutable const TatScripterLink* m_nullNameScripter = nullptr;
    mutable std::uint64_t m_nullNameChanges = 0;
    std::vector<void*> m_liveObjects;
    std::vector<TatObjects*> m_objectLists;
    std::unordered_set<const TatClass*> m_classAddresses;
    bool m_destroying = false;
};

// The process-wide class that stands for a class known only at run time.
TatClass* UndefinedClass();

// A named object (default instance) scripts see by name.
class TatObject : public NamedItem {
public:
    explicit TatObject(TatObjects* owner) : m_owner(owner) {}
    void* FInstance = nullptr;
    TatClass* FatClass = nullptr;

    TatClass* atClass() const { return FatClass; }
    // Stores the class of the same name in the list's registry; the
    // definition error "Undefined default instance class '%s'" when it has none.
    void SeTatClass(TatClass* cls);
    void Assign(const TatObject& source);

private:
    TatObjects* m_owner;
};

class TatObjects : public NamedItems<TatObject> {
public:
    explicit TatObjects(TatClasses* classes);
    ~TatObjects();
    TatClasses* FClasses;

    // Adds a named object of host class `cls` (see the Algorithms of default
    // instances); an existing name returns the existing entry unchanged.
    TatObject* Add(void* instance, const rtti::ClassInfo* cls, const QString& name,
                   const QString& className = QString());
    TatObject* GetItem(int index) const { return Items(index); }
    int FindInstanceByMethodName(QStringView name, TatMethod*& method) const;
    int FindInstanceByPropertyName(QStringView name, TatProperty*& property) const;
    TatObject* FindInstanceByClassName(QStringView className) const;
    void Remove(TatObject* object) { Delete(object); }
    // Removes every object whose class is `cls`.
    void ForgetClass(const TatClass* cls);
};

} // namespace vorn

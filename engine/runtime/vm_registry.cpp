// What the machine asks of the class registry at run time: classes by name,
// class values, the class of an object, default properties and late binding.
// Every object reached here came through the live-object registry.

#include "engine/model/classes.h"
#include "engine/model/host_record_wrapper.h"
#include "engine/model/named_items.h"
#include "engine/model/root_object.h"
#include "engine/runtime/host_call_site.h"
#include "engine/runtime/host_member_access.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/runtime/vm_internal.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtti/class_info.h"
#include "platform/rtti/live_objects.h"

namespace vorn {

using namespace vm_detail;

namespace {

// A late-binding procedure of whichever machine runs the instruction (the
// object half only marks the pointer as assigned).
template <void (TatVirtualMachine::*Proc)()> TGenericProc machineOwnProc(TatVirtualMachine* machine) {
    return GenericProc(TMachineProc{[](void*, TatVirtualMachine& running) { (running.*Proc)(); }, machine});
}

template <class Item, class List> Item* itemAt(const List& list, int index) {
    return index >= 0 && index < list.Count() ? list.Items(index) : nullptr;
}

bool isInternalClassName(const QString& name) {
    return name.size() >= 18 &&
           name.left(17).compare(QLatin1String("TATINTERNALOBJECT"), Qt::CaseInsensitive) == 0;
}

} // namespace

TatClass* TatVirtualMachine::linkClass(int index, const QString& name, bool byIndex) {
    TatClasses* classes = registry();
    return byIndex ? (classes ? itemAt<TatClass>(*classes, index) : nullptr)
                   : FScript->findClass(index, name);
}

void TatVirtualMachine::linkCallProc(TSimplifiedCode& code, bool classProc) {
    VirtualMachineScripter* scripter = Scripter();
    if (classProc) {
        code.vPointer = code.vInteger != -1 ? linkClass(code.vInteger, code.vString2, FFastSolving) : nullptr;
    } else {
        const int instance = code.vInteger;
        if (instance == NoFixedInstance)
            code.vPointer = nullptr;
        else if (IsScriptDefaultInstance(instance))
            code.vPointer = FScript->defaultInstanceObject(ScriptDefaultInstanceIndex(instance));
        else
            code.vPointer = scripter ? scripter->defaultInstanceObject(instance) : nullptr;
    }

    const std::int64_t ref = code.vSave2;
    const int kind = MemberRefKindOf(ref);
    const int memberIndex = MemberRefMemberIndex(ref);
    int classIndex = MemberRefClassIndex(ref);
    bool byIndex = FFastSolving;
    if (!classProc && isInternalClassName(code.vString2)) {
        classIndex = FScript->internalClassIndex();
        byIndex = true;
    }

    TGenericProc proc;
    if (!classProc && IsLateBoundMemberRef(ref)) {
        switch (kind) {
        case mrPropertyRead:
            proc = machineOwnProc<&TatVirtualMachine::UndefinedGetterProc>(this);
            break;
        case mrPropertyWrite:
            proc = machineOwnProc<&TatVirtualMachine::UndefinedSetterProc>(this);
            break;
        default:
            proc = machineOwnProc<&TatVirtualMachine::UndefinedMethodProc>(this);
            break;
        }
    } else {
        if (TatClass* cls = linkClass(classIndex, code.vString2, byIndex)) {
            if (kind == mrMethodCall) {
                TatMethod* method = byIndex ? itemAt<TatMethod>(cls->Methods(), memberIndex)
                                            : FScript->findMethod(cls, memberIndex, code.vString);
                if (method) {
                    method->MarkUsedByCode();
                    proc = method->FProc;
                }
            } else if (kind == mrPropertyRead || kind == mrPropertyWrite) {
                TatProperty* property = byIndex ? itemAt<TatProperty>(cls->Properties(), memberIndex)
                                                : FScript->findProperty(cls, memberIndex, code.vString);
                if (property) {
                    property->MarkUsedByCode();
                    proc = kind == mrPropertyRead ? propertyReadProc(property->FGetter) : property->FSetter;
                }
            }
            cls->MarkUsedByCode();
        }
    }
    // An unresolved member keeps no procedure: calling it reports the member.
    code.vProc = proc;
    code.setPointer2(FHostCallSites.emplace_back(std::make_unique<HostCallSite>()).get());
}

TGenericProc TatVirtualMachine::propertyReadProc(TGenericProc getter) {
    switch (TatProperty::StoredValueGetterOf(getter)) {
    case TatProperty::StoredValueGetter::ScriptValue:
        return GenericProc(TMachineProc{&answerStoredValue, getter.data});
    case TatProperty::StoredValueGetter::HostObject:
        return GenericProc(TMachineProc{&answerStoredObject, getter.data});
    case TatProperty::StoredValueGetter::None:
        break;
    }
    return getter;
}

// The stored value is read at every call, so a later change is seen; it goes
// to the output slot as the getter's answer would.
void TatVirtualMachine::answerStoredValue(void* property, TatVirtualMachine& machine) {
    machine.assign(machine.StackSlot(machine.FOutputBase), static_cast<TatProperty*>(property)->FValue);
}

void TatVirtualMachine::answerStoredObject(void* property, TatVirtualMachine& machine) {
    TatProperty& p = *static_cast<TatProperty*>(property);
    // Only an address held as a 64-bit integer is answered as it is.
    if (p.FValue.kind() != varInt64) [[unlikely]]
        return p.GetHostObjectPropProc(machine);
    machine.assign(machine.StackSlot(machine.FOutputBase), p.FValue);
}

// --- The machine interface of the registry and the symbol table -------------------

void TatVirtualMachine::installMachineInterface() {
    SetMachineInterfaceResolver(
        [](TatVirtualMachine& machine) -> TatMachineInterface& { return machine.MachineInterface(); });
}

Variant MachineInterfaceAdapter::GetInputArg(int index) {
    return m_machine.GetInputArg(index);
}
void MachineInterfaceAdapter::ReturnOutputArg(const Variant& value) {
    m_machine.ReturnOutputArg(value);
}
void* MachineInterfaceAdapter::CurrentObject() {
    return m_machine.CurrentObject();
}
QString MachineInterfaceAdapter::CurrentPropertyName() {
    return m_machine.CurrentPropertyName();
}
Variant* MachineInterfaceAdapter::StackSlot(int index) {
    if (index < 0 || index >= TatVirtualMachine::kStackSize) return nullptr;
    return &m_machine.StackSlot(index);
}
int MachineInterfaceAdapter::StackBase() const {
    return m_machine.StackBase();
}
const TSimplifiedCode* MachineInterfaceAdapter::PrepareInstruction() const {
    return m_machine.PrepareInstruction();
}
void MachineInterfaceAdapter::EnsureScriptInitialized() {
    m_machine.InitializeScript(false);
}

TatClasses* TatVirtualMachine::registry() const {
    VirtualMachineScripter* scripter = Scripter();
    return scripter ? scripter->machineClasses() : nullptr;
}

TatClass* TatVirtualMachine::classByName(const QString& name) const {
    TatClasses* classes = registry();
    return classes ? classes->ClassByName(name) : nullptr;
}

TatClass* TatVirtualMachine::classForCode(TSimplifiedCode& code, const char* error) {
    if (!code.vPointer) {
        TatClass* cls = classByName(code.vString);
        if (!cls) runtimeErrorAt(QString::fromLatin1(error).arg(code.vString), code);
        // The instruction keeps it from now on: the registry must not free it.
        cls->MarkUsedByCode();
        code.vPointer = cls;
    }
    return static_cast<TatClass*>(code.vPointer);
}

TatClass* TatVirtualMachine::RegistryClassAt(std::uint64_t address) const {
    if (!address) return nullptr;
    if (address == std::uint64_t(reinterpret_cast<std::uintptr_t>(UndefinedClass()))) return UndefinedClass();
    // A class value is only ever a class of this machine's registry; any other
    // number is none, so it is never dereferenced.
    if (TatClasses* classes = registry())
        for (const auto& cls : *classes)
            if (std::uint64_t(reinterpret_cast<std::uintptr_t>(cls.get())) == address) return cls.get();
    return nullptr;
}

const rtti::ClassInfo* TatVirtualMachine::GetInputArgAsClass(int i) const {
    const TatClass* cls = GetInputArgAsRegistryClass(i);
    return cls ? cls->FClassRef : nullptr;
}

bool TatVirtualMachine::objectIsOfClass(void* object, const TatClass* cls) const {
    if (!object || !cls || !cls->FClassRef) return false;
    const rtti::ClassInfo* info = LiveObjectClass(object);
    // TObject is the root of every class, also of a host class described
    // without a parent.
    return info && (info->inheritsFrom(cls->FClassRef) || cls->FClassRef == &TObject::ClassInfo());
}

TatClass* TatVirtualMachine::CurrentClass() const {
    if (FCurrentClass) return FCurrentClass;
    if (!FCurrentObject) return nullptr;
    const rtti::ClassInfo* info = LiveObjectClass(FCurrentObject);
    return info ? classByName(info->name()) : nullptr;
}

bool TatVirtualMachine::setDefaultPropertyElement(void* object, int d, int n, int firstIndexSlot) {
    const rtti::ClassInfo* info = LiveObjectClass(object);
    TatClass* cls = info ? classByName(info->name()) : nullptr;
    TatProperty* property = cls ? cls->FDefaultProperty : nullptr;
    if (!property || !property->FSetter.code) return false;
    // The value (input argument 0) lies just below the indexes.
    FCurrentInputArgBase = firstIndexSlot - 1;
    FCurrentArrayIndexBase = firstIndexSlot;
    // Exactly the indexes the property takes: fewer would read slots beyond
    // them, more would be dropped and the value written to another element.
    if (d - 1 + property->FIndexCount != n)
        throw EVariantBadIndexError(QStringLiteral("Variant or safe array index out of bounds"));
    for (int j = 0; j < property->FIndexCount && d > 1; ++j)
        StackSlot(firstIndexSlot + j) = Variant(StackSlot(firstIndexSlot + d - 1 + j));
    FCurrentObject = object;
    FCurrentClass = nullptr;
    FTempCurrentPropertyName = property->Name();
    ScopeExit clear([this] { FTempCurrentPropertyName.clear(); });
    MachineProc(property->FSetter)(*this);
    return true;
}

// --- Late binding ------------------------------------------------------------------

void TatVirtualMachine::lateBindingError(const char* format) {
    const TSimplifiedCode* code = FCurrentInstruction;
    runtimeErrorAt(QString::fromLatin1(format).arg(code ? code->vString.text() : QString()), *code);
}

namespace {
// Whether `method` takes `given` arguments.
bool takesArguments(const TatMethod& method, int given) {
    return given >= method.ArgCount() - method.FDefArgCount && given <= method.ArgCount();
}

// Whether the site's class still answers for an object of host class `info`
// in the registry `classes`: found for that host class in that registry, and
// no named collection changed since.
[[gnu::always_inline]] inline bool lateSiteHolds(const HostCallSite& site, const rtti::ClassInfo* info,
                                                 const TatClasses* classes) {
    // A site holds a class only with its host class and registry (neither null).
    return info && info == site.lateHostClass && classes == site.lateRegistry &&
           site.lateGeneration == NamedItemsBase::Generation();
}
} // namespace

// The class the site holds, with its members.
[[gnu::always_inline]] inline TatClass*
TatVirtualMachine::lateClassOfSite(HostCallSite& site, TatProperty*& property, TatMethod*& method) {
    // The class loading found this class last time and would again; it also
    // marks the class with the library under registration.
    site.lateRegistry->SetLibraryContextOneLevelIn(site.lateClass);
    property = site.lateProperty;
    method = site.lateMethod;
    return site.lateClass;
}

// Inline in the three late-bound procedures, whose every call passes here:
// a call on an object whose class the site holds is answered by the site
// (the object itself asked of the live-object registry on every call).
[[gnu::always_inline]] inline TatClass* TatVirtualMachine::lateBoundClass(const char* noObjectFormat,
                                                                          int kind, TatProperty*& property,
                                                                          TatMethod*& method) {
    if (HostCallSite* site = FCurrentObject ? CurrentHostCallSite() : nullptr) [[likely]] {
        const LiveObjectEntry* live = FindLiveObject(FCurrentObject);
        const rtti::ClassInfo* info = live ? live->classInfo : nullptr;
        // Scripter(), without the call on every late-bound call.
        VirtualMachineScripter* scripter = FScript ? FScript->machineScripter() : nullptr;
        if (scripter && lateSiteHolds(*site, info, scripter->machineClasses()) &&
            (VirtualMachineScripter::namedLateBoundObjects() == 0 ||
             scripter->lateBoundClassName(FCurrentObject, kind == mrMethodCall).isEmpty())) [[likely]]
            return lateClassOfSite(*site, property, method);
    }
    return lateBoundClassLoaded(noObjectFormat, kind, property, method);
}

TatClass* TatVirtualMachine::lateBoundClassLoaded(const char* noObjectFormat, int kind,
                                                  TatProperty*& property, TatMethod*& method) {
    if (!FCurrentInstruction) [[unlikely]]
        noInstructionError();
    VirtualMachineScripter* scripter = Scripter();
    if (!FCurrentObject && scripter && lateObjectOfValue(*scripter, kind)) return nullptr;
    if (!FCurrentObject) [[unlikely]]
        lateBindingError(noObjectFormat);
    const LiveObjectEntry* live = FindLiveObject(FCurrentObject);
    const rtti::ClassInfo* info = live ? live->classInfo : nullptr;
    TatClasses* classes = scripter ? scripter->machineClasses() : nullptr;
    const QString name =
        scripter ? scripter->lateBoundClassName(FCurrentObject, kind == mrMethodCall) : QString();
    HostCallSite* site = name.isEmpty() && info && classes ? CurrentHostCallSite() : nullptr;
    if (site && lateSiteHolds(*site, info, classes)) return lateClassOfSite(*site, property, method);
    return lateBoundClassFound(info, classes, name, site, property, method);
}

bool TatVirtualMachine::lateObjectOfValue(VirtualMachineScripter& scripter, int kind) {
    const Variant& value = FCurrentOleObject.followed();
    if (scripter.callAutomation(*this, value, kind)) return true;
    // The object an interface stands for, when it is a live one.
    void* object = scripter.objectOfInterface(value);
    if (object && LiveObjects::contains(std::uint64_t(reinterpret_cast<std::uintptr_t>(object)))) {
        FCurrentObject = object;
        FCurrentClass = nullptr;
    }
    return false;
}

TatClass* TatVirtualMachine::lateBoundClassFound(const rtti::ClassInfo* info, TatClasses* classes,
                                                 const QString& name, HostCallSite* site,
                                                 TatProperty*& property, TatMethod*& method) {
    TatClass* cls = (info && classes) ? classes->CheckLoaded(info, name) : nullptr;
    // A live object of a class scripts do not know has no such member.
    if (!cls) lateBindingError("Unknown property or method: '%1'");
    const QString& member = FCurrentInstruction->vString;
    property = cls->PropertyByName(member);
    method = cls->MethodByName(member);
    if (site) {
        site->lateRegistry = classes;
        site->lateMachine = this;
        site->lateHostClass = info;
        site->lateClass = cls;
        site->lateProperty = property;
        site->lateMethod = method;
        site->lateGeneration = NamedItemsBase::Generation();
    }
    return cls;
}

// Indexes given to a property that takes none, or to a method read as a
// value, belong to the default property of the object it answers, as the
// compiler binds them when it knows the class: the object is read, then its
// default property read or written with all the indexes. Any other member
// refuses them with the compiler's error; dropping them would read or
// overwrite the whole value.
void TatVirtualMachine::lateDefaultPropertyAccess(const TGenericProc& reader, bool holdsObject, bool write,
                                                  const QString& refusal) {
    const TSimplifiedCode& code = *FCurrentInstruction;
    if (!holdsObject || !reader.code) runtimeErrorAt(refusal, code);
    MachineProc(reader)(*this);
    const Variant value = StackSlot(FOutputBase).followed();
    void* object = value.kind() == varInt64 ? VarToObject(value) : nullptr;
    const rtti::ClassInfo* info = LiveObjectClass(object);
    if (!info) lateBindingError("Object or Record required to access property: '%1'");
    const TatClass* cls = classByName(info->name());
    TatProperty* element = cls ? cls->FDefaultProperty : nullptr;
    const TGenericProc proc = element ? (write ? element->FSetter : element->FGetter) : TGenericProc{};
    if (!proc.code || element->FIndexCount != code.vInteger1) runtimeErrorAt(refusal, code);
    FCurrentObject = object;
    FCurrentClass = nullptr;
    FTempCurrentPropertyName = element->Name();
    ScopeExit clear([this] { FTempCurrentPropertyName.clear(); });
    MachineProc(proc)(*this);
}

namespace {
QString propertyIndexingError(const QString& name) {
    return QStringLiteral("Invalid array indexing for property '%1'. Expected 0 dimensions").arg(name);
}
} // namespace

void TatVirtualMachine::noInstructionError() {
    RuntimeError(QStringLiteral("Undefined instruction"));
}

void TatVirtualMachine::argumentCountError(const TatMethod& method) {
    const TSimplifiedCode& code = *FCurrentInstruction;
    const int maximum = method.ArgCount();
    const int minimum = maximum - method.FDefArgCount;
    if (code.vByte < minimum) {
        const QString text =
            method.FDefArgCount > 0
                ? QStringLiteral("Not enough actual parameters for method '%1'. Expected %2 to %3 parameters")
                      .arg(code.vString, QString::number(minimum), QString::number(maximum))
                : QStringLiteral("Not enough actual parameters for method '%1'. Expected %2 parameters")
                      .arg(code.vString, QString::number(maximum));
        runtimeErrorAt(text, code);
    }
    runtimeErrorAt(QStringLiteral("Too many parameters for method '%1'. Expected %2 parameters")
                       .arg(code.vString, QString::number(maximum)),
                   code);
}

void TatVirtualMachine::UndefinedGetterProc() {
    TatProperty* property = nullptr;
    TatMethod* method = nullptr;
    // A read written as a statement ("O.Free") is a method call: without an
    // object it is refused as one.
    const bool called = FCurrentInstruction && FCurrentInstruction->vSmallInt == 1;
    TatClass* cls = lateBoundClass(called ? "Object or Record required to access method: '%1'"
                                          : "Object or Record required to access property: '%1'",
                                   mrPropertyRead, property, method);
    if (!cls) return;
    const TSimplifiedCode& code = *FCurrentInstruction;
    if (property) {
        if (code.vSmallInt == 1) lateBindingError("Property '%1' cannot be called as a method");
        if (!property->FGetter.code) lateBindingError("Property '%1' cannot be readed");
        if (code.vInteger1 != 0 && property->FIndexCount == 0) [[unlikely]]
            return lateDefaultPropertyAccess(property->FGetter, property->FDataType == tkClass, false,
                                             propertyIndexingError(code.vString));
        MachineProc(property->FGetter)(*this);
        return;
    }
    if (method) {
        if (!method->FProc.code) lateBindingError("Method '%1' was not defined");
        // A read passes no arguments: a method that needs some would read
        // whatever an earlier call left on the stack.
        if (method->ArgCount() - method->FDefArgCount > 0) argumentCountError(*method);
        if (code.vInteger1 != 0) [[unlikely]]
            return lateDefaultPropertyAccess(
                method->FProc, method->FResultDataType == tkClass, false,
                QStringLiteral("Method indexation as an array is not supported"));
        MachineProc(method->FProc)(*this);
        return;
    }
    lateBindingError("Unknown property or method: '%1'");
}

void TatVirtualMachine::UndefinedSetterProc() {
    TatProperty* property = nullptr;
    TatMethod* method = nullptr;
    TatClass* cls = lateBoundClass("Object or Record required to access property: '%1'", mrPropertyWrite,
                                   property, method);
    if (!cls) return;
    if (property) {
        if (FCurrentInstruction->vInteger1 != 0 && property->FIndexCount == 0) [[unlikely]]
            return lateDefaultPropertyAccess(property->FGetter, property->FDataType == tkClass, true,
                                             propertyIndexingError(FCurrentInstruction->vString));
        if (!property->FSetter.code) lateBindingError("Property '%1' cannot be written");
        MachineProc(property->FSetter)(*this);
        return;
    }
    if (method) lateBindingError("Assign to method '%1' is not allowed");
    lateBindingError("Unknown property: '%1'");
}

void TatVirtualMachine::UndefinedMethodProc() {
    TatProperty* property = nullptr;
    TatMethod* method = nullptr;
    TatClass* cls =
        lateBoundClass("Object or Record required to access method: '%1'", mrMethodCall, property, method);
    if (!cls) return;
    if (!method) [[unlikely]]
        lateBindingError("Unknown method: '%1'");
    if (!method->FProc.code) [[unlikely]]
        lateBindingError("Method '%1' was not defined");
    if (!takesArguments(*method, FCurrentInstruction->vByte)) [[unlikely]]
        argumentCountError(*method);
    MachineProc(method->FProc)(*this);
}

TGenericProc::Code TatVirtualMachine::lateMethodProc() {
    return machineOwnProc<&TatVirtualMachine::UndefinedMethodProc>(nullptr).code;
}

bool TatVirtualMachine::lateSiteAnswers(HostCallSite& site, const rtti::ClassInfo* cls, int given) {
    // The site answers as lateBoundClass asks (the registry is this machine's
    // when this machine filled the site), with a host method taking them.
    const TatMethod* method = site.lateMethod;
    if (site.lateMachine != this || !lateSiteHolds(site, cls, site.lateRegistry) ||
        VirtualMachineScripter::namedLateBoundObjects() != 0 || !method ||
        method->FProc.code != reinterpret_cast<TGenericProc::Code>(&GenericMethodMachineProc) ||
        !takesArguments(*method, given))
        return false;
    // As lateClassOfSite does.
    site.lateRegistry->SetLibraryContextOneLevelIn(site.lateClass);
    return true;
}

} // namespace vorn

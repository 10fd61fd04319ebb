/*
 * Keeps the scripting engine's model of host classes: a registry of named classes, each with
 * properties and methods whose procedures run against a virtual machine, plus lists of default
 * instances. Registration binds a class to host class information and links it to its ancestor.
 * Linking copies the ancestor's members into the class, and a member registered later on an
 * ancestor is copied to registered descendants that lack it. Compiled code refers to classes and
 * members by position, so removal first checks the removed item and everything after it, then
 * clears procedures and cached class pointers that would outlive it. The engine's host classes,
 * the machine-interface resolver and the class loaders are process-wide statics replaced by setter
 * functions. Properties can also read and write host variables or objects through addresses kept
 * as 64-bit integers in their stored value.
 */
#include "engine/model/classes.h"

#include "engine/model/engine_errors.h"
#include "engine/model/machine_interface.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/windows1252.h"
#include "platform/rtti/class_info.h"
#include "platform/rtti/live_objects.h"
#include "platform/rtti/type_info.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace vorn {

// ------------------------------------------------------------ process-wide

namespace {
// Function-local statics hold the process-wide settings, so each is constructed on first use
// whatever the order of static initialisation; SetEngineHostClasses replaces the whole set at
// once.
EngineHostClasses& engineHostClasses() {
    static EngineHostClasses classes;
    return classes;
}
// Null until SetMachineInterfaceResolver is called; MachineInterfaceOf checks it before each use.
MachineInterfaceResolver& machineResolver() {
    static MachineInterfaceResolver resolver = nullptr;
    return resolver;
}

// Empty when no scripter is linked, so members registered without one get no library context.
QString libraryUnderRegistration(const TatScripterLink* scripter) {
    return scripter ? scripter->LibraryNameUnderRegistration() : QString();
}

// False when either side is null, so an engine host class left unset never matches anything.
bool descendsFrom(const rtti::ClassInfo* cls, const rtti::ClassInfo* base) {
    return cls && base && cls->inheritsFrom(base);
}

// Declared ahead so the loader table below can name it for both of its entries.
TatClass* defaultCheckLoaded(TatClasses& classes, const rtti::ClassInfo* cls, const QString& name);
// Both loaders start as the default, and SetClassLoaders puts the default back for any entry it is
// given as null.
TatClasses::ClassLoaders& classLoaders() {
    static TatClasses::ClassLoaders loaders{&defaultCheckLoaded, &defaultCheckLoaded};
    return loaders;
}

// Without the host-class registration installed: the class under its name
// with its host class and the ancestor chain, no members of its own.
TatClass* defaultCheckLoaded(TatClasses& classes, const rtti::ClassInfo* cls, const QString& name) {
    // A null class info registers nothing and returns nullptr.
    if (!cls) return nullptr;
    // The registration depth is raised for the whole call and lowered by the scope guard on every
    // return or exception, including those from the nested registrations that Inherits starts.
    ++classes.FRegLevel;
    ScopeExit lower([&] { --classes.FRegLevel; });
    TatClass* result = classes.FindOrAddClass(name.isEmpty() ? cls->name() : name);
    // Set even when the class already exists, so the context reflects the current registration.
    classes.SetLibraryContext(result);
    // A class already bound to host class information is returned as is, so registering it again
    // neither rebinds nor re-inherits.
    if (result->FClassRef) return result;
    result->SetName(name.isEmpty() ? cls->name() : name);
    result->FClassRef = cls;
    // With the default loaders, Inherits registers the parent through AddClassByRTTI first, so the
    // chain is walked up to the root: C with parent B with parent A registers A, then links B to
    // A, then C to B.
    if (cls->parent()) {
        result->FAncestorName = cls->parent()->name();
        result->Inherits(result->FAncestorName);
    }
    return result;
}
} // namespace

// Replaces every engine host class at once; later checks such as IsInternalObject read the new
// set.
void SetEngineHostClasses(const EngineHostClasses& classes) {
    engineHostClasses() = classes;
}
const EngineHostClasses& GetEngineHostClasses() {
    return engineHostClasses();
}

void SetMachineInterfaceResolver(MachineInterfaceResolver resolver) {
    machineResolver() = resolver;
}

// Fails with NoMachineError when no resolver is installed; otherwise the resolver maps the machine
// to the interface the procedures below use for arguments and results.
TatMachineInterface& MachineInterfaceOf(TatVirtualMachine& machine) {
    if (!machineResolver()) NoMachineError();
    return machineResolver()(machine);
}

// Every bounds check in this file reports through here, throwing EListError with the bad index in
// its message.
void ListIndexError(int index) {
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// A shared sentinel with no owner. Where nullptr means the value is not an object, this marks an
// object or variant whose class cannot be told yet.
TatClass* UndefinedClass() {
    static TatClass undefined(nullptr, QString());
    return &undefined;
}

// ------------------------------------------------------------ argument definitions

void TatDataDef::Assign(const TatDataDef& source) {
    FName = source.FName;
    FDataType = source.FDataType;
    FModifier = source.FModifier;
    FDataTypeName = source.FDataTypeName;
    FDefaultValueText = source.FDefaultValueText;
}

// Negative or too-large indexes throw through ListIndexError before the storage is touched.
TatDataDef& TatDataDefs::Items(int index) {
    if (index < 0 || index >= Count()) ListIndexError(index);
    return m_items[std::size_t(index)];
}

const TatDataDef& TatDataDefs::Items(int index) const {
    if (index < 0 || index >= Count()) ListIndexError(index);
    return m_items[std::size_t(index)];
}

TatDataDef& TatDataDefs::Add(const QString& name, TatTypeKind kind, TatArgumentModifier modifier) {
    TatDataDef& def = m_items.emplace_back();
    def.FName = name;
    def.FDataType = kind;
    def.FModifier = modifier;
    return def;
}

// Later definitions move down by one, so an index held for one of them now names the next.
void TatDataDefs::Delete(int index) {
    if (index < 0 || index >= Count()) ListIndexError(index);
    m_items.erase(m_items.begin() + index);
}

// Self-assignment is skipped because clearing first would empty the source too.
void TatDataDefs::Assign(const TatDataDefs& source) {
    if (this == &source) return;
    m_items.clear();
    for (const TatDataDef& def : source.m_items)
        m_items.emplace_back().Assign(def);
}

// ------------------------------------------------------------ properties

TatProperty::TatProperty(TatProperties* owner) : m_owner(owner) {
    // The scripter is taken from the owning class's registry when the property is created; a
    // property made without an owner, or whose class has no registry, has none, which turns off
    // the deferral check in UpdateObjectInfo.
    if (owner && owner->FClass && owner->FClass->Collection())
        FScripter = owner->FClass->Collection()->FScripter;
}

TatClass* TatProperty::atClass() const {
    return m_owner ? m_owner->FClass : nullptr;
}

// The name comes from the first source that is set: type information, then the registered class
// name, then the published property's type; it is empty when none is set.
QString TatProperty::GetPropTypeName() const {
    if (FPropType) return FPropType->name();
    if (!FPropertyClassName.isEmpty()) return FPropertyClassName;
    if (FPropInfo && FPropInfo->type) return FPropInfo->type->name();
    return QString();
}

// Descendants received copies of this property when it was passed down, so the same getter, setter
// and value go on to each descendant's property of this name, recursively. The procedures are
// passed unchanged, so one bound to this property stays bound to it in every copy.
void TatProperty::SetPropExtra(TGenericProc getter, TGenericProc setter, const Variant& value) {
    FGetter = getter;
    FSetter = setter;
    FValue = value;
    if (TatClass* cls = atClass()) {
        // A snapshot of the list is walked, so a change to this class's descendants during the
        // recursive calls cannot invalidate the loop.
        const std::vector<TatClass*> descendants = cls->FDescendants;
        for (TatClass* d : descendants)
            if (TatProperty* p = d->PropertyByName(Name())) p->SetPropExtra(getter, setter, value);
    }
}

// Works out the script class of the property's value. Non-object kinds give nullptr, or the
// undefined sentinel for variants; a cached class is reused; missing class info, deferred
// resolution or a missing registry give the sentinel; otherwise the registry is asked for the
// class.
void TatProperty::UpdateObjectInfo(TatClass*& currentClass) {
    if (FDataType != tkClass) {
        currentClass = FDataType == tkVariant ? UndefinedClass() : nullptr;
    } else if (FVirtualClass) {
        currentClass = FVirtualClass;
    } else if (!FPropertyClass || (FScripter && FScripter->DeferObjectResolution()) || !atClass() ||
               !atClass()->Collection()) {
        currentClass = UndefinedClass();
    } else if (atClass()->Collection()->TestCheckLoaded(FPropertyClass, currentClass, FPropertyClassName)) {
        if (currentClass) currentClass->SetImplicitElement(this);
    }
    // Each branch's result is cached, the sentinel included, so an object property later returns
    // it from the FVirtualClass branch without asking the registry again.
    FVirtualClass = currentClass;
}

namespace {
// A procedure bound to `from` (a member or its scripter) rebound to `to`.
template <class Item> TGenericProc rebound(TGenericProc proc, const Item& from, Item& to) {
    // A procedure with no bound object is returned unchanged.
    if (!proc.data) return proc;
    // A procedure bound to the source's scripter procedure object moves to the target's, or to
    // null if the target has no scripter. One bound to the source member itself moves to the
    // target. Any other binding is kept, so it still calls the object it was bound to.
    if (from.FScripter && proc.data == from.FScripter->ProcedureObject())
        proc.data = const_cast<void*>(to.FScripter ? to.FScripter->ProcedureObject() : nullptr);
    else if (proc.data == static_cast<const void*>(&from))
        proc.data = &to;
    return proc;
}
} // namespace

// The getter and setter are rebound so that a copy made by inheritance or SetProperties calls
// itself rather than the source. The owner and library context are not copied.
void TatProperty::Assign(const TatProperty& source) {
    if (this == &source) return;
    SetName(source.Name());
    FDataType = source.FDataType;
    FGetter = rebound(source.FGetter, source, *this);
    FSetter = rebound(source.FSetter, source, *this);
    FPropertyClass = source.FPropertyClass;
    FVirtualClass = source.FVirtualClass;
    FPropInfo = source.FPropInfo;
    FPropType = source.FPropType;
    FValue = source.FValue;
    FIsClassProp = source.FIsClassProp;
    FIndexCount = source.FIndexCount;
}

// The host variable a variable property is bound to (its address is the value).
template <class T> T* TatProperty::VariableAddress() const {
    // The value must be a non-zero 64-bit integer, the form in which addVariable stored the
    // variable's address; anything else fails with an internal error naming the property.
    if (FValue.kind() != varInt64 || FValue.rawInt() == 0)
        InternalError(QStringLiteral("Property '%1' is not bound to a variable").arg(Name()));
    // The integer is turned back into a pointer of the type the caller names, which must match the
    // type of the variable registered.
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(FValue.rawInt()));
}

TatProperty::StoredValueGetter TatProperty::StoredValueGetterOf(const TGenericProc& getter) {
    // The code alone tells the procedure; whatever it is bound to is a property.
    const auto codeOf = [](TMachineProc proc) { return GenericProc(proc).code; };
    // Classifies a getter as one of the two stored-value getters, else None; a getter with no
    // bound object is None even when its code matches.
    if (!getter.data) return StoredValueGetter::None;
    if (getter.code == codeOf(TMachineProc::bind<TatProperty, &TatProperty::GetScriptValuePropProc>(nullptr)))
        return StoredValueGetter::ScriptValue;
    if (getter.code == codeOf(TMachineProc::bind<TatProperty, &TatProperty::GetHostObjectPropProc>(nullptr)))
        return StoredValueGetter::HostObject;
    return StoredValueGetter::None;
}

void TatProperty::GetScriptValuePropProc(TatVirtualMachine& machine) {
    MachineInterfaceOf(machine).ReturnOutputArg(FValue);
}

// Host objects are returned as 64-bit integers whatever kind the stored value has.
void TatProperty::GetHostObjectPropProc(TatVirtualMachine& machine) {
    // The object's address is held as a 64-bit integer already (fromObject).
    if (FValue.kind() == varInt64) {
        MachineInterfaceOf(machine).ReturnOutputArg(FValue);
        return;
    }
    // A value of another kind is converted with toInt64, so the caller always receives the 64-bit
    // integer kind.
    MachineInterfaceOf(machine).ReturnOutputArg(Variant::fromInt(FValue.toInt64(), varInt64));
}

// Each read and write goes straight to the registered variable, so the script sees host changes at
// once and the host sees script assignments at once.
void TatProperty::GetVarVariablePropProc(TatVirtualMachine& machine) {
    MachineInterfaceOf(machine).ReturnOutputArg(*VariableAddress<Variant>());
}
void TatProperty::SetVarVariablePropProc(TatVirtualMachine& machine) {
    *VariableAddress<Variant>() = MachineInterfaceOf(machine).GetInputArg(0);
}
void TatProperty::GetExtVariablePropProc(TatVirtualMachine& machine) {
    MachineInterfaceOf(machine).ReturnOutputArg(Variant(double(*VariableAddress<long double>())));
}
void TatProperty::SetExtVariablePropProc(TatVirtualMachine& machine) {
    *VariableAddress<long double>() = MachineInterfaceOf(machine).GetInputArg(0).toDouble();
}
void TatProperty::GetDblVariablePropProc(TatVirtualMachine& machine) {
    MachineInterfaceOf(machine).ReturnOutputArg(Variant(*VariableAddress<double>()));
}
void TatProperty::SetDblVariablePropProc(TatVirtualMachine& machine) {
    *VariableAddress<double>() = MachineInterfaceOf(machine).GetInputArg(0).toDouble();
}
void TatProperty::GetSglVariablePropProc(TatVirtualMachine& machine) {
    // The float is widened to double when read and rounded back to float when written.
    MachineInterfaceOf(machine).ReturnOutputArg(Variant(double(*VariableAddress<float>())));
}
void TatProperty::SetSglVariablePropProc(TatVirtualMachine& machine) {
    *VariableAddress<float>() = float(MachineInterfaceOf(machine).GetInputArg(0).toDouble());
}
void TatProperty::GetStrVariablePropProc(TatVirtualMachine& machine) {
    MachineInterfaceOf(machine).ReturnOutputArg(Variant(*VariableAddress<QString>()));
}
void TatProperty::SetStrVariablePropProc(TatVirtualMachine& machine) {
    *VariableAddress<QString>() = MachineInterfaceOf(machine).GetInputArg(0).toString();
}
void TatProperty::GetShortStrVariablePropProc(TatVirtualMachine& machine) {
    // The short string keeps its length in byte 0 and up to 255 Windows-1252 bytes after it; bytes
    // 3,'a','b','c' read as "abc".
    const ShortStringVariable& text = *VariableAddress<ShortStringVariable>();
    MachineInterfaceOf(machine).ReturnOutputArg(Variant::fromString(
        FromWindows1252(QByteArrayView(reinterpret_cast<const char*>(text.data() + 1), text[0])), varString));
}
void TatProperty::SetShortStrVariablePropProc(TatVirtualMachine& machine) {
    // Text longer than 255 encoded bytes is cut to 255 so that its length fits in byte 0.
    const QByteArray bytes = ToWindows1252(MachineInterfaceOf(machine).GetInputArg(0).toString()).left(255);
    ShortStringVariable& text = *VariableAddress<ShortStringVariable>();
    // Only the length byte and the copied bytes are written; bytes past the new length keep their
    // old contents.
    text[0] = static_cast<unsigned char>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), text.begin() + 1);
}
void TatProperty::GetWStrVariablePropProc(TatVirtualMachine& machine) {
    // The UTF-16 string is returned as an OLE-string variant rather than a plain string variant.
    MachineInterfaceOf(machine).ReturnOutputArg(
        Variant::fromString(QString::fromStdU16String(*VariableAddress<std::u16string>()), varOleStr));
}
void TatProperty::SetWStrVariablePropProc(TatVirtualMachine& machine) {
    *VariableAddress<std::u16string>() =
        MachineInterfaceOf(machine).GetInputArg(0).toString().toStdU16String();
}
void TatProperty::GetIntVariablePropProc(TatVirtualMachine& machine) {
    MachineInterfaceOf(machine).ReturnOutputArg(Variant(*VariableAddress<std::int32_t>()));
}
void TatProperty::SetIntVariablePropProc(TatVirtualMachine& machine) {
    *VariableAddress<std::int32_t>() = MachineInterfaceOf(machine).GetInputArg(0).toInt32();
}
void TatProperty::GetBoolVariablePropProc(TatVirtualMachine& machine) {
    MachineInterfaceOf(machine).ReturnOutputArg(Variant(*VariableAddress<bool>()));
}
void TatProperty::SetBoolVariablePropProc(TatVirtualMachine& machine) {
    *VariableAddress<bool>() = MachineInterfaceOf(machine).GetInputArg(0).toBool();
}

// Looks up the current object in the process-wide live-object table. If it is registered, descends
// from the engine's component class and the engine supplies findComponent, it is asked for the
// component named like the property being read.
void TatProperty::GetFormComponentProc(TatVirtualMachine& machine) {
    TatMachineInterface& m = MachineInterfaceOf(machine);
    void* object = m.CurrentObject();
    const EngineHostClasses& engine = engineHostClasses();
    LiveObjectEntry entry;
    if (object && engine.component && engine.findComponent &&
        LiveObjects::find(reinterpret_cast<std::uintptr_t>(object), entry) &&
        descendsFrom(entry.classInfo, engine.component)) {
        // The entry's class may be a descendant, so upcast adjusts the address to the component
        // base before findComponent sees it.
        void* owner = entry.classInfo->upcast(entry.address, engine.component);
        m.ReturnOutputArg(Variant::fromObject(engine.findComponent(owner, m.CurrentPropertyName())));
        return;
    }
    // Any failed condition returns integer 0 rather than raising an error.
    m.ReturnOutputArg(Variant(std::int32_t(0)));
}

// ------------------------------------------------------------ methods

TatMethod::TatMethod(TatMethods* owner) : m_owner(owner) {
    if (owner && owner->FClass && owner->FClass->Collection())
        FScripter = owner->FClass->Collection()->FScripter;
}

TatClass* TatMethod::atClass() const {
    return m_owner ? m_owner->FClass : nullptr;
}

void TatMethod::SetArgCount(std::int32_t count) {
    // Hints that wait were given for the count before.
    if (!m_hints.isNull()) applyHints();
    // Negative counts are clamped to 0. The list itself is resized only when completeArgDefs runs,
    // so count changes during registration cost nothing until the definitions are read.
    m_argCount = count < 0 ? 0 : count;
    m_countPending = true;
}

// Forces the definitions to match the count now rather than on the next read.
void TatMethod::AdjustArgDefsCount() {
    applyHints();
    m_countPending = true;
    completeArgDefs();
}

void TatMethod::UpdateParameterHints(const QString& hints) {
    // Hints that wait are parsed first; a waiting count is applied before
    // the new hints anyway.
    if (!m_hints.isNull()) applyHints();
    m_hints = hints;
}

// Being const, it can run from readers of the definitions. It does the pending work in a fixed
// order: the resize, then the by-reference marks, then the hints.
void TatMethod::completeArgDefs() const {
    if (m_countPending) {
        m_countPending = false;
        // Growing appends default definitions; shrinking deletes from the end so earlier
        // definitions keep their positions. A count of 2 with 4 definitions deletes items 3 and
        // then 2.
        m_argDefs.Reserve(m_argCount);
        while (m_argDefs.Count() < m_argCount)
            m_argDefs.Add();
        while (m_argDefs.Count() > m_argCount)
            m_argDefs.Delete(m_argDefs.Count() - 1);
    }
    // Marks that wait were checked against the count they were given for;
    // a count lowered since then drops the definitions they were for.
    for (std::uint32_t marks = std::exchange(m_varPending, 0u); marks != 0; marks &= marks - 1) {
        // Each pass takes the lowest set bit and then clears it: marks 0b1010 mark definitions 1
        // and 3.
        const int i = std::countr_zero(marks);
        if (i < m_argDefs.Count()) m_argDefs.Items(i).FModifier = moVar;
    }
    // A null hint string means nothing waits; an empty but non-null one is consumed and sets
    // nothing.
    if (m_hints.isNull()) return;
    // The hints are taken out before parsing, so they are applied only once even when completion
    // runs again.
    const QString hints = std::exchange(m_hints, QString());
    // Cut as views: only the three texts of each parameter are allocated.
    QStringView text = QStringView(hints).trimmed();
    int index = 0;
    // Each ';'-separated piece fills the next definition: "A: Integer = 0; B" gives A typed
    // Integer with default 0, then B with empty type and default. Pieces beyond the count are
    // dropped, and too few pieces leave later definitions as they were.
    while (!text.isEmpty() && index < m_argDefs.Count()) {
        const qsizetype semicolon = text.indexOf(u';');
        QStringView piece = semicolon < 0 ? text : text.left(semicolon);
        text = semicolon < 0 ? QStringView() : text.mid(semicolon + 1);
        QStringView defaultText;
        // The default is split off before the type, so "A = x:y" keeps "x:y" as its default; a
        // default cannot contain ';' because the pieces were split on it first.
        if (const qsizetype eq = piece.indexOf(u'='); eq >= 0) {
            defaultText = piece.mid(eq + 1).trimmed();
            piece.truncate(eq);
        }
        QStringView typeText;
        if (const qsizetype colon = piece.indexOf(u':'); colon >= 0) {
            typeText = piece.mid(colon + 1).trimmed();
            piece.truncate(colon);
        }
        // An empty piece, as in "A;;B", still takes a definition and gives it an empty name.
        TatDataDef& def = m_argDefs.Items(index++);
        def.FName = piece.trimmed().toString();
        def.FDataTypeName = typeText.toString();
        def.FDefaultValueText = defaultText.toString();
    }
}

void TatMethod::SetVarArgs(std::span<const std::uint8_t> indexes) {
    // Marks of earlier calls are placed first: a count changed since then
    // applies to them as it did.
    if (m_varPending) completeArgDefs();
    // Marks within the count and the mask wait, like the count and the hints,
    // for the definitions to be read (registration marks library routines,
    // few of which are ever read); the others are placed now, and one beyond
    // the count fails as the list index it is.
    std::uint32_t marks = 0;
    // A count of 3 with indexes {0, 2} gives marks 0b101, which wait; an index of 3 ends the scan
    // and sends every index down the immediate path.
    bool wait = true;
    for (std::uint8_t i : indexes) {
        // An index of 32 or more cannot fit in the mask, and one at or past the count cannot wait
        // for a definition.
        if (i >= 32 || i >= m_argCount) {
            wait = false;
            break;
        }
        marks |= 1u << i;
    }
    // Waiting replaces the by-reference mask with the new marks; an empty index list waits with no
    // marks and so clears the mask.
    if (wait) {
        FByRefArgMask = marks;
        m_varPending = marks;
        m_countPending = true;
    } else {
        // The list is made to match the count first, so Items throws only for an index really past
        // the count.
        AdjustArgDefsCount();
        FByRefArgMask = 0;
        for (std::uint8_t i : indexes) {
            m_argDefs.Items(i).FModifier = moVar;
            FByRefArgMask |= 1u << (i % 32);
        }
    }
    // Descendants' methods of this name with the same argument count get the same marks, and
    // through their own calls so do their descendants; a method with a different count is left
    // alone.
    if (TatClass* cls = atClass()) {
        for (TatClass* d : cls->FDescendants) {
            TatMethod* m = d->MethodByName(Name());
            if (m && m != this && m->ArgCount() == ArgCount()) m->SetVarArgs(indexes);
        }
    }
}

// Reads the definitions, so waiting hints are applied first; an index past the list counts as not
// by reference.
bool TatMethod::IsByRefArg(std::uint8_t index) const {
    applyHints();
    return index < m_argDefs.Count() && m_argDefs.Items(index).FModifier == moVar;
}

// The name comes from type information, then the registered class name, then a fixed name per
// kind: tkInt64 gives "Integer", tkUString gives "string", and any other kind gives an empty
// string.
QString TatMethod::GetResultTypeName() const {
    if (FResultType) return FResultType->name();
    if (!FResultClassName.isEmpty()) return FResultClassName;
    switch (FResultDataType) {
    case tkInteger:
    case tkInt64:
        return QStringLiteral("Integer");
    case tkFloat:
        return QStringLiteral("Double");
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        return QStringLiteral("string");
    default:
        return QString();
    }
}

// True only when a result class is set and descends from the engine's scripter library class.
bool TatMethod::GetReturnsLibrary() const {
    return descendsFrom(FResultClass, engineHostClasses().scripterLibrary);
}

// Resolves the result's class the same way TatProperty::UpdateObjectInfo does for a property
// value, caching it in FResultVirtualClass.
void TatMethod::UpdateObjectInfo(TatClass*& currentClass) {
    if (FResultDataType != tkClass) {
        currentClass = FResultDataType == tkVariant ? UndefinedClass() : nullptr;
    } else if (FResultVirtualClass) {
        currentClass = FResultVirtualClass;
    } else if (!FResultClass || (FScripter && FScripter->DeferObjectResolution()) || !atClass() ||
               !atClass()->Collection()) {
        currentClass = UndefinedClass();
    } else if (atClass()->Collection()->TestCheckLoaded(FResultClass, currentClass, FResultClassName)) {
        if (currentClass) currentClass->SetImplicitElement(this);
    }
    FResultVirtualClass = currentClass;
}

// The procedure is rebound to this method as in TatProperty::Assign; the owner and library context
// are not copied.
void TatMethod::Assign(const TatMethod& source) {
    if (this == &source) return;
    SetName(source.Name());
    FProc = rebound(source.FProc, source, *this);
    FResultDataType = source.FResultDataType;
    FResultType = source.FResultType;
    SetArgCount(source.ArgCount());
    FDefArgCount = source.FDefArgCount;
    FCode = source.FCode;
    FResultClass = source.FResultClass;
    FResultVirtualClass = source.FResultVirtualClass;
    // Hints still waiting on this method are consumed before the source's definitions are copied,
    // so they cannot later overwrite the copied names.
    applyHints();
    m_argDefs.Assign(source.ArgDefs());
    FIsClassMethod = source.FIsClassMethod;
    FByRefArgMask = source.FByRefArgMask;
}

// ------------------------------------------------------------ classes

TatClass::TatClass(TatClasses* owner, const QString& name)
    : m_owner(owner), m_properties(this), m_methods(this) {
    // The owner keeps the address of every live class, so ClassFromAddress accepts a raw address
    // only when it names one.
    SetName(name);
    if (m_owner) m_owner->m_classAddresses.insert(this);
}

// The address is withdrawn and descendants are told their ancestor is gone. Then this class leaves
// its ancestor's list, and only after that does the registry clear references to it and its
// members before they are freed.
TatClass::~TatClass() {
    if (m_owner) m_owner->m_classAddresses.erase(this);
    for (TatClass* d : FDescendants)
        d->AncestorDestroyed();
    FDescendants.clear();
    if (FAncestor) {
        auto& list = FAncestor->FDescendants;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        FAncestor = nullptr;
    }
    if (m_owner) m_owner->ForgetClass(this);
    FDefaultProperty = nullptr;
    m_methods.Clear();
    m_properties.Clear();
}

TatScripterLink* TatClass::Scripter() const {
    return m_owner ? m_owner->FScripter : nullptr;
}

// Only classes bound to host class information pass members down, and internal-object and
// scripter-library classes do not.
bool TatClass::CopiesToDescendants() const {
    return FClassRef && !IsInternalObject() && !IsScripterLibrary();
}

bool TatClass::IsInternalObject() const {
    return descendsFrom(FClassRef, engineHostClasses().internalObject);
}

bool TatClass::IsScripterLibrary() const {
    return descendsFrom(FClassRef, engineHostClasses().scripterLibrary);
}

// True when any default instance of the linked scripter has exactly this class; false with no
// scripter or no instance list.
bool TatClass::IsDefaultInstance() const {
    TatScripterLink* scripter = Scripter();
    TatObjects* objects = scripter ? scripter->DefaultInstances() : nullptr;
    if (!objects) return false;
    for (const auto& o : *objects)
        if (o->FatClass == this) return true;
    return false;
}

namespace {
// The receiving side of CopiesToDescendants: internal-object and library classes take no copies.
bool receivesCopies(const TatClass* d) {
    return !d->IsInternalObject() && !d->IsScripterLibrary();
}
} // namespace

// Registers a property: `replace` reuses a member of the same name (the Set/Define forms),
// otherwise a new one is always added (the Add/DefineNew forms). Either way the member is
// copied to registered descendants that lack it.
TatProperty* TatClass::RegisterProp(bool replace, const QString& name, TatTypeKind kind, TGenericProc getter,
                                    TGenericProc setter, const rtti::ClassInfo* propertyClass,
                                    bool isClassProp, std::int32_t indexCount) {
    // With replace, an existing property of this name is updated in place and keeps its position;
    // without it a new one is appended even if the name exists.
    TatProperty* p = replace ? m_properties.PropertyByName(name) : nullptr;
    if (p)
        p->SetName(name); // the letter case of this registration
    else
        p = m_properties.Add(name);
    // The library context is set only once, so a later registration from another library keeps the
    // first context.
    if (p->FLibContext.isEmpty()) p->FLibContext = libraryUnderRegistration(Scripter());
    p->FDataType = kind;
    p->FGetter = getter;
    p->FSetter = setter;
    p->FPropertyClass = propertyClass;
    p->FIsClassProp = isClassProp;
    p->FIndexCount = indexCount;
    // A descendant that already has a member of this name keeps it, so one registered on the
    // descendant is not overwritten. Copies reach grandchildren through the recursive call, which
    // goes further only if that descendant is itself bound to host class information.
    if (!FDescendants.empty() && CopiesToDescendants()) {
        for (TatClass* d : FDescendants)
            if (!d->PropertyByName(name) && receivesCopies(d))
                d->RegisterProp(replace, name, kind, getter, setter, propertyClass, isClassProp, indexCount);
    }
    return p;
}

TatProperty* TatClass::SetProp(const QString& name, TatTypeKind kind, TGenericProc getter,
                               TGenericProc setter, const rtti::ClassInfo* propertyClass, bool isClassProp,
                               std::int32_t indexCount) {
    return RegisterProp(true, name, kind, getter, setter, propertyClass, isClassProp, indexCount);
}

TatProperty* TatClass::AddProp(const QString& name, TatTypeKind kind, TGenericProc getter,
                               TGenericProc setter, const rtti::ClassInfo* propertyClass, bool isClassProp,
                               std::int32_t indexCount) {
    return RegisterProp(false, name, kind, getter, setter, propertyClass, isClassProp, indexCount);
}

TatProperty* TatClass::AddIntegerProp(const QString& name, TGenericProc getter, TGenericProc setter,
                                      bool isClassProp) {
    return SetProp(name, tkInteger, getter, setter, nullptr, isClassProp, 0);
}
TatProperty* TatClass::AddStringProp(const QString& name, TGenericProc getter, TGenericProc setter,
                                     bool isClassProp) {
    return SetProp(name, tkLString, getter, setter, nullptr, isClassProp, 0);
}
TatProperty* TatClass::AddBooleanProp(const QString& name, TGenericProc getter, TGenericProc setter,
                                      bool isClassProp) {
    return SetProp(name, tkInteger, getter, setter, nullptr, isClassProp, 0);
}
TatProperty* TatClass::AddFloatProp(const QString& name, TGenericProc getter, TGenericProc setter,
                                    bool isClassProp) {
    return SetProp(name, tkFloat, getter, setter, nullptr, isClassProp, 0);
}
TatProperty* TatClass::AddVariantProp(const QString& name, TGenericProc getter, TGenericProc setter,
                                      bool isClassProp) {
    return SetProp(name, tkVariant, getter, setter, nullptr, isClassProp, 0);
}
TatProperty* TatClass::AddObjectProp(const QString& name, TGenericProc getter, TGenericProc setter,
                                     const rtti::ClassInfo* propertyClass, bool isClassProp) {
    return SetProp(name, tkClass, getter, setter, propertyClass, isClassProp, 0);
}

namespace {
// A variant with no getter, no setter and no class describes nothing, so the Define forms register
// nothing and return nullptr for it.
bool nothingToDefine(TatTypeKind kind, TMachineProc getter, TMachineProc setter, const rtti::ClassInfo* cls) {
    return kind == tkVariant && !AssignedMethod(getter) && !AssignedMethod(setter) && !cls;
}
} // namespace

TatProperty* TatClass::DefineProp(const QString& name, TatTypeKind kind, TMachineProc getter,
                                  TMachineProc setter, const rtti::ClassInfo* propertyClass, bool isClassProp,
                                  std::int32_t indexCount) {
    if (nothingToDefine(kind, getter, setter, propertyClass)) return nullptr;
    return SetProp(name, kind, GenericProc(getter), GenericProc(setter), propertyClass, isClassProp,
                   indexCount);
}
TatProperty* TatClass::DefineNewProp(const QString& name, TatTypeKind kind, TMachineProc getter,
                                     TMachineProc setter, const rtti::ClassInfo* propertyClass,
                                     bool isClassProp, std::int32_t indexCount) {
    if (nothingToDefine(kind, getter, setter, propertyClass)) return nullptr;
    return AddProp(name, kind, GenericProc(getter), GenericProc(setter), propertyClass, isClassProp,
                   indexCount);
}
TatProperty* TatClass::DefineIntegerProp(const QString& name, TMachineProc getter, TMachineProc setter,
                                         bool isClassProp) {
    return DefineProp(name, tkInteger, getter, setter, nullptr, isClassProp, 0);
}
TatProperty* TatClass::DefineStringProp(const QString& name, TMachineProc getter, TMachineProc setter,
                                        bool isClassProp) {
    return DefineProp(name, tkLString, getter, setter, nullptr, isClassProp, 0);
}
TatProperty* TatClass::DefineBooleanProp(const QString& name, TMachineProc getter, TMachineProc setter,
                                         bool isClassProp) {
    return DefineProp(name, tkInteger, getter, setter, nullptr, isClassProp, 0);
}
TatProperty* TatClass::DefineFloatProp(const QString& name, TMachineProc getter, TMachineProc setter,
                                       bool isClassProp) {
    return DefineProp(name, tkFloat, getter, setter, nullptr, isClassProp, 0);
}
TatProperty* TatClass::DefineVariantProp(const QString& name, TMachineProc getter, TMachineProc setter,
                                         bool isClassProp) {
    return DefineProp(name, tkVariant, getter, setter, nullptr, isClassProp, 0);
}
TatProperty* TatClass::DefineObjectProp(const QString& name, TMachineProc getter, TMachineProc setter,
                                        const rtti::ClassInfo* propertyClass, bool isClassProp) {
    return DefineProp(name, tkClass, getter, setter, propertyClass, isClassProp, 0);
}

// The pointer is set even when it is null. Only a non-null property is passed down, and only to
// descendants that have no default and do have a property of that name, which then becomes their
// default, recursively.
void TatClass::SetDefaultProperty(TatProperty* property) {
    FDefaultProperty = property;
    if (!property || !CopiesToDescendants()) return;
    for (TatClass* d : FDescendants) {
        if (d->FDefaultProperty || !receivesCopies(d)) continue;
        if (TatProperty* own = d->PropertyByName(property->Name())) d->SetDefaultProperty(own);
    }
}

// Registers a method, replacing one of the same name or always adding, as RegisterProp does.
// The replacing forms and DefineNewMethod carry parameter hints.
TatMethod* TatClass::RegisterProc(bool replace, const QString& name, void* code, std::int32_t argCount,
                                  TatTypeKind resultKind, TGenericProc proc,
                                  const rtti::ClassInfo* resultClass, bool isClassMethod,
                                  std::int32_t defArgCount, const QString* hints) {
    // As in RegisterProp, a reused method keeps its position and its first library context.
    TatMethod* m = replace ? m_methods.MethodByName(name) : nullptr;
    if (m)
        m->SetName(name); // the letter case of this registration
    else
        m = m_methods.Add(name);
    if (m->FLibContext.isEmpty()) m->FLibContext = libraryUnderRegistration(Scripter());
    m->FCode = code;
    // Going through SetArgCount resizes the definitions lazily, and hints waiting from an earlier
    // registration are applied for the old count first.
    m->SetArgCount(argCount);
    m->FDefArgCount = defArgCount;
    m->FResultDataType = resultKind;
    m->FProc = proc;
    m->FResultClass = resultClass;
    m->FIsClassMethod = isClassMethod;
    // SetProc always passes a pointer, so even a null hint string there applies hints still
    // waiting; a null pointer leaves them waiting.
    if (hints) m->UpdateParameterHints(*hints);
    // Descendants receive the same hints pointer, so each copy parses the same text for its own
    // definitions.
    if (!FDescendants.empty() && CopiesToDescendants()) {
        for (TatClass* d : FDescendants)
            if (!d->MethodByName(name) && receivesCopies(d))
                d->RegisterProc(replace, name, code, argCount, resultKind, proc, resultClass, isClassMethod,
                                defArgCount, hints);
    }
    return m;
}

TatMethod* TatClass::SetProc(const QString& name, void* code, std::int32_t argCount, TatTypeKind resultKind,
                             TGenericProc proc, const rtti::ClassInfo* resultClass, bool isClassMethod,
                             std::int32_t defArgCount, const QString& hints) {
    return RegisterProc(true, name, code, argCount, resultKind, proc, resultClass, isClassMethod, defArgCount,
                        &hints);
}

TatMethod* TatClass::AddProc(const QString& name, void* code, std::int32_t argCount, TatTypeKind resultKind,
                             TGenericProc proc, const rtti::ClassInfo* resultClass, bool isClassMethod,
                             std::int32_t defArgCount) {
    return RegisterProc(false, name, code, argCount, resultKind, proc, resultClass, isClassMethod,
                        defArgCount, nullptr);
}

TatMethod* TatClass::DefineMethod(const QString& name, std::int32_t argCount, TatTypeKind resultKind,
                                  const rtti::ClassInfo* resultClass, TMachineProc proc, bool isClassMethod,
                                  std::int32_t defArgCount, const QString& hints) {
    return SetProc(name, nullptr, argCount, resultKind, GenericProc(proc), resultClass, isClassMethod,
                   defArgCount, hints);
}

TatMethod* TatClass::DefineNewMethod(const QString& name, std::int32_t argCount, TatTypeKind resultKind,
                                     const rtti::ClassInfo* resultClass, TMachineProc proc,
                                     bool isClassMethod, std::int32_t defArgCount, const QString& hints) {
    // A null hint string is passed as no hints at all, unlike DefineMethod, which goes through
    // SetProc.
    return RegisterProc(false, name, nullptr, argCount, resultKind, GenericProc(proc), resultClass,
                        isClassMethod, defArgCount, hints.isNull() ? nullptr : &hints);
}

TatMethod* TatClass::AddMethod(const QString& name, std::int32_t argCount, TatTypeKind resultKind,
                               const rtti::ClassInfo* resultClass, TGenericProc proc, bool isClassMethod,
                               std::int32_t defArgCount) {
    return AddProc(name, nullptr, argCount, resultKind, proc, resultClass, isClassMethod, defArgCount);
}

// A constant is a variant property with no setter, whose getter is bound to the property itself
// and returns its stored value; SetPropExtra gives the descendants' copies the same getter and
// value.
TatProperty* TatClass::AddConstant(const QString& name, const Variant& value) {
    TatProperty* p = SetProp(name, tkVariant, {}, {}, nullptr, false, 0);
    p->SetPropExtra(p->Bound<&TatProperty::GetScriptValuePropProc>(), {}, value);
    return p;
}

TatProperty* TatClass::AddObject(const QString& name, void* object, const rtti::ClassInfo* cls) {
    return AddHostObjectProp(name, object, cls);
}

// A null object fails before anything is registered; otherwise its address is kept as the value
// for GetHostObjectPropProc to return.
TatProperty* TatClass::AddHostObjectProp(const QString& name, void* object, const rtti::ClassInfo* cls) {
    if (!object) DefinitionError(QStringLiteral("Object '%1' is unassigned").arg(name));
    TatProperty* p = SetProp(name, tkClass, {}, {}, cls, false, 0);
    p->SetPropExtra(p->Bound<&TatProperty::GetHostObjectPropProc>(), {}, Variant::fromObject(object));
    // The object enters the live-object table with its class, so lookups by address, as in
    // GetFormComponentProc, can find its class; an address already there keeps its entry.
    if (m_owner) m_owner->RetainLiveObject(object, cls);
    return p;
}

// Anything but enumeration type information with enum details fails with an internal error.
void TatClass::AddEnumeration(const rtti::TypeInfo* type) {
    if (!type || type->kind != rtti::TypeKind::Enumeration || !type->enumInfo)
        InternalError(QStringLiteral("Invalid type information on call to AddEnumeration"));
    const rtti::EnumInfo& e = *type->enumInfo;
    // Boolean enumerations add nothing.
    if (e.isBoolean) return;
    // Every value from min to max becomes an integer constant: min 0 and max 2 add three constants
    // valued 0, 1 and 2.
    for (std::int64_t v = e.minValue; v <= e.maxValue; ++v) {
        const QString name = e.nameOf(v);
        // Values named False or True, compared by rtti::sameName, are skipped.
        if (rtti::sameName(name, u"False") || rtti::sameName(name, u"True")) continue;
        AddConstant(name, Variant(std::int32_t(v)));
    }
}

namespace {
// Registers a variant property whose getter and setter are the given pair, both bound to the
// property, with the variable's address as its value. VariableAddress later casts that address
// back, so each overload must pair the procedures made for its own T.
template <void (TatProperty::*Get)(TatVirtualMachine&), void (TatProperty::*Set)(TatVirtualMachine&), class T>
TatProperty* addVariable(TatClass& cls, const QString& name, T* variable) {
    try {
        if (!variable) DefinitionError(QStringLiteral("Variable is unassigned or not a variant"));
        TatProperty* p = cls.SetProp(name, tkVariant, {}, {}, nullptr, false, 0);
        p->SetPropExtra(p->Bound<Get>(), p->Bound<Set>(), Variant::fromObject(variable));
        return p;
    } catch (...) {
        DefinitionError(QStringLiteral("Variable is unassigned or not a variant"));
    }
}
} // namespace

TatProperty* TatClass::AddVariable(const QString& name, Variant* variable) {
    return addVariable<&TatProperty::GetVarVariablePropProc, &TatProperty::SetVarVariablePropProc>(
        *this, name, variable);
}
TatProperty* TatClass::AddVariable(const QString& name, long double* variable) {
    return addVariable<&TatProperty::GetExtVariablePropProc, &TatProperty::SetExtVariablePropProc>(
        *this, name, variable);
}
TatProperty* TatClass::AddVariable(const QString& name, double* variable) {
    return addVariable<&TatProperty::GetDblVariablePropProc, &TatProperty::SetDblVariablePropProc>(
        *this, name, variable);
}
TatProperty* TatClass::AddVariable(const QString& name, float* variable) {
    return addVariable<&TatProperty::GetSglVariablePropProc, &TatProperty::SetSglVariablePropProc>(
        *this, name, variable);
}
TatProperty* TatClass::AddVariable(const QString& name, QString* variable) {
    return addVariable<&TatProperty::GetStrVariablePropProc, &TatProperty::SetStrVariablePropProc>(
        *this, name, variable);
}
TatProperty* TatClass::AddVariable(const QString& name, ShortStringVariable* variable) {
    return addVariable<&TatProperty::GetShortStrVariablePropProc, &TatProperty::SetShortStrVariablePropProc>(
        *this, name, variable);
}
TatProperty* TatClass::AddVariable(const QString& name, std::u16string* variable) {
    return addVariable<&TatProperty::GetWStrVariablePropProc, &TatProperty::SetWStrVariablePropProc>(
        *this, name, variable);
}
TatProperty* TatClass::AddVariable(const QString& name, std::int32_t* variable) {
    return addVariable<&TatProperty::GetIntVariablePropProc, &TatProperty::SetIntVariablePropProc>(
        *this, name, variable);
}
TatProperty* TatClass::AddVariable(const QString& name, bool* variable) {
    return addVariable<&TatProperty::GetBoolVariablePropProc, &TatProperty::SetBoolVariablePropProc>(
        *this, name, variable);
}

void TatClass::Inherits(const QString& ancestorName) {
    // With the default loaders the host parent is registered first, so that ClassByName below
    // finds it when ancestorName names it.
    if (FClassRef && FClassRef->parent() && m_owner) m_owner->AddClassByRTTI(FClassRef->parent());
    TatClass* ancestor = m_owner ? m_owner->ClassByName(ancestorName) : nullptr;
    // A class that would become its own ancestor would make every walk up or
    // down the tree endless.
    for (TatClass* c = ancestor; c; c = c->FAncestor)
        if (c == this)
            DefinitionError(QStringLiteral("Class '%1' cannot inherit from '%2', which descends from it")
                                .arg(Name(), ancestor->Name()));
    // A class inheriting anew (a redefinition for another host class) leaves
    // its former ancestor's list: that ancestor would otherwise keep it after
    // it is freed and pass members on to freed memory.
    if (FAncestor && FAncestor != ancestor) {
        auto& former = FAncestor->FDescendants;
        former.erase(std::remove(former.begin(), former.end(), this), former.end());
    }
    // A name that finds no class leaves this class without an ancestor, and nothing is copied.
    FAncestor = ancestor;
    if (!FAncestor) return;
    auto& list = FAncestor->FDescendants;
    // Inheriting again from the same ancestor stops here, so members are not copied twice.
    if (std::find(list.begin(), list.end(), this) != list.end()) return;
    list.push_back(this);
    // Internal-object classes that are not libraries join the list but take no copies.
    if (IsInternalObject() && !IsScripterLibrary()) return;
    const QString lib = libraryUnderRegistration(Scripter());
    // Copies are appended in the ancestor's order, each rebound to itself by Assign and tagged
    // with the current library only if the source had no context.
    for (const auto& m : FAncestor->Methods()) {
        TatMethod* copy = m_methods.Add(m->Name());
        copy->Assign(*m);
        if (copy->FLibContext.isEmpty()) copy->FLibContext = lib;
    }
    for (const auto& p : FAncestor->Properties()) {
        // Properties that carry published property information are not copied.
        if (p->FPropInfo) continue;
        TatProperty* copy = m_properties.Add(p->Name());
        copy->Assign(*p);
        if (copy->FLibContext.isEmpty()) copy->FLibContext = lib;
    }
    // The default property is matched by name among this class's properties, the copies just made
    // included.
    if (FAncestor->FDefaultProperty) SetDefaultProperty(PropertyByName(FAncestor->FDefaultProperty->Name()));
}

// Searched from the last member back, so among members sharing a name the latest registered wins;
// only class-level members match.
TatProperty* TatClass::ClassPropertyByName(QStringView name) const {
    for (int i = m_properties.Count() - 1; i >= 0; --i) {
        TatProperty* p = m_properties.Items(i);
        if (p->FIsClassProp && rtti::sameName(p->Name(), name)) return p;
    }
    return nullptr;
}

TatMethod* TatClass::ClassMethodByName(QStringView name) const {
    for (int i = m_methods.Count() - 1; i >= 0; --i) {
        TatMethod* m = m_methods.Items(i);
        if (m->FIsClassMethod && rtti::sameName(m->Name(), name)) return m;
    }
    return nullptr;
}

// Walks from this class up through its ancestors and returns the first whose name matches; nullptr
// when the name is neither this class nor an ancestor.
TatClass* TatClass::CastFromString(QStringView className) {
    for (TatClass* c = this; c; c = c->FAncestor)
        if (rtti::sameName(c->Name(), className)) return c;
    return nullptr;
}

void TatClass::CheckRemovable(const NamedItem* member, bool isMethod, bool withFollowing) const {
    // Compiled code refers to members by their position: removing one that
    // code uses, or one before it, would redirect that code. Linked code also
    // holds the procedures of the members it uses, and a copy's procedure may
    // be bound to the member freed (SetPropExtra passes the original's on).
    auto refuse = [&] {
        InternalError(QStringLiteral("Cannot remove %1 '%2' of class '%3': compiled code refers to it")
                          .arg(isMethod ? QStringLiteral("method") : QStringLiteral("property"),
                               member->Name(), Name()));
    };
    // The members that would be freed: the one removed or, with withFollowing, it and all after
    // it.
    std::unordered_set<const void*> freed;
    // Every member from the removed one to the end is checked because each later one would shift
    // down a position: with properties A, B, C, removing B is refused if B or C is used, while A
    // may be.
    const auto check = [&](const auto& items, int from) {
        for (int i = std::max(0, from); i < items.Count(); ++i) {
            if (items.Items(i)->UsedByCode()) refuse();
            if (i == from || withFollowing) freed.insert(items.Items(i));
        }
    };
    if (isMethod)
        check(m_methods, m_methods.IndexOfItem(static_cast<const TatMethod*>(member)));
    else
        check(m_properties, m_properties.IndexOfItem(static_cast<const TatProperty*>(member)));
    // Members that stay may still hold procedures bound to a freed one, so all used members are
    // checked for that too.
    if (m_owner && m_owner->CodeCallsInto(freed)) refuse();
}

void TatClass::RemoveProperty(QStringView name) {
    RemoveProperty(PropertyByName(name));
}

void TatClass::RemoveProperty(TatProperty* property) {
    // A null property, or one belonging to another class, is ignored.
    if (!property || property->Collection() != &m_properties) return;
    CheckRemovable(property, false);
    // Other members' procedures bound to this one are cleared before it is freed.
    if (m_owner) m_owner->ForgetMember(property);
    if (FDefaultProperty == property) FDefaultProperty = nullptr;
    m_properties.Delete(property);
}

void TatClass::RemoveMethod(TatMethod* method) {
    if (!method || method->Collection() != &m_methods) return;
    CheckRemovable(method, true);
    if (m_owner) m_owner->ForgetMember(method);
    m_methods.Delete(method);
}

void TatClass::ClearMembers() {
    // Checking from the first member with following makes every member count, so one used member
    // refuses the whole clear.
    if (m_properties.Count()) CheckRemovable(m_properties.Items(0), false, true);
    if (m_methods.Count()) CheckRemovable(m_methods.Items(0), true, true);
    if (m_owner) {
        for (const auto& p : m_properties)
            m_owner->ForgetMember(p.get());
        for (const auto& m : m_methods)
            m_owner->ForgetMember(m.get());
    }
    FDefaultProperty = nullptr;
    m_methods.Clear();
    m_properties.Clear();
}

void TatClass::SetMethods(const TatMethods& source) {
    // Self-assignment is skipped because clearing first would empty the source; otherwise the same
    // checks as ClearMembers guard the replacement.
    if (&source == &m_methods) return;
    if (m_methods.Count()) CheckRemovable(m_methods.Items(0), true, true);
    if (m_owner)
        for (const auto& m : m_methods)
            m_owner->ForgetMember(m.get());
    // The new methods are copies made with Assign, so procedures bound to source methods are
    // rebound to the copies.
    m_methods.Clear();
    for (const auto& m : source)
        m_methods.Add()->Assign(*m);
}

void TatClass::SetProperties(const TatProperties& source) {
    if (&source == &m_properties) return;
    if (m_properties.Count()) CheckRemovable(m_properties.Items(0), false, true);
    if (m_owner)
        for (const auto& p : m_properties)
            m_owner->ForgetMember(p.get());
    // Cleared because the pointer would be left naming a freed property.
    FDefaultProperty = nullptr;
    m_properties.Clear();
    for (const auto& p : source)
        m_properties.Add()->Assign(*p);
}

// Builds the record of what loaded a class: this class's position and name, the member's name, and
// the position and name of the class owning the member; a position is -1 where there is no
// collection.
std::unique_ptr<TatClassRef> TatClass::implicitRef(const NamedItem& member,
                                                   const TatClass* memberClass) const {
    auto ref = std::make_unique<TatClassRef>();
    ref->ClassIndex = m_owner ? m_owner->IndexOfItem(this) : -1;
    ref->ClassName = Name();
    ref->MemberName = member.Name();
    if (memberClass) {
        ref->OwnerClassName = memberClass->Name();
        ref->OwnerClassIndex =
            memberClass->Collection() ? memberClass->Collection()->IndexOfItem(memberClass) : -1;
    }
    return ref;
}

// Each call replaces the earlier record, so only the last member that loaded the class is kept;
// MemberIndex is the method's position in its class.
void TatClass::SetImplicitElement(const TatMethod* member) {
    const TatClass* memberClass = member->atClass();
    auto ref = implicitRef(*member, memberClass);
    ref->IsMethod = true;
    ref->MemberIndex = memberClass ? memberClass->Methods().IndexOfItem(member) : -1;
    FImplicitClassRef = std::move(ref);
}

// As for methods, with the property's position, and IsMethod is not set.
void TatClass::SetImplicitElement(const TatProperty* member) {
    const TatClass* memberClass = member->atClass();
    auto ref = implicitRef(*member, memberClass);
    ref->MemberIndex = memberClass ? memberClass->Properties().IndexOfItem(member) : -1;
    FImplicitClassRef = std::move(ref);
}

// ------------------------------------------------------------ registry

TatClasses::TatClasses(TatScripterLink* scripter) : NamedItems(SearchFromFirst), FScripter(scripter) {}

TatClasses::~TatClasses() {
    // The flag turns ForgetClass and ForgetMember into no-ops while the classes are freed, so no
    // destructor scans a half-destroyed registry.
    m_destroying = true;
    // Object lists that outlive the registry are detached, so they no longer reach it.
    for (TatObjects* objects : m_objectLists)
        objects->FClasses = nullptr;
    // Only the addresses this registry entered are then removed from the process-wide live-object
    // table.
    Clear();
    for (void* object : m_liveObjects)
        LiveObjects::remove(object);
}

TatClass* TatClasses::AddClass(const QString& name) {
    return Append(std::make_unique<TatClass>(this, name));
}

// The name is looked up first, so a registered name never gets a second class.
TatClass* TatClasses::FindOrAddClass(const QString& name) {
    if (TatClass* c = ClassByName(name)) return c;
    return AddClass(name);
}

void TatClasses::RemoveClass(TatClass* cls) {
    // A class not in the registry is ignored.
    const int index = IndexOfItem(cls);
    if (index < 0) return;
    // Compiled code refers to classes by position: this one and every later
    // one must be unused, members included.
    auto used = [](const TatClass* c) {
        if (c->UsedByCode()) return true;
        for (const auto& p : c->Properties())
            if (p->UsedByCode()) return true;
        for (const auto& m : c->Methods())
            if (m->UsedByCode()) return true;
        return false;
    };
    std::unordered_set<const void*> freed;
    for (const auto& p : cls->Properties())
        freed.insert(p.get());
    for (const auto& m : cls->Methods())
        freed.insert(m.get());
    // Used members elsewhere whose procedures are bound to this class's members also refuse the
    // removal.
    bool refused = CodeCallsInto(freed);
    // This class and every later one, members included, must be unused.
    for (int i = index; i < Count() && !refused; ++i)
        refused = used(Items(i));
    if (refused)
        InternalError(
            QStringLiteral("Cannot remove class '%1': compiled code refers to it").arg(cls->Name()));
    Delete(cls);
}

bool TatClasses::CodeCallsInto(const std::unordered_set<const void*>& members) const {
    // An empty set binds nothing.
    if (members.empty()) return false;
    // Only used members refuse; an unused member bound to a freed one has its procedure cleared by
    // ForgetMember during the removal.
    const auto bound = [&](const TGenericProc& proc) { return proc.data && members.count(proc.data) != 0; };
    for (const auto& c : *this) {
        for (const auto& p : c->Properties())
            if (p->UsedByCode() && (bound(p->FGetter) || bound(p->FSetter))) return true;
        for (const auto& m : c->Methods())
            if (m->UsedByCode() && bound(m->FProc)) return true;
    }
    return false;
}

// Clears what the registry's members and object lists hold of a class about to be freed:
// procedures bound to its members, cached result classes and default instances of it.
void TatClasses::ForgetClass(TatClass* cls) {
    // Does nothing during registry teardown.
    if (m_destroying) return;
    for (const auto& p : cls->Properties())
        ForgetMember(p.get());
    for (const auto& m : cls->Methods())
        ForgetMember(m.get());
    // Cached classes pointing at it are reset to nullptr, so the next UpdateObjectInfo resolves
    // again.
    for (const auto& c : *this) {
        for (const auto& p : c->Properties())
            if (p->FVirtualClass == cls) p->FVirtualClass = nullptr;
        for (const auto& m : c->Methods())
            if (m->FResultVirtualClass == cls) m->FResultVirtualClass = nullptr;
    }
    for (TatObjects* objects : m_objectLists)
        objects->ForgetClass(cls);
}

// Clears procedures bound to a member about to be freed; the member's own procedures are left,
// since they go with it.
void TatClasses::ForgetMember(const NamedItem* member) {
    if (m_destroying) return;
    // Procedures bound to the member (copies made by inheritance keep the
    // original's getter when it was passed down by SetPropExtra).
    for (const auto& c : *this) {
        for (const auto& p : c->Properties()) {
            if (p.get() == member) continue;
            if (p->FGetter.data == member) p->FGetter = {};
            if (p->FSetter.data == member) p->FSetter = {};
        }
        for (const auto& m : c->Methods())
            if (m.get() != member && m->FProc.data == member) m->FProc = {};
    }
}

// A null name takes the library under registration from the scripter, which must then be linked.
void TatClasses::storeLibraryContext(TatClass& cls, const QString* name) const {
    cls.FLibContext = name ? *name : FScripter->LibraryNameUnderRegistration();
}

// The address is only compared against the set of live classes and never dereferenced, so any
// integer gives either a live class or nullptr.
TatClass* TatClasses::ClassFromAddress(std::uint64_t address) const {
    auto* candidate = reinterpret_cast<const TatClass*>(static_cast<std::uintptr_t>(address));
    return m_classAddresses.count(candidate) ? const_cast<TatClass*>(candidate) : nullptr;
}

// Counts the classes flagged implicit with a linear scan on each call.
int TatClasses::GetImplicitCount() const {
    int n = 0;
    for (const auto& c : *this)
        if (c->IsImplicit()) ++n;
    return n;
}

// Each null entry restores the default loader, so a partial set replaces only the entries given;
// the loaders are process-wide and shared by every registry.
void TatClasses::SetClassLoaders(const ClassLoaders& loaders) {
    classLoaders().addClassByRTTI = loaders.addClassByRTTI ? loaders.addClassByRTTI : &defaultCheckLoaded;
    classLoaders().checkLoaded = loaders.checkLoaded ? loaders.checkLoaded : &defaultCheckLoaded;
}

TatClass* TatClasses::AddClassByRTTI(const rtti::ClassInfo* cls, const QString& name) {
    return classLoaders().addClassByRTTI(*this, cls, name);
}

TatClass* TatClasses::CheckLoaded(const rtti::ClassInfo* cls, const QString& name) {
    return classLoaders().checkLoaded(*this, cls, name);
}

bool TatClasses::TestCheckLoaded(const rtti::ClassInfo* cls, TatClass*& currentClass, const QString& name) {
    // An empty name is taken from the class info.
    const QString n = name.isEmpty() && cls ? cls->name() : name;
    TatClass* existing = ClassByName(n);
    // A class missing, or present but not bound to host class information, is loaded and true
    // returned.
    if (!existing || !existing->FClassRef) {
        currentClass = CheckLoaded(cls, n);
        return true;
    }
    // A bound class of that name is returned with false, and nothing is loaded.
    currentClass = existing;
    return false;
}

void TatClasses::RetainLiveObject(void* object, const rtti::ClassInfo* cls, LiveObjectOwner owner) {
    // Null and already-known addresses are ignored, so an address first entered elsewhere keeps
    // its entry and owner.
    if (!object || LiveObjects::contains(reinterpret_cast<std::uintptr_t>(object))) return;
    LiveObjectEntry entry;
    entry.address = object;
    entry.classInfo = cls;
    entry.owner = owner;
    LiveObjects::add(entry);
    // Recorded so the destructor removes exactly these entries.
    m_liveObjects.push_back(object);
}

// ------------------------------------------------------------ default instances

void TatObject::SeTatClass(TatClass* cls) {
    // The class is looked up by name in this list's registry, so the instance points to that
    // registry's class of the name; an unknown name, a null class or a detached list raise a
    // definition error.
    TatClasses* classes = m_owner ? m_owner->FClasses : nullptr;
    TatClass* found = (classes && cls) ? classes->ClassByName(cls->Name()) : nullptr;
    if (!found)
        DefinitionError(
            QStringLiteral("Undefined default instance class '%1'").arg(cls ? cls->Name() : QString()));
    FatClass = found;
}

// Copies the name, instance and class pointer only.
void TatObject::Assign(const TatObject& source) {
    SetName(source.Name());
    FInstance = source.FInstance;
    FatClass = source.FatClass;
}

TatObjects::TatObjects(TatClasses* classes) : NamedItems(SearchFromFirst), FClasses(classes) {
    // The registry keeps a list of these so it can detach them or remove instances of freed
    // classes.
    if (FClasses) FClasses->m_objectLists.push_back(this);
}

TatObjects::~TatObjects() {
    if (FClasses) {
        auto& lists = FClasses->m_objectLists;
        lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
    }
}

TatObject* TatObjects::Add(void* instance, const rtti::ClassInfo* cls, const QString& name,
                           const QString& className) {
    // A null instance or class info raises a definition error.
    if (!instance || !cls) DefinitionError(QStringLiteral("Invalid reVozoza default instance"));
    QString n = name;
    // With no name given, a library instance is named by the engine's libraryName hook and
    // anything else by its host class name.
    if (n.isEmpty()) {
        const EngineHostClasses& engine = GetEngineHostClasses();
        if (engine.libraryName && descendsFrom(cls, engine.scripterLibrary))
            n = engine.libraryName(instance);
        else if (cls)
            n = cls->name();
    }
    // An existing entry of that name is returned unchanged, even if its instance differs.
    if (TatObject* existing = Find(n)) return existing;
    // The class is found or loaded through the class loaders; a detached list stores a null class.
    TatClass* atClass = FClasses ? FClasses->CheckLoaded(cls, className) : nullptr;
    auto object = std::make_unique<TatObject>(this);
    object->SetName(n);
    object->FInstance = instance;
    object->FatClass = atClass;
    TatObject* added = Append(std::move(object));
    // The instance enters the live-object table as a default instance unless its address is
    // already there.
    if (FClasses) FClasses->RetainLiveObject(instance, cls, LiveObjectOwner::DefaultInstance);
    return added;
}

int TatObjects::FindInstanceByMethodName(QStringView name, TatMethod*& method) const {
    // Searched from the last instance back, so the latest added wins; instances without a class
    // are skipped, and a miss returns -1 with a null method.
    for (int i = Count() - 1; i >= 0; --i) {
        TatObject* o = Items(i);
        if (o->FatClass && (method = o->FatClass->MethodByName(name))) return i;
    }
    method = nullptr;
    return -1;
}

int TatObjects::FindInstanceByPropertyName(QStringView name, TatProperty*& property) const {
    // The same backward search, matching by property name.
    for (int i = Count() - 1; i >= 0; --i) {
        TatObject* o = Items(i);
        if (o->FatClass && (property = o->FatClass->PropertyByName(name))) return i;
    }
    property = nullptr;
    return -1;
}

TatObject* TatObjects::FindInstanceByClassName(QStringView className) const {
    // The same backward search, comparing each instance's class name.
    for (int i = Count() - 1; i >= 0; --i) {
        TatObject* o = Items(i);
        if (o->FatClass && rtti::sameName(o->FatClass->Name(), className)) return o;
    }
    return nullptr;
}

void TatObjects::ForgetClass(const TatClass* cls) {
    // Walks backward, so deleting an item does not shift the ones still to be checked.
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->FatClass == cls) Delete(Items(i));
}

} // namespace vorn

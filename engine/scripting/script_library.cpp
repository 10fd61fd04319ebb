/*
 * Turns compiled scripts into classes the scripting engine can call. A script registered as a
 * library gets a host class whose methods run its public routines and whose properties read or
 * write its public globals. A script with class behavior also gets a "Create" method. Create
 * builds a TScriptBaseObject that loads a copy of the class script's code into a new script of the
 * same scripter, runs it and keeps it as RunScript, so member calls through that instance act on
 * its own copy. A thread-local counter bounds nested runs across machines, and a static list of
 * live instances serves late-bound class-name lookups and lets a scripter detach instances from
 * its scripts.
 */
#include "engine/scripting/script_library.h"

#include "engine/model/classes.h"
#include "engine/model/engine_errors.h"
#include "engine/model/script_values.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/script_unit.h"
#include "engine/scripting/scripter.h"
#include "platform/rtti/live_objects.h"

#include <algorithm>
#include <memory>

namespace vorn {

// Registers both classes with the RTTI system under their own names and base classes, which
// ClassInfo() below returns.
VORN_RTTI_CLASS(TraDizediBasedLibrary,
                (rtti::ClassBuilder<TraDizediBasedLibrary, TraDizedierLibrary>("TraDizediBasedLibrary")))
VORN_RTTI_CLASS(TScriptBaseObject, (rtti::ClassBuilder<TScriptBaseObject, TObject>("TScriptBaseObject")))

const rtti::ClassInfo& TraDizediBasedLibrary::ClassInfo() {
    return rttiClassInfo(static_cast<const TraDizediBasedLibrary*>(nullptr));
}

const rtti::ClassInfo& TScriptBaseObject::ClassInfo() {
    return rttiClassInfo(static_cast<const TScriptBaseObject*>(nullptr));
}

namespace {

// Name of a script's generated main body; Init compares it case-insensitively and never turns it
// into a method.
const QString kMainRoutine = QStringLiteral("___MAIN___");

// Every live instance and the scripter its run script belongs to, so that a
// scripter going first leaves no instance pointing at its scripts.
std::vector<TScriptBaseObject*>& liveInstances() {
    // Built on first use; an instance adds itself before its main body runs and leaves the list on
    // a failed construction or on destruction.
    static std::vector<TScriptBaseObject*> list;
    return list;
}

// Late-bound calls ask for the class names of objects only while instances
// live (TatCustomScripter::lateBoundClassName names them).
void addLiveInstance(TScriptBaseObject* instance) {
    liveInstances().push_back(instance);
    // Keeps the machine scripter's count of named late-bound objects equal to the list size after
    // each change.
    VirtualMachineScripter::setNamedLateBoundObjects(int(liveInstances().size()));
}
void removeLiveInstance(TScriptBaseObject* instance) {
    // std::erase drops every entry equal to the pointer; an absent pointer leaves the list
    // unchanged.
    std::erase(liveInstances(), instance);
    VirtualMachineScripter::setNamedLateBoundObjects(int(liveInstances().size()));
}

// Each machine bounds only its own nesting. Runs that libraries and
// instances start in other scripts' machines (an instance whose start makes
// another, instances calling each other) are counted across machines, so
// such a chain ends in a run-time error before it overflows the native stack.
constexpr int kMaxNestedScriptRuns = 400;
// Per thread, because each thread's nested runs share that thread's native stack.
thread_local int nestedScriptRuns = 0;

// Scoped guard around one nested run: with 399 runs open the next guard makes 400, and the one
// after that throws.
class NestedScriptRun {
public:
    NestedScriptRun() {
        // Checked before incrementing, so a throwing constructor leaves the count as it was (its
        // destructor never runs).
        if (nestedScriptRuns >= kMaxNestedScriptRuns)
            throw EStackOverflow(QStringLiteral("Too many nested calls or blocks"));
        ++nestedScriptRuns;
    }
    ~NestedScriptRun() { --nestedScriptRuns; }
    // Not copyable, so one guard can never decrement the count twice.
    NestedScriptRun(const NestedScriptRun&) = delete;
    NestedScriptRun& operator=(const NestedScriptRun&) = delete;
};

// Null for a null script or for a scripter that is not a TatCustomScripter.
TatCustomScripter* scripterOf(TraDizedi* script) {
    return script ? dynamic_cast<TatCustomScripter*>(script->Scripter()) : nullptr;
}

TraDizedi* machineScript(TatVirtualMachine& machine) {
    return dynamic_cast<TraDizedi*>(machine.Script());
}

// The getter of the read-only "Self" of a script unit: its instance.
void selfGetter(void* script, TatVirtualMachine& machine) {
    // The script here is the one defineSelf bound into the proc; its OriginalObject is the
    // instance set by the TScriptBaseObject constructor.
    machine.ReturnOutputArg(ObjectToVar(static_cast<TraDizedi*>(script)->OriginalObject));
}

void defineSelf(TraDizedi& script) {
    // Read-only: the setter is an empty proc.
    script.DefineProp(QStringLiteral("Self"), tkVariant, TMachineProc{&selfGetter, &script}, TMachineProc{});
}

// Removes the "Self" of a script unit. Compiled code refers to members by
// position: while code uses Self or a member after it, Self keeps its place
// with nothing left to read, and code still reading it fails at run time.
void releaseSelf(TraDizedi& script) {
    TatObject* internal = script.IntInstance();
    TatClass* cls = internal ? internal->atClass() : nullptr;
    TatProperty* self = cls ? cls->PropertyByName(QStringLiteral("Self")) : nullptr;
    if (!self) return;
    const TatProperties& properties = cls->Properties();
    bool used = false;
    // Scans from Self to the end of the list. For [A, Self, B] with only B used by code, Self
    // keeps its slot with an empty getter. With only A used, Self is removed, since no used member
    // sits after it.
    for (int i = properties.IndexOfItem(self); i < properties.Count() && !used; ++i)
        used = properties.Items(i)->UsedByCode();
    if (used)
        self->FGetter = TGenericProc{};
    else
        cls->RemoveProperty(self);
}

// Bound by RegisterScriptClass as a class's Create; the scripter's configured instance class
// builds the object from the calling machine, and the object goes back as the call's result.
void createInstance(void* scripter, TatVirtualMachine& machine) {
    std::unique_ptr<TScriptBaseObject> object(
        static_cast<TatCustomScripter*>(scripter)->ScriptBaseObjectClass().create(machine));
    machine.ReturnOutputArg(ObjectToVar(object.release()));
}

} // namespace

// ------------------------------------------------------------ script-based libraries

TraDizediBasedLibrary::TraDizediBasedLibrary(TatCustomScripter* scripter, TraDizedi* script,
                                             const QString& name, const rtti::ClassInfo* regClass,
                                             const QString& regClassName)
    : ScripterLibrary(scripter), InternalScript(script), Name(name), RegClass(regClass),
      RegClassName(regClassName) {}

void TraDizediBasedLibrary::Init() {
    // Precondition: the library must have a script, since every member below comes from it.
    if (!InternalScript) InternalError(QStringLiteral("Script-based library without a script"));
    // Without a registered class or name, the library falls back to its own class and that class's
    // name.
    if (!RegClass) RegClass = &ClassInfo();
    if (RegClassName.isEmpty()) RegClassName = RegClass->name();
    NewClass = Scripter()->DefineClass(RegClass, RegClassName);
    // The TScriptBaseObject constructor follows FBaseScript from the current class to find the
    // code each instance copies.
    NewClass->FBaseScript = InternalScript;
    const TraDizediInfo& info = *InternalScript->ScriptInfo();
    // One handler for all methods; ExecSubRoutineProc tells routines apart by the machine's
    // current method name.
    const TMachineProc exec =
        TMachineProc::bind<TraDizediBasedLibrary, &TraDizediBasedLibrary::ExecSubRoutineProc>(this);
    for (int r = 0; r < info.Routines().Count(); ++r) {
        TatRoutineInfo* routine = info.Routines().Items(r);
        const QString& name = routine->Name();
        // Private routines and the main body stay hidden from callers of the class.
        if (routine->Visibility == rvPrivate || name.compare(kMainRoutine, Qt::CaseInsensitive) == 0)
            continue;
        // Generated routines ("#") and external declarations ("@") are no script routines.
        if (name.startsWith(u'#') || name.startsWith(u'@')) continue;
        TatMethod* method =
            routine->ResultClass
                ? NewClass->DefineNewMethod(name, routine->ArgCount, tkClass, routine->ResultClassRef(), exec)
                : NewClass->DefineNewMethod(name, routine->ArgCount, tkVariant, nullptr, exec);
        // The declared class itself: script-based classes share one host class.
        method->FResultVirtualClass = routine->ResultClass;
        MethodList.push_back(method);
        // Positions of var parameters: a routine (a, var b, c) gives [1], so ExecSubRoutineProc
        // writes b back to the caller after the run.
        std::vector<std::uint8_t> byRef;
        for (int i = 0; i < routine->ArgCount && i < routine->Variables().Count(); ++i)
            if (routine->Variables().Items(i)->Modifier == moVar) byRef.push_back(std::uint8_t(i));
        if (!byRef.empty()) method->SetVarArgs(byRef);
        // The parameters' names and declared types, as the routine declares them.
        TatDataDefs& defs = method->ArgDefs();
        // Bounded by all three counts, so a routine that declares fewer variables than arguments
        // leaves the rest unnamed.
        for (int i = 0; i < routine->ArgCount && i < defs.Count() && i < routine->Variables().Count(); ++i) {
            const TatVariableInfo* parameter = routine->Variables().Items(i);
            defs.Items(i).FName = parameter->Name();
            defs.Items(i).FDataTypeName = parameter->TypeDecl.text();
        }
    }
    // Shared by all properties; each call finds its global by the machine's current property name.
    const TMachineProc getter =
        TMachineProc::bind<TraDizediBasedLibrary, &TraDizediBasedLibrary::GetScriptVarProc>(this);
    const TMachineProc setter =
        TMachineProc::bind<TraDizediBasedLibrary, &TraDizediBasedLibrary::SetScriptVarProc>(this);
    for (int g = 0; g < info.Globals().Count(); ++g) {
        const TatVariableInfo* global = info.Globals().Items(g);
        // Only public globals that are not internal become properties.
        if (global->Visibility != vvPublic || global->Internal()) continue;
        TatProperty* property = global->DeclaredClass
                                    ? NewClass->DefineNewProp(global->Name(), tkClass, getter, setter,
                                                              global->DeclaredClass->FClassRef)
                                    : NewClass->DefineNewProp(global->Name(), tkVariant, getter, setter);
        property->FVirtualClass = global->DeclaredClass;
        PropList.push_back(property);
    }
}

void TraDizediBasedLibrary::Finalize() {
    const auto used = [](const auto* member) { return member->UsedByCode(); };
    // Computed before the members are removed, because the lists are cleared below. A library
    // whose members compiled code still uses is marked here, and SelfUnregisterAsLibrary keeps
    // such a library alive.
    KeptByCode = std::any_of(MethodList.begin(), MethodList.end(), used) ||
                 std::any_of(PropList.begin(), PropList.end(), used);
    if (NewClass) {
        // Members leave the host class in the reverse of the order Init defined them.
        for (auto it = MethodList.rbegin(); it != MethodList.rend(); ++it)
            RemoveLibraryMethod(*NewClass, *it);
        for (auto it = PropList.rbegin(); it != PropList.rend(); ++it)
            RemoveLibraryProperty(*NewClass, *it);
    }
    MethodList.clear();
    PropList.clear();
}

// Chooses the script a call acts on: the library's script when the library itself is the current
// object, or the run script of a live instance. Otherwise a normal script falls back to its own
// code, and a class or form script throws, having no object to act on.
TraDizedi* TraDizediBasedLibrary::GetRunScript(TatVirtualMachine& machine) const {
    // A retired library reports every call as an error naming the member that was called.
    if (Retired) {
        const QString method = machine.CurrentMethodName();
        RetiredMemberError(method.isEmpty() ? machine.CurrentPropertyName() : method);
    }
    void* current = machine.CurrentObject();
    if (current == this) return InternalScript;
    // Looking the address up among live objects confirms it is a live instance before it is
    // treated as one.
    if (auto* instance = LiveObjects::lookupAs<TScriptBaseObject>(
            std::uint64_t(reinterpret_cast<std::uintptr_t>(current))))
        if (instance->RunScript) return instance->RunScript;
    if (InternalScript->ScriptInfo()->Behavior != sbNormal)
        throw Exception(QStringLiteral("Access Violation: Object reference in null"));
    return InternalScript;
}

void TraDizediBasedLibrary::ExecSubRoutineProc(TatVirtualMachine& machine) {
    TraDizedi* script = GetRunScript(machine);
    const int count = machine.InputArgCount();
    std::vector<Variant> args;
    args.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        args.push_back(machine.GetInputArg(i).followed());
    // A call that is not a method call is named by its property instead; with neither name there
    // is nothing to run.
    QString name = machine.CurrentMethodName();
    if (name.isEmpty()) name = machine.CurrentPropertyName();
    if (name.isEmpty())
        machine.RuntimeError(
            QStringLiteral("Could not execute script-based method. Property/method not specified."));
    // Saved before the routine runs and restored after, so this machine resumes at the calling
    // instruction.
    TSimplifiedCode* const current = machine.CurrentInstruction();
    // Each record points into args, so values written by the routine to var parameters land in
    // args. args must not grow while recs is in use.
    std::vector<TVarRec> recs(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        recs[i].VType = vtVariant;
        recs[i].VVariant = &args[i];
    }
    script->CheckMachine();
    // The lambda scopes the guard, so the nested count drops as soon as the routine returns or
    // throws.
    const Variant result = [&] {
        const NestedScriptRun nested;
        return script->VirtualMachine()->ExecuteSubroutine(name, recs);
    }();
    machine.SetCurrentInstruction(current);
    // A halted machine gets no values written back to its var arguments.
    if (!machine.Halted())
        for (int i = 0; i < count; ++i)
            machine.SetInputArgIfByRef(i, args[std::size_t(i)]);
    machine.ReturnOutputArg(result);
}

void TraDizediBasedLibrary::GetScriptVarProc(TatVirtualMachine& machine) {
    TraDizedi* script = GetRunScript(machine);
    const TatVariableInfo* global = script->ScriptInfo()->Globals().FindByName(machine.CurrentPropertyName());
    // A global the script lacks reads as null.
    machine.ReturnOutputArg(global ? global->Value() : Variant::null());
}

void TraDizediBasedLibrary::SetScriptVarProc(TatVirtualMachine& machine) {
    TraDizedi* script = GetRunScript(machine);
    // Assigning to a global the script lacks does nothing.
    if (TatVariableInfo* global = script->ScriptInfo()->Globals().FindByName(machine.CurrentPropertyName()))
        global->SetValue(machine.GetInputArg(0).followed());
}

// ------------------------------------------------------------ instances of script-based classes

TScriptBaseObject::TScriptBaseObject(TatVirtualMachine& machine) {
    TraDizedi* callerScript = machineScript(machine);
    m_scripter = scripterOf(callerScript);
    if (!m_scripter)
        RaiseRuntimeError(QStringLiteral(
            "Cannot creat script-based object: Scripter property of machine is not specified."));
    TatClass* cls = machine.CurrentClass();
    if (!cls)
        RaiseRuntimeError(QStringLiteral("Cannot create script-based object: CurrentClass not specified."));
    auto* base = static_cast<TraDizedi*>(cls->FBaseScript);
    if (!base)
        RaiseRuntimeError(QStringLiteral("Cannot create script-based object: BaseScript not assigned."));
    // Compiled on demand, so the base script has code to copy.
    if (!base->Compiled()) base->Compile();

    // The copy is a new script in the same scripter's collection, which the destructor or the
    // failure path deletes.
    RunScript = m_scripter->Scripts().Add();
    try {
        RunScript->SetSourceCode(base->SourceCode());
        // The instance's own copy of the code: no compile, no code shared.
        RunScript->InternalLoadCodeFromStream(base->CodeStream(), false);
        RunScript->ScriptInfo()->Behavior = sbClass;
        RunScript->ScriptInfo()->ScriptClassName = base->ScriptInfo()->ScriptClassName;
        // Breakpoints set in the class's script stop in every instance.
        RunScript->SetOriginalScript(base);
        // OriginalObject is what this script's "Self" returns.
        RunScript->OriginalObject = this;
        RunScript->UsesObject(this, &ClassInfo(), base->ScriptInfo()->ScriptClassName,
                              base->ScriptInfo()->ScriptClassName);
        defineSelf(*RunScript);
        // Registered before the main body runs, so calls made during it can resolve this instance
        // through GetRunScript and lateBoundClassName.
        AddScriptObject(this);
        addLiveInstance(this);
        // Counts the main body's run against the nesting limit.
        const NestedScriptRun nested;
        RunScript->VirtualMachine()->Execute();
    } catch (...) {
        LiveObjects::remove(this);
        removeLiveInstance(this);
        TraDizedi* script = RunScript;
        RunScript = nullptr;
        m_scripter->Scripts().Delete(script);
        throw;
    }
}

TScriptBaseObject::~TScriptBaseObject() {
    Destroying = true;
    removeLiveInstance(this);
    LiveObjects::remove(this);
    // RunScript is null once DetachScriptInstances cleared it, and the script is then left to its
    // own scripter.
    if (RunScript && m_scripter) {
        TraDizedi* script = RunScript;
        RunScript = nullptr;
        try {
            m_scripter->Scripts().Delete(script);
        } catch (...) {
            // a destructor reports nothing; the script goes with its scripter
        }
    }
}

// ------------------------------------------------------------ the scripter's part

void TatCustomScripter::RegisterScriptClass(TraDizedi& script) {
    TraDizediInfo& info = *script.ScriptInfo();
    // Only class scripts with a class name become classes.
    if (info.Behavior != sbClass || info.ScriptClassName.isEmpty()) return;
    TatClass* cls = DefineClass(FScriptBaseObjectClass.cls, info.ScriptClassName);
    cls->FBaseScript = &script;
    // Create takes no arguments and returns the base object class; its proc carries this scripter
    // for createInstance.
    cls->DefineMethod(QStringLiteral("Create"), 0, tkClass, FScriptBaseObjectClass.cls,
                      TMachineProc{&createInstance, this}, true);
    // The class's own script gets a Self as well, as each instance's copy does.
    defineSelf(script);
}

TraDizediBasedLibrary* TatCustomScripter::SelfRegisterAsLibrary(TraDizedi& script, const QString& name) {
    script.SetUnitName(name);
    // Compiled first, because Init reads the routines and globals from the script info.
    if (!script.Compiled()) script.Compile();
    // An empty name drops the script's existing library under any name before the new one is made.
    SelfUnregisterAsLibrary(script, QString());
    const TraDizediInfo& info = *script.ScriptInfo();
    const rtti::ClassInfo* cls = &TraDizediBasedLibrary::ClassInfo();
    // The default name joins the prefix and the unit name with nothing between, so "Utils" gives
    // "TraDizediBasedLibraryUtils".
    QString className = QStringLiteral("TraDizediBasedLibrary") + name;
    bool isDefault = true;
    // A class script's members go on its script class, under its class name, and that library is
    // not a default one.
    if (info.Behavior == sbClass) {
        RegisterScriptClass(script);
        cls = FScriptBaseObjectClass.cls;
        className = info.ScriptClassName;
        isDefault = false;
    } else if (info.Behavior == sbForm) {
        script.CheckScriptFormClass();
    }
    auto library = std::make_unique<TraDizediBasedLibrary>(this, &script, name, cls, className);
    TraDizediBasedLibrary* raw = library.get();
    AddLibraryInstance(library.release(), name, isDefault, isDefault, className);
    // Kept here so SelfUnregisterAsLibrary and IsScriptLibrary can find the library later.
    m_scriptLibraries.push_back(raw);
    return raw;
}

void TatCustomScripter::SelfUnregisterAsLibrary(TraDizedi& script, const QString& name) {
    // Handles only the first match and returns at once, since erasing invalidates the loop's
    // iterator.
    for (auto it = m_scriptLibraries.begin(); it != m_scriptLibraries.end(); ++it) {
        TraDizediBasedLibrary* library = *it;
        if (library->InternalScript != &script) continue;
        if (!name.isEmpty() && library->Name != name) continue;
        m_scriptLibraries.erase(it);
        RemoveLibraryInstance(library, library->Name);
        // A library that compiled code still uses is marked retired and kept alive; its members
        // then raise an error instead of running.
        if (library->KeptByCode) {
            library->Retired = true;
            KeepForLinkedCode(std::unique_ptr<TraDizediBasedLibrary>(library));
        } else {
            delete library;
        }
        return;
    }
}

bool TatCustomScripter::IsScriptLibrary(const void* library) const {
    // Compares addresses only; nothing is dereferenced.
    return std::find(m_scriptLibraries.begin(), m_scriptLibraries.end(), library) != m_scriptLibraries.end();
}

TraDizedierLibrary* TatCustomScripter::ScriptAsLibrary(TraDizedi& script, const QString& name) {
    // An existing library of this script is returned whatever its name; otherwise the script is
    // registered under name.
    for (TraDizediBasedLibrary* library : m_scriptLibraries)
        if (library->InternalScript == &script) return library;
    return SelfRegisterAsLibrary(script, name);
}

void TatCustomScripter::UnregisterScript(TraDizedi& script) {
    bool any = true;
    // Restarts the scan after each removal, since SelfUnregisterAsLibrary erases from the list
    // being walked.
    while (any) {
        any = false;
        for (TraDizediBasedLibrary* library : m_scriptLibraries)
            if (library->InternalScript == &script) {
                SelfUnregisterAsLibrary(script, QString());
                any = true;
                break;
            }
    }
    const TraDizediInfo& info = *script.ScriptInfo();
    if (info.Behavior == sbClass && !info.ScriptClassName.isEmpty()) {
        // The class stays registered (compiled code may refer to it); it
        // makes no instances until the script registers it again.
        if (TatClass* cls = ClassByName(info.ScriptClassName))
            if (cls->FBaseScript == &script) cls->FBaseScript = nullptr;
        // After this, reads of Self fail or find no property, so code compiled against the class
        // no longer reaches the unregistered script through it.
        releaseSelf(script);
    }
}

QString TatCustomScripter::lateBoundClassName(const void* object, bool /*forMethod*/) const {
    // An instance of a script-based class is found under its script's class,
    // which holds the script's routines and globals.
    if (liveInstances().empty()) return QString();
    const auto* instance =
        LiveObjects::lookupAs<TScriptBaseObject>(std::uint64_t(reinterpret_cast<std::uintptr_t>(object)));
    // An instance detached from its scripter has no run script and so no class name.
    if (!instance || !instance->RunScript) return QString();
    return instance->RunScript->ScriptInfo()->ScriptClassName;
}

void TatCustomScripter::DetachScriptInstances() noexcept {
    // Clears RunScript only for instances whose script lies in this scripter's collection, so
    // their destructors no longer delete it through this scripter.
    for (TScriptBaseObject* instance : liveInstances())
        if (instance->RunScript && instance->RunScript->Collection() == m_scripts.get())
            instance->RunScript = nullptr;
}

void TatCustomScripter::compileCurrentScript() {
    Compile();
}

} // namespace vorn

#pragma once

// The scripter: the one object through which a host uses the script engine.
// It owns the script units, the class registry, the named default instances,
// the library instances and the scripter-level registrations, forwards
// single-script operations to the current script and its machine, and turns
// compile and run-time errors into the host's events.

#include "engine/model/classes.h"
#include "engine/model/component.h"
#include "engine/model/host_record_wrapper.h"
#include "engine/model/host_types.h"
#include "engine/model/script_values.h"
#include "engine/model/variant.h"
#include "engine/runtime/library_framework.h"
#include "engine/runtime/machine_context.h"
#include "engine/scripting/script_unit.h"
#include "engine/scripting/scripter_events.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <vector>

namespace vorn {

class TatCustomScripter;
class TatVirtualMachine;
class TraDizediBreakPoints;
class TraDizedierWatches;
class TraDizedierEventBroker;
class TraDizediBasedLibrary;
class TScriptBaseObject;

// The class of the instances of script-based classes (TScriptBaseObject or a
// descendant) and how one is built for the machine calling its Create.
struct TScriptBaseObjectClass {
    const rtti::ClassInfo* cls = nullptr;
    TScriptBaseObject* (*create)(TatVirtualMachine& machine) = nullptr;
};
// The instance class T, a descendant of TScriptBaseObject with a described class.
template <class T> TScriptBaseObjectClass ScriptBaseObjectClassOf() {
    return {&T::ClassInfo(), [](TatVirtualMachine& machine) -> TScriptBaseObject* { return new T(machine); }};
}

enum TScriptLanguage : int { slPascal = 0, slBasic = 1 };

// The script unit class of a dialect (the Pascal and Basic front ends). The
// engine's start-up installs each dialect once; a language without one gets
// plain script units, on which every compile ends in "Syntax error".
using ScriptDialectFactory = std::unique_ptr<TraDizedi> (*)(TraDizedis& scripts);
void SetScriptDialect(TScriptLanguage language, ScriptDialectFactory factory);
ScriptDialectFactory ScriptDialect(TScriptLanguage language);

// Where LoadLibrary looks for script files.
struct TScripterLibraryOptions {
    QStringList SearchPath;
    QString SourceFileExt;
    QString CompiledFileExt;
    QString FormFileExt;
    bool UseScriptFiles = false;
};

enum TEventSetMode : std::uint8_t { esReplaceEvent, esAddEventOnTop, esAddEventOnBottom };
enum TEventUnsetMode : std::uint8_t { euReplaceNil, euOriginalEvent, euClearEvent, euPreviousEvent };

// sender, message (in/out), row, column (1-based), ShowException (in/out, true on entry)
using TScriptErrorEvent = ScripterEvent<TatCustomScripter&, QString&, int, int, bool&>;
using TScripterNotifyEvent = ScripterEvent<TatCustomScripter&>;
using TMachineNotifyEvent = ScripterEvent<TatVirtualMachine&>;
// the machine, the routine label (empty for a script's global initialisation)
using TBeforeExecuteEvent = ScripterEvent<TatVirtualMachine&, const QString&>;
// sender, library name, default flag, library (in/out), Handled (in/out, false on entry)
using TLoadLibraryEvent =
    ScripterEvent<TatCustomScripter&, const QString&, bool, TraDizedierLibrary*&, bool&>;
using TUnknownElementEvent = ScripterEvent<TatCustomScripter&, TElementContext&>;

class TatCustomScripter : public TComponent,
                          public ScriptUnitScripter,
                          public TatScripterLink,
                          public HostTypeScripter {
public:
    // The type kinds the type-information bridge registers, and the method
    // kind that event support adds.
    static constexpr std::uint32_t kDefaultTypeInfoFilter = 343806; // 0x53EFE
    static constexpr std::uint32_t kMethodKindBit = 0x100;

    TatCustomScripter();
    ~TatCustomScripter() override;
    TatCustomScripter(const TatCustomScripter&) = delete;
    TatCustomScripter& operator=(const TatCustomScripter&) = delete;

    // ---- scripts
    TraDizedis& Scripts() const { return *m_scripts; }
    TraDizedi* CurrentScript() const { return FCurrentScript; }
    void SetCurrentScript(TraDizedi* script) { FCurrentScript = script; }
    // The script the current one was derived from, else the current one.
    TraDizedi* CurrentDebugScript() const;
    // A new script unit of the language's dialect.
    TraDizedi* AddScript(TScriptLanguage language);
    // Frees a script unit of this scripter (the current script becomes none
    // when it was that one).
    void DeleteScript(TraDizedi* script);
    const std::vector<TraDizedi*>& LoadedScripts() const { return m_loadedScripts; }

    // ---- forwarding to the current script ("Default script is not available" without one)
    QStringList SourceCode() const;
    void SetSourceCode(const QStringList& lines);
    void SetSourceText(const QString& text);
    bool Compiled() const;
    void SetCompiled(bool value);
    bool SilentCompiled() const;
    // Sets the flag only; refused, as SetCompiled, while the script runs.
    void SetSilentCompiled(bool value);
    TSimplifiedCode* FirstInstruction() const;
    TraDizediInfo* ScriptInfo() const;
    bool ExpandedDebugInfo() const;
    void ExpandDebugInfo(bool requiresCompilation);
    void GetRowColFromSource(int position, int& row, int& col) const;
    int DeclareEventHandler(const QString& procName);
    virtual void Clear();
    virtual void Compile();
    void SilentCompile();

    // ---- forwarding to the current script's machine
    TatVirtualMachine& CheckMachine() const;
    virtual Variant Execute(const Variant& input);
    Variant Execute() { return Execute(Variant::null()); }
    // Runs a routine of the current script, or, for "[address]name", of the
    // script unit of this scripter at that address. Returns an unassigned
    // value when there is no machine to run it.
    Variant ExecuteSubroutine(const QString& label, const Variant& input);
    Variant ExecuteSubroutine(const QString& label) { return ExecuteSubroutine(label, Variant::null()); }
    // The same with a list of typed argument values; a var parameter comes
    // back through an element that holds a script value.
    Variant ExecuteSubroutine(const QString& label, std::span<const TVarRec> arguments);
    Variant ExecuteSubroutineAsVariant(const QString& label) { return ExecuteSubroutine(label); }
    Variant ExecuteSubroutineAsVariant(const QString& label, std::span<const TVarRec> arguments) {
        return ExecuteSubroutine(label, arguments);
    }
    void SolveAbsoluteAddressing();
    bool Halted() const;
    QString LastExceptionMessage() const;
    int LastExceptionLine() const;
    int LastExceptionCol() const;
    QString LastExceptionClassName() const;
    int LastExceptionHelpContext() const;
    TSimplifiedCode* NextInstruction() const;
    bool CallExecHookEvent() const;
    void SetCallExecHookEvent(bool value);
    TSimplifiedCode* EntryPoint(const QString& label) const;
    // 1-based row of the current machine's next instruction; -1 when none.
    int DebugExecutionLine() const;
    // The first instruction of the current script on that 1-based row.
    TSimplifiedCode* InstructionByLine(int row) const;
    void* CurrentObject() const;
    TatClass* CurrentClass() const;
    // Argument access of the machine procedure being run (host calls).
    int InputArgCount() const;
    Variant GetInputArg(int index) const;
    QString GetInputArgAsString(int index) const;
    QString GetInputArgAsWideString(int index) const;
    std::int32_t GetInputArgAsInteger(int index) const;
    std::int64_t GetInputArgAsInt64(int index) const;
    std::uint64_t GetInputArgAsUInt64(int index) const;
    bool GetInputArgAsBoolean(int index) const;
    double GetInputArgAsFloat(int index) const;
    double GetInputArgAsDateTime(int index) const;
    // The host class of a registry class given as the argument; null otherwise.
    const rtti::ClassInfo* GetInputArgAsClass(int index) const;
    Variant GetArrayIndex(int dimension) const;
    void ReturnOutputArg(const Variant& value);
    void SetInputArg(int index, const Variant& value);
    void SetInputArgIfByRef(int index, const Variant& value);

    // ---- running state across all scripts
    bool Running() const;
    bool IsAnyRunning() const { return Running(); }
    void SetRunning(bool value);
    bool Paused() const;
    void SetPaused(bool value);
    void Halt();
    void CheckRunningChanged(TatVirtualMachine& machine);

    // ---- registration at scripter level (on the internal class)
    TatClass* InternalClass() const;
    TatProperty* AddConstant(const QString& name, const Variant& value);
    TatProperty* AddObject(const QString& name, void* object, const rtti::ClassInfo* cls);
    template <class T> TatProperty* AddVariable(const QString& name, T* variable) {
        return InternalClass()->AddVariable(name, variable);
    }
    void AddEnumeration(const rtti::TypeInfo* type);
    TatProperty* DefineProp(const QString& name, TatTypeKind kind, TMachineProc getter, TMachineProc setter,
                            const rtti::ClassInfo* propertyClass = nullptr, bool isClassProp = false,
                            std::int32_t indexCount = 0);
    TatMethod* DefineMethod(const QString& name, std::int32_t argCount, TatTypeKind resultKind,
                            const rtti::ClassInfo* resultClass, TMachineProc proc, bool isClassMethod = false,
                            std::int32_t defArgCount = 0, const QString& parameterHints = QString());
    void RemoveProperty(const QString& name);
    bool PropertyExists(const QString& name) const;

    TatClass* ClassByName(const QString& name) const { return m_classes->ClassByName(name); }
    TatClass* AddHostClass(const rtti::ClassInfo* cls) { return DefineClass(cls, QString()); }
    TatClass* DefineClass(const rtti::ClassInfo* cls, const QString& className = QString());
    // Host classes and records from their extended descriptions.
    TatClass* DefineClassByRTTI(const rtti::ClassInfo* cls, const QString& className = QString(),
                                rtti::VisibilitySet filter = rtti::PublicAndPublished, bool recursive = false,
                                TRedefineOption redefine = roNone);
    TatClass* DefineClassByRTTI(const rtti::ClassInfo* cls, TRedefineOption redefine, bool recursive,
                                const QString& className = QString(),
                                rtti::VisibilitySet filter = rtti::PublicAndPublished);
    TatClass* DefineRecord(const rtti::TypeInfo* recordType, const QString& name = QString());
    TatClass* DefineRecordByRTTI(const rtti::TypeInfo* recordType);
    // Adds `object` to the default instances under `name` with class
    // `className` and returns the entry's class.
    TatClass* UsesObject(void* object, const rtti::ClassInfo* cls, const QString& name,
                         const QString& className = QString());
    [[noreturn]] void AddFunction();

    // ---- components
    // The component becomes an object property of the internal class under its name.
    TatProperty* AddComponent(TComponent* component);
    // AddComponent for each component `owner` owns, in order.
    void AddComponents(TComponent* owner);
    // Defines the form's class under `formClassName` (its own class name when
    // empty) with a read-only property per named owned component, in order,
    // that answers the instance's component of that name. Returns the class.
    TatClass* DefineFormClass(TComponent* form, const QString& formClassName = QString());
    // AddComponent and DefineFormClass; a form or data module needs a name.
    TatClass* AddForm(TComponent* form, const QString& formClassName = QString());
    TatClass* AddDataModule(TComponent* dataModule, const QString& className = QString());
    // The host class of script forms: none here (see SetScriptFormClass).
    const rtti::ClassInfo* ScriptFormClass() const override { return FScriptFormClass; }
    // Refuses a class that does not implement the script-form interface.
    void SetScriptFormClass(const rtti::ClassInfo* cls);
    const TScriptBaseObjectClass& ScriptBaseObjectClass() const { return FScriptBaseObjectClass; }
    void SetScriptBaseObjectClass(const TScriptBaseObjectClass& cls) { FScriptBaseObjectClass = cls; }
    // The host has set the scripter up: calls OnGlobalScripterLoaded.
    void Loaded() override;
    // The General library's class ("TatSystemLibrary"), or null.
    TatClass* SystemLibrary() const { return ClassByName(QStringLiteral("TatSystemLibrary")); }
    static QString BuildEventHandlerName(const QString& instanceName, const QString& propName);
    static QString ProductVersion() { return QStringLiteral("7.33"); }

    // ---- libraries
    void CreateLibraries();
    TraDizedierLibrary* FindLibraryByClass(const TraDizedierLibraryClass& libraryClass) const;
    TraDizedierLibrary* AddLibrary(const TraDizedierLibraryClass& libraryClass, bool isDefault);
    void AddLibraryInstance(TraDizedierLibrary* library, const QString& name, bool isDefault, bool addMethod,
                            const QString& libName);
    void RemoveLibraryInstance(TraDizedierLibrary* library, const QString& name);
    // Resolves a library by name: registered library classes, then script
    // units, then script files, then OnLoadLibrary. Null when silent and
    // unresolved. (The result is the library instance.)
    void* LoadLibrary(const QString& libraryName, bool isDefault, bool silent) override {
        return FindLibrary(libraryName, isDefault, silent);
    }
    TraDizedierLibrary* FindLibrary(const QString& libraryName, bool isDefault, bool silent);
    bool IsScriptLibrary(const void* library) const override;
    TraDizedierLibrary* LoadLibrary2(const QString& libraryName, bool isDefault) {
        return FindLibrary(libraryName, isDefault, false);
    }
    const std::vector<TraDizedierLibrary*>& LibInstances() const { return m_libInstances; }
    // Messages of libraries whose initialisation failed when this scripter
    // was created (each was removed again).
    const QStringList& LibraryInitErrors() const { return m_libraryInitErrors; }

    // ---- script files
    QString FindScriptFile(const QString& name) const;
    QString FindFormFile(const QString& name) const override;
    QString FindFileInSearchPath(const QString& compiledName, const QString& sourceName) const;

    // ---- errors, called by script units
    [[noreturn]] void InternalCompileError(const QString& message, int row, int col,
                                           TraDizedi& script) override;
    [[noreturn]] void InternalRuntimeError(const QString& message, TraDizedi& script) override;
    void DoUnknownElement(TElementContext& context) override;
    void BeforeExecute(TatVirtualMachine& machine, const QString& label);

    // ---- hooks (virtual in slot order of the component)
    virtual void DoCompileError(QString& message, int row, int col, bool& showException, TraDizedi& script);
    void BeforeCompile() override {}
    virtual void DoRunningChanged(TatVirtualMachine& machine);
    virtual bool DoDebugHook(TatVirtualMachine& machine);
    virtual void SingleDebugHook(TatVirtualMachine& machine);
    void SourceCodeChanged(TraDizedi& /*script*/) override {}
    // The current script becomes none when it was that one.
    void ScriptRemoved(TraDizedi& script) override;
    void DoBreakpointStop() override;
    void ClearStoredCode() override { FPCode.clear(); }
    // Script units as libraries and script-based classes (script_library.cpp).
    TraDizediBasedLibrary* SelfRegisterAsLibrary(TraDizedi& script, const QString& name);
    // The script's first library here (of that name, when one is given) goes.
    void SelfUnregisterAsLibrary(TraDizedi& script, const QString& name);
    void RegisterScriptClass(TraDizedi& script) override;
    void UnregisterScript(TraDizedi& script) override;
    void compileCurrentScript() override;
    // External routines (lib_dll.cpp).
    void PrepareExternalRoutine(TraDizedi& script, TatRoutineInfo& routine) override;
    void DisposeDLL(TraDizedi& script) override;
    // Keeps what a removed member's procedure was bound to while the
    // scripter lives: code linked before the removal still calls it.
    void KeepForLinkedCode(std::shared_ptr<const void> binding) {
        m_keptForLinkedCode.push_back(std::move(binding));
    }
    std::unique_ptr<TraDizedi> CreateDefaultScript(TraDizedis& scripts) override;

    // ---- owned parts
    TatClasses& Classes() const { return *m_classes; }
    TatObjects* DefaultInstances() override { return m_defaultInstances.get(); }
    const TatObjects& DefaultInstanceList() const { return *m_defaultInstances; }
    TatObject* InternalInstance() const { return FInternalInstance; }
    QByteArray& PCode() { return FPCode; }
    const TScripterLibraryOptions& LibOptions() const { return FLibOptions; }
    TScripterLibraryOptions& LibOptions() { return FLibOptions; }
    void SetLibOptions(const TScripterLibraryOptions& options) { FLibOptions = options; }
    // The event broker (event_broker.cpp) and the event-property access of scripts.
    TraDizedierEventBroker* EventBroker() const { return m_eventBroker.get(); }
    bool TranslateMethodGetter(TatVirtualMachine& machine, void* instance, const rtti::PropertyInfo* property,
                               Variant& value) override;
    bool TranslateMethodSetter(TatVirtualMachine& machine, void* instance, const rtti::PropertyInfo* property,
                               const Variant& value) override;
    void RemoveAttachedEvents(TraDizedi& script, bool removeAll) override;

    // ---- debugger (debug_scripter.cpp): the scripter's watches, and the
    // debug commands forwarded to the current script's machine
    TraDizedierWatches& Watches() const { return *m_watches; }
    // Every script's machine pauses, steps and stops at breakpoints.
    std::unique_ptr<TatVirtualMachine> CreateMachine(TraDizedi& script) override;
    TraDizediBreakPoints& BreakPoints() const;
    void DebugTraceInto();
    void DebugStepOver();
    void DebugTraceIntoLine();
    void DebugStepOverLine();
    void DebugRunUntilReturn();
    void DebugRunToPoint(TSimplifiedCode* instruction);
    void DebugRunToLine(int line);
    bool DebugToggleBreakPoint(TSimplifiedCode* instruction);
    TSimplifiedCode* DebugToggleBreakLine(int line);
    // Runs the text as a debug script on the current script's machine; false
    // when the current script has no machine.
    bool InProcessExecute(const QString& scriptText);
    bool setScripterPaused(bool paused) override {
        SetPaused(paused);
        return true;
    }
    bool setScripterRunning(bool running) override {
        SetRunning(running);
        return true;
    }

    // ---- settings
    bool OptionExplicit() const override { return FOptionExplicit; }
    void SetOptionExplicit(bool value) { FOptionExplicit = value; }
    bool ShortBooleanEval() const override { return FShortBooleanEval; }
    void SetShortBooleanEval(bool value) { FShortBooleanEval = value; }
    bool SaveCompiledCode() const { return FSaveCompiledCode; }
    void SetSaveCompiledCode(bool value) { FSaveCompiledCode = value; }
    bool DeferObjectResolution() const override { return FDeferObjectResolution; }
    void SetDeferObjectResolution(bool value) { FDeferObjectResolution = value; }
    bool EventSupport() const { return FEventSupport; }
    void SetEventSupport(bool value);
    TEventSetMode EventSetMode() const { return FEventSetMode; }
    void SetEventSetMode(TEventSetMode mode) { FEventSetMode = mode; }
    TEventUnsetMode EventUnsetMode() const { return FEventUnsetMode; }
    void SetEventUnsetMode(TEventUnsetMode mode) { FEventUnsetMode = mode; }
    std::uint32_t TypeInfoFilter() const override { return FTypeInfoFilter; }
    void SetTypeInfoFilter(std::uint32_t filter) { FTypeInfoFilter = filter; }
    bool AllowDLLCalls() const { return FAllowDLLCalls; }
    void SetAllowDLLCalls(bool value) { FAllowDLLCalls = value; }
    bool LoadFormEvents() const { return FLoadFormEvents; }
    void SetLoadFormEvents(bool value) { FLoadFormEvents = value; }
    bool PreventStackInitialization() const { return FPreventStackInitialization; }
    void SetPreventStackInitialization(bool value) { FPreventStackInitialization = value; }
    bool AutoLoadClassUsingRTTI() const override { return FAutoLoadClassUsingRTTI; }
    void SetAutoLoadClassUsingRTTI(bool value) { FAutoLoadClassUsingRTTI = value; }
    QString LibraryNameUnderRegistration() const override { return FLibraryNameUnderRegistration; }
    const QString* libraryNameUnderRegistrationText() const override {
        return &FLibraryNameUnderRegistration;
    }
    const void* ProcedureObject() const override { return this; }

    // ---- events
    TScriptErrorEvent OnCompileError;
    TScriptErrorEvent OnRuntimeError;
    TBeforeExecuteEvent OnBeforeExecute;
    TLoadLibraryEvent OnLoadLibrary;
    TUnknownElementEvent OnUnknownElement;
    TMachineNotifyEvent OnRunningChanged;
    TScripterNotifyEvent OnDebugHook;
    TScripterNotifyEvent OnSingleDebugHook;
    TScripterNotifyEvent OnBreakpointStop;

    // ---- the host-class support's view of the scripter
    TatClass* InternalInstanceClass() override { return FInternalInstance ? InternalClass() : nullptr; }
    // Record values boxed for scripts; emptied by Clear and at destruction.
    RecordWrapperPool& RecordWrappers() override { return *m_recordWrappers; }

    // ---- the machine's view of the scripter
    TatClasses* machineClasses() const override { return m_classes.get(); }
    void* defaultInstanceObject(int number) const override;
    void beforeExecute(TatVirtualMachine& machine, const QString& label) override {
        BeforeExecute(machine, label);
    }
    bool isAnyRunning() const override { return Running(); }
    VirtualMachineScript* currentMachineScript() const override;
    void setCurrentMachineScript(VirtualMachineScript* script) override;
    bool preventStackInitialization() const override { return FPreventStackInitialization; }
    void checkRunningChanged(TatVirtualMachine& machine) override { CheckRunningChanged(machine); }
    bool doDebugHook(TatVirtualMachine& machine) override { return DoDebugHook(machine); }
    void singleDebugHook(TatVirtualMachine& machine) override { SingleDebugHook(machine); }
    QString lateBoundClassName(const void* object, bool forMethod) const override;

protected:
    // A TatBaseScripter passes its defaults: the language decides the class
    // of every new script unit (a plain TatCustomScripter has none).
    struct Setup {
        bool hasDefaultLanguage = false;
        TScriptLanguage language = slPascal;
        bool optionExplicit = false;
        bool shortBooleanEval = false;
    };
    explicit TatCustomScripter(const Setup& setup);
    void SetScriptLanguage(TScriptLanguage language) { m_language = language; }
    // The library a script unit stands for as a library (script-based
    // libraries), registering it under `name` when needed; null when the unit
    // cannot act as one.
    virtual TraDizedierLibrary* ScriptAsLibrary(TraDizedi& script, const QString& name);

private:
    TraDizedi* requireCurrentScript() const;
    // The current script, refused with a fatal error while its machine runs.
    TraDizedi* requireIdleCurrentScript() const;
    TraDizedi* scriptOfMachineScript(const VirtualMachineScript* script) const;
    TraDizedi* scriptAtAddress(std::uint64_t address) const;
    // The script that runs `label` (see ExecuteSubroutine) and the routine name in it.
    TraDizedi* scriptForLabel(const QString& label, QString& routine) const;
    // Instances of script-based classes outliving this scripter lose their run scripts.
    void DetachScriptInstances() noexcept;
    void dropFailedLibrary(TraDizedierLibrary* library, const QString& name, bool owned);

    std::unique_ptr<TatClasses> m_classes;
    std::unique_ptr<TatObjects> m_defaultInstances;
    std::unique_ptr<TraDizedis> m_scripts;
    std::vector<TraDizedi*> m_loadedScripts;
    std::vector<TraDizedierLibrary*> m_libInstances; // owned, freed last-first
    std::unique_ptr<TatInternalObject> m_internalObject;
    std::unique_ptr<RecordWrapperPool> m_recordWrappers = std::make_unique<RecordWrapperPool>();
    QStringList m_libraryInitErrors;
    std::set<const TraDizedi*> m_scriptsWithDLL; // scripts whose external routines are "_DLL_" methods
    std::vector<TraDizediBasedLibrary*>
        m_scriptLibraries; // libraries made of script units (in m_libInstances)
    std::vector<std::shared_ptr<const void>>
        m_keptForLinkedCode; // what linked code's procedures are bound to

    TraDizedi* FCurrentScript = nullptr;
    bool m_hasDefaultLanguage = false;
    TScriptLanguage m_language = slPascal;
    TatObject* FInternalInstance = nullptr;
    QByteArray FPCode;
    TScripterLibraryOptions FLibOptions;
    std::unique_ptr<TraDizedierEventBroker> m_eventBroker;
    std::unique_ptr<TraDizedierWatches> m_watches;
    QString FLibraryNameUnderRegistration;
    std::uint32_t FTypeInfoFilter = kDefaultTypeInfoFilter;
    TEventSetMode FEventSetMode = esReplaceEvent;
    TEventUnsetMode FEventUnsetMode = euReplaceNil;
    bool FDeferObjectResolution = false;
    bool FOptionExplicit = false;
    bool FShortBooleanEval = false;
    bool FSaveCompiledCode = false;
    bool FEventSupport = false;
    bool FAllowDLLCalls = false;
    bool FLastRunning = false;
    bool FLoadFormEvents = false;
    bool FPreventStackInitialization = false;
    bool FAutoLoadClassUsingRTTI = false;
    const rtti::ClassInfo* FScriptFormClass = nullptr;
    TScriptBaseObjectClass FScriptBaseObjectClass;
};

// Adds the default language, which decides the class of every new script unit.
class TatBaseScripter : public TatCustomScripter {
public:
    // Pascal, short-circuit Boolean evaluation, variables must be declared.
    TatBaseScripter();
    TScriptLanguage DefaultLanguage() const { return FDefaultLanguage; }
    void SetDefaultLanguage(TScriptLanguage language) {
        FDefaultLanguage = language;
        SetScriptLanguage(language);
    }
    TraDizedi* AddScript(TScriptLanguage language) { return TatCustomScripter::AddScript(language); }
    TraDizedi* AddScript() { return TatCustomScripter::AddScript(FDefaultLanguage); }

private:
    TScriptLanguage FDefaultLanguage = slPascal;
};

// The scripter a host creates.
class TraDizedier : public TatBaseScripter {
public:
    using TatBaseScripter::TatBaseScripter;
};

// Called with each new TatBaseScripter at the end of its construction; empty
// unless a host assigns it.
ScripterEvent<TatCustomScripter&>& OnGlobalScripterCreate();
// Called with each scripter at the end of Loaded; empty unless a host assigns it.
ScripterEvent<TatCustomScripter&>& OnGlobalScripterLoaded();

} // namespace vorn

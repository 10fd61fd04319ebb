/*
 * Implements the scripter component that owns a registry of classes, the default instances scripts
 * see, the script units and the library instances. Host calls about source, compiling and running
 * are forwarded to the current script unit and, for machine operations, to that unit's first
 * machine. Registration calls put constants, objects, properties and methods on the internal
 * class, which is the class of the internal default instance made in the constructor. Errors from
 * units come back through InternalCompileError and InternalRuntimeError, which let host handlers
 * see or suppress them before raising. FindLibrary resolves uses and imports clauses in a fixed
 * order: registered library classes, then this scripter's units, then script files on the search
 * path, then the host's OnLoadLibrary handler.
 */
#include "engine/scripting/scripter.h"
#include "engine/scripting/event_broker.h"

#include "engine/model/engine_errors.h"
#include "engine/model/script_info.h"
#include "engine/runtime/host_class_registration.h"
#include "engine/runtime/host_member_access.h"
#include "engine/runtime/runtime_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/script_library.h"
#include "engine/scripting/scripter_startup.h"
#include "engine/scripting/watch_debug.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/sys_errors.h"
#include "platform/rtti/ascii_name.h"
#include "platform/rtti/live_objects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace vorn {

namespace {

// Two process-wide slots, shared by every scripter: Basic uses slot 1 and every other language
// value uses slot 0. The static array is set up once, on first use.
ScriptDialectFactory& dialectSlot(TScriptLanguage language) {
    static ScriptDialectFactory dialects[2] = {nullptr, nullptr};
    return dialects[language == slBasic ? 1 : 0];
}

// The file name with its extension (from the last "." after the last path
// delimiter) replaced by `extension`, which includes its dot.
QString changeFileExt(const QString& name, const QString& extension) {
    // Only '/' counts as a path delimiter. A dot before the last slash belongs to a folder, so the
    // whole name is kept: "lib/a.b/unit" with ".x" gives "lib/a.b/unit.x", and "dir/unit.src" with
    // ".bin" gives "dir/unit.bin". With no slash and no dot both indexes are -1, and the extension
    // is simply appended.
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > slash ? name.left(dot) : name;
    return stem + extension;
}

// The folder the running program lives in, without a trailing delimiter.
QString programFolder() {
    // Resolves the program's path through the Linux /proc link and keeps its folder.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return QFileInfo(exe.symLinkTarget()).absolutePath();
}

// Reads the whole file as UTF-8 and turns CR LF into LF before splitting. A lone CR stays inside
// its line. One trailing empty entry is dropped, so "a\r\nb\r\n" gives ["a", "b"] rather than
// three lines. A file that cannot be opened goes to InternalError.
QStringList readSourceLines(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        InternalError(QStringLiteral("Cannot open file \"%1\"").arg(fileName));
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace

// Replaces the factory of that language's slot for every scripter. A null factory makes
// CreateDefaultScript answer null for that language.
void SetScriptDialect(TScriptLanguage language, ScriptDialectFactory factory) {
    dialectSlot(language) = factory;
}

ScriptDialectFactory ScriptDialect(TScriptLanguage language) {
    return dialectSlot(language);
}

// Function-local statics, so each event exists from its first use. The create event is raised by
// TatBaseScripter's constructor and the loaded event by Loaded.
ScripterEvent<TatCustomScripter&>& OnGlobalScripterCreate() {
    static ScripterEvent<TatCustomScripter&> event;
    return event;
}

ScripterEvent<TatCustomScripter&>& OnGlobalScripterLoaded() {
    static ScripterEvent<TatCustomScripter&> event;
    return event;
}

// ------------------------------------------------------------ construction

TatCustomScripter::TatCustomScripter() : TatCustomScripter(Setup{}) {}

// The order of construction matters. The class registry comes first because the default instances
// are built on it. The script collection comes before the first unit is added. The internal
// instance must exist before CreateLibraries and AddConstant, since both register on
// InternalClass().
TatCustomScripter::TatCustomScripter(const Setup& setup) {
    StartScriptEngine();
    m_hasDefaultLanguage = setup.hasDefaultLanguage;
    m_language = setup.language;
    FOptionExplicit = setup.optionExplicit;
    FShortBooleanEval = setup.shortBooleanEval;
    // Each line is expanded by FindFileInSearchPath: the process's current directory first, then
    // the program's folder.
    FLibOptions.SearchPath = {QStringLiteral("$(CURDIR)"), QStringLiteral("$(APPDIR)")};
    FScriptBaseObjectClass = ScriptBaseObjectClassOf<TScriptBaseObject>();
    m_classes = std::make_unique<TatClasses>(this);
    // The default instances exist before the first script unit, which may
    // look at them while it is set up.
    m_defaultInstances = std::make_unique<TatObjects>(m_classes.get());
    m_scripts = std::make_unique<TraDizedis>(this);
    m_watches = std::make_unique<TraDizedierWatches>(*this);
    m_eventBroker = std::make_unique<TraDizedierEventBroker>(this);
    // The collection asks CreateDefaultScript for the unit, so with a default language whose
    // dialect factory is set, the first unit is of that dialect's class. This unit becomes the
    // current script.
    FCurrentScript = m_scripts->Add();
    // Sets the method-kind bit in the type-info filter, unless event support is already on.
    SetEventSupport(true);
    // Components can be created by scripts with an owner, when the host has
    // a component base class.
    if (const rtti::ClassInfo* component = GetEngineHostClasses().component)
        DefineClass(component)->DefineMethod(QStringLiteral("Create"), 1, tkClass, component,
                                             TMachineProc{&ComponentCreateProc, this}, true, 0,
                                             QStringLiteral("AOwner:TComponent"));
    m_internalObject = std::make_unique<TatInternalObject>();
    // Registered under an empty name; its class is the internal class that every member
    // registration below goes to.
    FInternalInstance =
        m_defaultInstances->Add(m_internalObject.get(), rtti::classOf<TatInternalObject>(), QString());
    // Needs the internal instance: AddLibraryInstance defines each library's accessor method on
    // InternalClass().
    CreateLibraries();
    AddConstant(QStringLiteral("True"), Variant(true));
    AddConstant(QStringLiteral("False"), Variant(false));
}

// Tears down in roughly the reverse order of construction. The current-script pointer and the
// loaded-script list are emptied before the units are destroyed, and the class registry goes last
// because the default instances use it.
TatCustomScripter::~TatCustomScripter() {
    m_eventBroker.reset();
    m_watches.reset();
    m_loadedScripts.clear();
    FCurrentScript = nullptr;
    DetachScriptInstances();
    m_scripts.reset();
    m_recordWrappers.reset();
    FPCode.clear();
    // Library instances are held as raw pointers in m_libInstances and deleted here, the last
    // added first.
    while (!m_libInstances.empty()) {
        TraDizedierLibrary* library = m_libInstances.back();
        m_libInstances.pop_back();
        delete library;
    }
    // Drops the internal object from the live-object registry before it is freed.
    if (m_internalObject) LiveObjects::remove(m_internalObject.get());
    m_internalObject.reset();
    m_defaultInstances.reset();
    m_classes.reset();
}

// The Pascal dialect is the default language, with OptionExplicit and short Boolean evaluation on.
TatBaseScripter::TatBaseScripter()
    : TatCustomScripter(Setup{/*hasDefaultLanguage=*/true, slPascal, /*optionExplicit=*/true,
                              /*shortBooleanEval=*/true}) {
    // Raised once the whole base part of the scripter is built, so handlers can register on it and
    // add scripts.
    OnGlobalScripterCreate()(*this);
}

// ------------------------------------------------------------ scripts

TraDizedi* TatCustomScripter::CurrentDebugScript() const {
    // For a debug script, answers the script it was derived from; otherwise the current script
    // itself, or null.
    if (FCurrentScript)
        if (TraDizedi* from = FCurrentScript->OriginalScript()) return from;
    return FCurrentScript;
}

// Null when the scripter has no default language or when no factory is set for its language.
std::unique_ptr<TraDizedi> TatCustomScripter::CreateDefaultScript(TraDizedis& scripts) {
    if (!m_hasDefaultLanguage) return nullptr;
    ScriptDialectFactory dialect = ScriptDialect(m_language);
    return dialect ? dialect(scripts) : nullptr;
}

// Temporarily switches the default language and forces one to exist, so Add builds a unit of the
// requested dialect. For example, a Pascal scripter calling AddScript(slBasic) gets the Basic
// factory from slot 1. ScopeExit restores both values even if Add throws.
TraDizedi* TatCustomScripter::AddScript(TScriptLanguage language) {
    const TScriptLanguage saved = m_language;
    const bool savedHas = m_hasDefaultLanguage;
    m_language = language;
    m_hasDefaultLanguage = true;
    ScopeExit restore([&] {
        m_language = saved;
        m_hasDefaultLanguage = savedHas;
    });
    return m_scripts->Add();
}

void TatCustomScripter::DeleteScript(TraDizedi* script) {
    m_scripts->Delete(script);
}

// Units call this just before they are destroyed, so neither the current-script pointer nor the
// loaded-script list is left pointing at a freed unit.
void TatCustomScripter::ScriptRemoved(TraDizedi& script) {
    if (FCurrentScript == &script) FCurrentScript = nullptr;
    std::erase(m_loadedScripts, &script);
}

// Every accessor below that reads or sets the current script's source, compile state or debug info
// goes through this. With no current script, it goes to InternalError instead of dereferencing
// null.
TraDizedi* TatCustomScripter::requireCurrentScript() const {
    if (!FCurrentScript) InternalError(QStringLiteral("Default script is not available"));
    return FCurrentScript;
}

QStringList TatCustomScripter::SourceCode() const {
    return requireCurrentScript()->SourceCode();
}

void TatCustomScripter::SetSourceCode(const QStringList& lines) {
    requireCurrentScript()->SetSourceCode(lines);
}

void TatCustomScripter::SetSourceText(const QString& text) {
    requireCurrentScript()->SetSourceText(text);
}

bool TatCustomScripter::Compiled() const {
    return requireCurrentScript()->Compiled();
}

// Only the current script's first machine is checked for a run in progress.
TraDizedi* TatCustomScripter::requireIdleCurrentScript() const {
    TraDizedi* script = requireCurrentScript();
    if (script->VirtualMachine() && script->VirtualMachine()->Running())
        FatalError(QStringLiteral("Cannot change compiled property while script is running."));
    return script;
}

void TatCustomScripter::SetCompiled(bool value) {
    requireIdleCurrentScript()->SetCompiled(value);
}

bool TatCustomScripter::SilentCompiled() const {
    return requireCurrentScript()->SilentCompiled();
}

void TatCustomScripter::SetSilentCompiled(bool value) {
    requireIdleCurrentScript()->SetSilentCompiled(value);
}

TSimplifiedCode* TatCustomScripter::FirstInstruction() const {
    return requireCurrentScript()->FirstInstruction();
}

TraDizediInfo* TatCustomScripter::ScriptInfo() const {
    return requireCurrentScript()->ScriptInfo();
}

bool TatCustomScripter::ExpandedDebugInfo() const {
    return requireCurrentScript()->ExpandedDebugInfo();
}

void TatCustomScripter::ExpandDebugInfo(bool requiresCompilation) {
    requireCurrentScript()->ExpandDebugInfo(requiresCompilation);
}

void TatCustomScripter::GetRowColFromSource(int position, int& row, int& col) const {
    requireCurrentScript()->GetRowColFromSource(position, row, col);
}

// Unlike the accessors above, answers 0 without reporting when there is no current script.
int TatCustomScripter::DeclareEventHandler(const QString& procName) {
    return FCurrentScript ? FCurrentScript->DeclareEventHandler(procName) : 0;
}

// Empties the stored compiled code and clears every unit, but keeps each unit in the collection,
// as well as the record wrappers' container.
void TatCustomScripter::Clear() {
    FPCode.clear();
    for (int i = 0; i < m_scripts->Count(); ++i)
        m_scripts->Items(i)->Clear();
    m_recordWrappers->Clear();
}

// Does nothing when there is no current script, and so does SilentCompile.
void TatCustomScripter::Compile() {
    if (FCurrentScript) FCurrentScript->Compile();
}

void TatCustomScripter::SilentCompile() {
    if (FCurrentScript) FCurrentScript->SilentCompile();
}

// ------------------------------------------------------------ machine

TatVirtualMachine& TatCustomScripter::CheckMachine() const {
    // Every machine forwarder below uses this: only the current script's first machine is reached,
    // and NoMachineError is raised when it has none.
    TraDizedi* script = requireCurrentScript();
    if (!script->VirtualMachine()) NoMachineError();
    return *script->VirtualMachine();
}

Variant TatCustomScripter::Execute(const Variant& input) {
    return CheckMachine().Execute(input);
}

// Matches only the addresses of units this scripter holds now, so the number cannot select a freed
// or foreign unit.
TraDizedi* TatCustomScripter::scriptAtAddress(std::uint64_t address) const {
    for (int i = 0; i < m_scripts->Count(); ++i)
        if (reinterpret_cast<std::uintptr_t>(m_scripts->Items(i)) == address) return m_scripts->Items(i);
    return nullptr;
}

// A label without '[' names a routine of the current script. For "[1234]Main", close is 5, "1234"
// is parsed in base 10 and "Main" is the routine. "[]Main" fails to parse, and a label with no ']'
// gives an empty routine; both answer null, as does address 0.
TraDizedi* TatCustomScripter::scriptForLabel(const QString& label, QString& routine) const {
    routine = label;
    if (!label.startsWith(u'[')) return FCurrentScript;
    // "[address]name": only a script unit of this scripter is accepted, so a
    // forged or stale address selects no machine.
    const qsizetype close = label.indexOf(u']');
    bool ok = false;
    const std::uint64_t address = close > 0 ? label.mid(1, close - 1).toULongLong(&ok, 10) : std::uint64_t(0);
    routine = close > 0 ? label.mid(close + 1) : QString();
    return ok && address != 0 ? scriptAtAddress(address) : nullptr;
}

// An unresolved label or a unit without a machine answers an empty Variant rather than raising,
// unlike Execute, which goes through CheckMachine.
Variant TatCustomScripter::ExecuteSubroutine(const QString& label, const Variant& input) {
    QString routine;
    TraDizedi* script = scriptForLabel(label, routine);
    if (!script || !script->VirtualMachine()) return Variant();
    return script->VirtualMachine()->ExecuteSubroutine(routine, input);
}

Variant TatCustomScripter::ExecuteSubroutine(const QString& label, std::span<const TVarRec> arguments) {
    QString routine;
    TraDizedi* script = scriptForLabel(label, routine);
    if (!script || !script->VirtualMachine()) return Variant();
    return script->VirtualMachine()->ExecuteSubroutine(routine, arguments);
}

void TatCustomScripter::SolveAbsoluteAddressing() {
    CheckMachine().SolveAbsoluteAddressing();
}

bool TatCustomScripter::Halted() const {
    return CheckMachine().Halted();
}

QString TatCustomScripter::LastExceptionMessage() const {
    return CheckMachine().LastExceptionMessage();
}

int TatCustomScripter::LastExceptionLine() const {
    return CheckMachine().LastExceptionLine();
}

int TatCustomScripter::LastExceptionCol() const {
    return CheckMachine().LastExceptionCol();
}

QString TatCustomScripter::LastExceptionClassName() const {
    return CheckMachine().LastExceptionClassName();
}

int TatCustomScripter::LastExceptionHelpContext() const {
    return CheckMachine().LastExceptionHelpContext();
}

TSimplifiedCode* TatCustomScripter::NextInstruction() const {
    return CheckMachine().NextInstruction();
}

bool TatCustomScripter::CallExecHookEvent() const {
    return CheckMachine().CallExecHookEvent();
}

void TatCustomScripter::SetCallExecHookEvent(bool value) {
    CheckMachine().SetCallExecHookEvent(value);
}

TSimplifiedCode* TatCustomScripter::EntryPoint(const QString& label) const {
    return CheckMachine().EntryPoint(label);
}

int TatCustomScripter::DebugExecutionLine() const {
    return CheckMachine().DebugExecutionLine();
}

TSimplifiedCode* TatCustomScripter::InstructionByLine(int row) const {
    return CheckMachine().InstructionByLine(row);
}

void* TatCustomScripter::CurrentObject() const {
    return CheckMachine().CurrentObject();
}

TatClass* TatCustomScripter::CurrentClass() const {
    return CheckMachine().CurrentClass();
}

int TatCustomScripter::InputArgCount() const {
    return CheckMachine().InputArgCount();
}

Variant TatCustomScripter::GetInputArg(int index) const {
    return CheckMachine().GetInputArg(index);
}

QString TatCustomScripter::GetInputArgAsString(int index) const {
    return CheckMachine().GetInputArgAsString(index);
}

QString TatCustomScripter::GetInputArgAsWideString(int index) const {
    return CheckMachine().GetInputArgAsWideString(index);
}

std::int32_t TatCustomScripter::GetInputArgAsInteger(int index) const {
    return CheckMachine().GetInputArgAsInteger(index);
}

std::int64_t TatCustomScripter::GetInputArgAsInt64(int index) const {
    return CheckMachine().GetInputArgAsInt64(index);
}

std::uint64_t TatCustomScripter::GetInputArgAsUInt64(int index) const {
    return CheckMachine().GetInputArgAsUInt64(index);
}

bool TatCustomScripter::GetInputArgAsBoolean(int index) const {
    return CheckMachine().GetInputArgAsBoolean(index);
}

double TatCustomScripter::GetInputArgAsFloat(int index) const {
    return CheckMachine().GetInputArgAsFloat(index);
}

double TatCustomScripter::GetInputArgAsDateTime(int index) const {
    return CheckMachine().GetInputArgAsDateTime(index);
}

const rtti::ClassInfo* TatCustomScripter::GetInputArgAsClass(int index) const {
    return CheckMachine().GetInputArgAsClass(index);
}

Variant TatCustomScripter::GetArrayIndex(int dimension) const {
    return CheckMachine().GetArrayIndex(dimension);
}

void TatCustomScripter::ReturnOutputArg(const Variant& value) {
    CheckMachine().ReturnOutputArg(value);
}

void TatCustomScripter::SetInputArg(int index, const Variant& value) {
    CheckMachine().SetInputArg(index, value);
}

void TatCustomScripter::SetInputArgIfByRef(int index, const Variant& value) {
    CheckMachine().SetInputArgIfByRef(index, value);
}

// ------------------------------------------------------------ running state

bool TatCustomScripter::Running() const {
    // True as soon as the first machine of any unit is running.
    for (int i = 0; i < m_scripts->Count(); ++i)
        if (TatVirtualMachine* machine = m_scripts->Items(i)->VirtualMachine(); machine && machine->Running())
            return true;
    return false;
}

// A no-op when the value equals the current machine's state; otherwise true starts the current
// machine and false halts it.
void TatCustomScripter::SetRunning(bool value) {
    TatVirtualMachine& machine = CheckMachine();
    if (value == machine.Running()) return;
    if (value)
        machine.Execute();
    else
        machine.Halt();
}

bool TatCustomScripter::Paused() const {
    return CheckMachine().Paused();
}

// Stores the flag directly (no pause-changed event); a running script then
// hears of it through the single-step hook.
void TatCustomScripter::SetPaused(bool value) {
    // Every unit's first machine gets the flag. The single-step hook is then called with the
    // current machine, which raises NoMachineError if the current script has none.
    for (int i = 0; i < m_scripts->Count(); ++i)
        if (TatVirtualMachine* machine = m_scripts->Items(i)->VirtualMachine()) machine->SetPausedFlag(value);
    if (Running()) SingleDebugHook(CheckMachine());
}

void TatCustomScripter::Halt() {
    // The current script's machine is halted first; the loop skips it so it is not halted twice.
    TatVirtualMachine* current = FCurrentScript ? FCurrentScript->VirtualMachine() : nullptr;
    if (current) current->Halt();
    for (int i = 0; i < m_scripts->Count(); ++i)
        if (TatVirtualMachine* machine = m_scripts->Items(i)->VirtualMachine(); machine && machine != current)
            machine->Halt();
}

// Compares the running state of the whole scripter with the last one noted, so the event fires
// only on transitions. For example, when one of two running machines stops, Running() is still
// true and no event is raised.
void TatCustomScripter::CheckRunningChanged(TatVirtualMachine& machine) {
    const bool running = Running();
    if (running == FLastRunning) return;
    FLastRunning = running;
    DoRunningChanged(machine);
}

void TatCustomScripter::DoRunningChanged(TatVirtualMachine& machine) {
    OnRunningChanged(machine);
}

// Answers whether a handler was there to call.
bool TatCustomScripter::DoDebugHook(TatVirtualMachine& /*machine*/) {
    if (!OnDebugHook) return false;
    OnDebugHook(*this);
    return true;
}

void TatCustomScripter::SingleDebugHook(TatVirtualMachine& /*machine*/) {
    OnSingleDebugHook(*this);
}

void TatCustomScripter::DoBreakpointStop() {
    OnBreakpointStop(*this);
}

// Numbers outside the default-instance list answer null instead of raising.
void* TatCustomScripter::defaultInstanceObject(int number) const {
    if (number < 0 || number >= m_defaultInstances->Count()) return nullptr;
    return m_defaultInstances->GetItem(number)->FInstance;
}

TraDizedi* TatCustomScripter::scriptOfMachineScript(const VirtualMachineScript* script) const {
    if (!script) return nullptr;
    for (int i = 0; i < m_scripts->Count(); ++i)
        if (static_cast<VirtualMachineScript*>(m_scripts->Items(i)) == script) return m_scripts->Items(i);
    return nullptr;
}

VirtualMachineScript* TatCustomScripter::currentMachineScript() const {
    return FCurrentScript;
}

// Null clears the current script. A script that is not one of this scripter's units leaves the
// current script unchanged.
void TatCustomScripter::setCurrentMachineScript(VirtualMachineScript* script) {
    if (!script) {
        FCurrentScript = nullptr;
        return;
    }
    if (TraDizedi* found = scriptOfMachineScript(script)) FCurrentScript = found;
}

// ------------------------------------------------------------ registration

TatClass* TatCustomScripter::InternalClass() const {
    // The class of the internal default instance made in the constructor; constants, objects,
    // properties, methods and library accessors are registered on it.
    return FInternalInstance->FatClass;
}

TatProperty* TatCustomScripter::AddConstant(const QString& name, const Variant& value) {
    return InternalClass()->AddConstant(name, value);
}

TatProperty* TatCustomScripter::AddObject(const QString& name, void* object, const rtti::ClassInfo* cls) {
    return InternalClass()->AddObject(name, object, cls);
}

void TatCustomScripter::AddEnumeration(const rtti::TypeInfo* type) {
    InternalClass()->AddEnumeration(type);
}

TatProperty* TatCustomScripter::DefineProp(const QString& name, TatTypeKind kind, TMachineProc getter,
                                           TMachineProc setter, const rtti::ClassInfo* propertyClass,
                                           bool isClassProp, std::int32_t indexCount) {
    return InternalClass()->DefineProp(name, kind, getter, setter, propertyClass, isClassProp, indexCount);
}

TatMethod* TatCustomScripter::DefineMethod(const QString& name, std::int32_t argCount, TatTypeKind resultKind,
                                           const rtti::ClassInfo* resultClass, TMachineProc proc,
                                           bool isClassMethod, std::int32_t defArgCount,
                                           const QString& parameterHints) {
    return InternalClass()->DefineMethod(name, argCount, resultKind, resultClass, proc, isClassMethod,
                                         defArgCount, parameterHints);
}

void TatCustomScripter::RemoveProperty(const QString& name) {
    InternalClass()->RemoveProperty(name);
}

bool TatCustomScripter::PropertyExists(const QString& name) const {
    return InternalClass()->PropertyByName(name) != nullptr;
}

TatClass* TatCustomScripter::DefineClass(const rtti::ClassInfo* cls, const QString& className) {
    return m_classes->AddClassByRTTI(cls, className);
}

TatClass* TatCustomScripter::DefineClassByRTTI(const rtti::ClassInfo* cls, const QString& className,
                                               rtti::VisibilitySet filter, bool recursive,
                                               TRedefineOption redefine) {
    return vorn::DefineClassByRTTI(*m_classes, cls, className, filter, recursive, redefine);
}

TatClass* TatCustomScripter::DefineClassByRTTI(const rtti::ClassInfo* cls, TRedefineOption redefine,
                                               bool recursive, const QString& className,
                                               rtti::VisibilitySet filter) {
    return vorn::DefineClassByRTTI(*m_classes, cls, className, filter, recursive, redefine);
}

TatClass* TatCustomScripter::DefineRecord(const rtti::TypeInfo* recordType, const QString& name) {
    return vorn::DefineRecord(*m_classes, recordType, name);
}

TatClass* TatCustomScripter::DefineRecordByRTTI(const rtti::TypeInfo* recordType) {
    return vorn::DefineRecordByRTTI(*m_classes, recordType);
}

TatClass* TatCustomScripter::UsesObject(void* object, const rtti::ClassInfo* cls, const QString& name,
                                        const QString& className) {
    // Answers the class of the new default-instance entry.
    return m_defaultInstances->Add(object, cls, name, className)->FatClass;
}

// Always refuses: functions are registered through SetProc.
void TatCustomScripter::AddFunction() {
    DefinitionError(QStringLiteral("Use SetProc instead"));
}

// ------------------------------------------------------------ components

TatProperty* TatCustomScripter::AddComponent(TComponent* component) {
    // The component's own name becomes the property name, so the component is reached by that name
    // from scripts.
    return AddObject(component->Name(), component, &component->ClassType());
}

void TatCustomScripter::AddComponents(TComponent* owner) {
    for (int i = 0; i < owner->ComponentCount(); ++i)
        AddComponent(owner->Components(i));
}

TatClass* TatCustomScripter::DefineFormClass(TComponent* form, const QString& formClassName) {
    TatClass* cls = DefineClass(&form->ClassType(), formClassName);
    for (int i = 0; i < form->ComponentCount(); ++i) {
        TComponent* component = form->Components(i);
        // Unnamed components are skipped because their property would have no name.
        if (component->Name().isEmpty()) continue;
        const rtti::ClassInfo* componentClass = &component->ClassType();
        TatProperty* p = cls->SetProp(component->Name(), tkClass, {}, {}, componentClass, false, 0);
        // The property's getter is bound to GetFormComponentProc.
        p->SetPropExtra(p->Bound<&TatProperty::GetFormComponentProc>(), {}, Variant::null());
        // Scripts reach the component through the property: it is a live host object.
        m_classes->RetainLiveObject(component, componentClass);
    }
    return cls;
}

TatClass* TatCustomScripter::AddForm(TComponent* form, const QString& formClassName) {
    // A form must be named because AddComponent registers it under its name; the same applies to
    // data modules below.
    if (form->Name().isEmpty()) DefinitionError(QStringLiteral("Cannot add form without a name"));
    AddComponent(form);
    return DefineFormClass(form, formClassName);
}

TatClass* TatCustomScripter::AddDataModule(TComponent* dataModule, const QString& className) {
    if (dataModule->Name().isEmpty())
        DefinitionError(QStringLiteral("Cannot add data module without a name"));
    AddComponent(dataModule);
    return DefineFormClass(dataModule, className);
}

// Only null is accepted; any class is refused, and FScriptFormClass always ends up null.
void TatCustomScripter::SetScriptFormClass(const rtti::ClassInfo* cls) {
    // Script forms are not built on this platform: no host class implements
    // the script-form interface, so only none is accepted.
    if (cls)
        DefinitionError(QStringLiteral("Invalid value for property ScriptFormClass. Class %1 does not "
                                       "implement interface IScriptBasedForm")
                            .arg(cls->name()));
    FScriptFormClass = nullptr;
}

void TatCustomScripter::Loaded() {
    TComponent::Loaded();
    // Raised after the component's own Loaded has run.
    OnGlobalScripterLoaded()(*this);
}

// A leading "on", with its case ignored, is dropped. ("Button1", "OnClick") and ("Button1",
// "Click") both give "Button1Click", and ("Button1", "On") gives "Button1".
QString TatCustomScripter::BuildEventHandlerName(const QString& instanceName, const QString& propName) {
    if (propName.size() >= 2 && propName.left(2).compare(QStringLiteral("on"), Qt::CaseInsensitive) == 0)
        return instanceName + propName.mid(2);
    return instanceName + propName;
}

void TatCustomScripter::SetEventSupport(bool value) {
    // Returns early when the value is unchanged.
    if (value == FEventSupport) return;
    FEventSupport = value;
    if (value)
        FTypeInfoFilter |= kMethodKindBit;
    else
        FTypeInfoFilter &= ~kMethodKindBit;
}

// ------------------------------------------------------------ errors

void TatCustomScripter::DoCompileError(QString& message, int row, int col, bool& showException,
                                       TraDizedi& /*script*/) {
    OnCompileError(*this, message, row, col, showException);
}

void TatCustomScripter::InternalCompileError(const QString& message, int row, int col, TraDizedi& script) {
    // A named unit prefixes the message. For example, unit "Lib" with "Unknown identifier" at 3,5
    // becomes "Unit Lib: Unknown identifier.\r\nSource position: 3,5".
    QString text = message;
    if (!script.UnitName().isEmpty())
        text = QStringLiteral("Unit ") + script.UnitName() + QStringLiteral(": ") + text;
    bool showException = true;
    // Debug scripts skip the host handler. A handler that clears showException turns the error
    // into RaiseAbort.
    if (!script.IsDebugScript()) DoCompileError(text, row, col, showException, script);
    if (!showException) RaiseAbort();
    throw EatCompileError(CompileErrorText(text, row, col));
}

void TatCustomScripter::InternalRuntimeError(const QString& message, TraDizedi& script) {
    // The position is that of the instruction being run. Outside a run the
    // machine's current instruction is left over from an earlier one, so an
    // error raised before anything runs (an unknown entry routine) is at 0, 0.
    int row = 0, col = 0;
    TatVirtualMachine* machine = script.VirtualMachine();
    if (machine && machine->Running() && machine->CurrentInstruction())
        script.GetRowColFromInst(machine->CurrentInstruction(), row, col);
    QString unit = script.UnitName();
    // Without a unit name set on the script, the unit name recorded in its script info is used.
    if (unit.isEmpty()) unit = script.ScriptInfo()->UnitName;
    QString text = message;
    if (!unit.isEmpty()) text = QStringLiteral("File library ") + unit + QStringLiteral(": ") + text;
    bool showException = true;
    if (!script.IsDebugScript()) OnRuntimeError(*this, text, row, col, showException);
    if (!showException) RaiseAbort();
    // The exception carries the script and the computed position with the prefixed text.
    throw EraDizedierRuntime(&script, row, col, text);
}

void TatCustomScripter::DoUnknownElement(TElementContext& context) {
    OnUnknownElement(*this, context);
}

void TatCustomScripter::BeforeExecute(TatVirtualMachine& machine, const QString& label) {
    OnBeforeExecute(machine, label);
}

// ------------------------------------------------------------ libraries

void TatCustomScripter::CreateLibraries() {
    // Libraries that need an explicit load, and list items without a library class, are skipped.
    // Each failure is recorded as "<library name>: <message>" in m_libraryInitErrors.
    TatLibraryList& list = atLibraryList();
    for (int i = 0; i < list.Count(); ++i) {
        const TatLibraryListItem* item = list.GetItem(i);
        if (item->ExplicitLoad() || !item->LibraryClass()) continue;
        // A library that cannot initialise is left out (with everything it
        // registered), so scripts that use it fail to compile clearly; the
        // scripter itself stays usable.
        try {
            AddLibrary(*item->LibraryClass(), true);
        } catch (const Exception& e) {
            m_libraryInitErrors << item->LibraryClass()->LibraryName() + QStringLiteral(": ") + e.message();
        } catch (const std::exception& e) {
            m_libraryInitErrors << item->LibraryClass()->LibraryName() + QStringLiteral(": ") +
                                       QString::fromUtf8(e.what());
        }
    }
}

// Libraries are matched by the address of their library class, so AddLibrary keeps at most one
// instance per class.
TraDizedierLibrary* TatCustomScripter::FindLibraryByClass(const TraDizedierLibraryClass& libraryClass) const {
    for (TraDizedierLibrary* library : m_libInstances)
        if (&library->LibraryClass() == &libraryClass) return library;
    return nullptr;
}

TraDizedierLibrary* TatCustomScripter::AddLibrary(const TraDizedierLibraryClass& libraryClass,
                                                  bool isDefault) {
    // An existing instance is answered as it is; the isDefault of the later call then has no
    // effect.
    if (TraDizedierLibrary* existing = FindLibraryByClass(libraryClass)) return existing;
    if (!libraryClass.create) InternalError(QStringLiteral("Library class without constructor"));
    // The unique_ptr frees the instance if AddLibraryInstance throws, which happens after
    // dropFailedLibrary has removed it from the list. On success, m_libInstances takes ownership.
    std::unique_ptr<TraDizedierLibrary> library(libraryClass.create(this));
    AddLibraryInstance(library.get(), libraryClass.LibraryName(), isDefault, true, QString());
    return library.release();
}

// The instance is listed and registered as a live object before Init. While Init runs,
// FLibraryNameUnderRegistration holds the library's name, and dropFailedLibrary relies on that
// name to find what Init registered. NoteLibraryNameChanged is called after every change of that
// field.
void TatCustomScripter::AddLibraryInstance(TraDizedierLibrary* library, const QString& name, bool isDefault,
                                           bool addMethod, const QString& libName) {
    const rtti::ClassInfo* cls = library->LibraryClass().classInfo;
    m_libInstances.push_back(library);
    // The accessor answers the instance as an object value: make it a live
    // script-visible object the scripts can never free.
    LiveObjectEntry entry;
    entry.address = library;
    entry.classInfo = cls;
    entry.owner = LiveObjectOwner::DefaultInstance;
    LiveObjects::add(entry);
    if (addMethod) {
        // A parameterless method on the internal class, named `name`, that answers the library
        // instance as a class-typed value.
        TatMethod* accessor = InternalClass()->DefineMethod(
            name, 0, tkClass, cls,
            TMachineProc::bind<TraDizedierLibrary, &TraDizedierLibrary::SelfProc>(library));
        accessor->FResultClassName = libName;
    }
    FLibraryNameUnderRegistration = name;
    NoteLibraryNameChanged();
    // On failure, the registration name is cleared first and everything registered so far is
    // dropped. The exception is then rethrown to the caller.
    try {
        library->Init();
    } catch (...) {
        FLibraryNameUnderRegistration.clear();
        NoteLibraryNameChanged();
        dropFailedLibrary(library, name, addMethod);
        throw;
    }
    FLibraryNameUnderRegistration.clear();
    NoteLibraryNameChanged();
    library->FDefaultInstanceName = libName;
    // Makes the library a default instance under libName.
    if (isDefault) UsesObject(library, cls, libName, libName);
}

void TatCustomScripter::dropFailedLibrary(TraDizedierLibrary* library, const QString& name,
                                          bool removeAccessor) {
    // The instance leaves the list and the live-object registry before the caller frees it.
    std::erase(m_libInstances, library);
    LiveObjects::remove(library);
    // Everything registered while the failed Init ran carries the library's
    // name; none of it may stay, since its procedures are bound to the
    // instance the caller is about to free.
    try {
        if (removeAccessor)
            if (TatMethod* accessor = InternalClass()->MethodByName(name))
                InternalClass()->RemoveMethod(accessor);
        // Classes, methods and properties are walked from last to first, so removing one does not
        // shift the ones not yet visited. The internal class is never removed as a whole, so only
        // its matching members are dropped.
        for (int i = m_classes->Count() - 1; i >= 0; --i) {
            TatClass* cls = m_classes->GetItem(i);
            if (cls->FLibContext == name && cls != InternalClass()) {
                m_classes->RemoveClass(cls);
                continue;
            }
            for (int m = cls->Methods().Count() - 1; m >= 0; --m)
                if (cls->Methods().Items(m)->FLibContext == name) cls->RemoveMethod(cls->Methods().Items(m));
            for (int p = cls->Properties().Count() - 1; p >= 0; --p)
                if (cls->Properties().Items(p)->FLibContext == name)
                    cls->RemoveProperty(cls->Properties().Items(p));
        }
    } catch (const Exception&) {
        // Refused because compiled code refers to a member: that code keeps
        // its registry entries; nothing more can be undone safely here.
    }
}

// Finalize runs while the library is still registered. The instance is not deleted here. The
// default-instance entry is looked up by its default-instance name, or by the library name when
// that is empty.
void TatCustomScripter::RemoveLibraryInstance(TraDizedierLibrary* library, const QString& name) {
    library->Finalize();
    std::erase(m_libInstances, library);
    if (TatMethod* accessor = InternalClass()->MethodByName(name))
        RemoveLibraryMethod(*InternalClass(), accessor);
    const QString instanceName =
        library->FDefaultInstanceName.isEmpty() ? library->LibraryName() : library->FDefaultInstanceName;
    if (TatObject* entry = m_defaultInstances->Find(instanceName)) m_defaultInstances->Remove(entry);
}

// The four sources are tried in order, and the first hit wins.
TraDizedierLibrary* TatCustomScripter::FindLibrary(const QString& libraryName, bool isDefault, bool silent) {
    // 1. Registered library classes.
    if (TatLibraryListItem* item = atLibraryList().FindByLibraryName(libraryName))
        return AddLibrary(*item->LibraryClass(), isDefault);

    // 2. Script units of this scripter.
    if (!libraryName.isEmpty()) {
        for (int i = 0; i < m_scripts->Count(); ++i) {
            TraDizedi* script = m_scripts->Items(i);
            // A unit matches on its UnitName or on the unit name in its script info.
            const bool named = rtti::sameName(script->UnitName(), libraryName) ||
                               rtti::sameName(script->ScriptInfo()->UnitName, libraryName);
            if (!named) continue;
            // A unit that is still compiling means a cycle, for example A uses B and B uses A, and
            // is reported.
            if (script->Compiling())
                InternalError(QStringLiteral("Circular reference for unit %1.").arg(libraryName));
            if (TraDizedierLibrary* library = ScriptAsLibrary(*script, libraryName)) return library;
            // Only the first matching unit is tried. If it cannot act as a library, the search
            // moves on to files.
            break;
        }
    }

    // 3. Script files found through the search path.
    if (FLibOptions.UseScriptFiles) {
        const QString fileName = FindScriptFile(libraryName);
        if (!fileName.isEmpty()) {
            for (int i = 0; i < m_scripts->Count(); ++i) {
                TraDizedi* script = m_scripts->Items(i);
                // A unit already loaded from the same path (compared with case ignored) is reused
                // rather than loaded again.
                if (script->FileName().compare(fileName, Qt::CaseInsensitive) == 0)
                    if (TraDizedierLibrary* library = ScriptAsLibrary(*script, libraryName)) return library;
            }
            TraDizedi* script = m_scripts->Add();
            TraDizedierLibrary* library = nullptr;
            try {
                // A compiled file (its extension is CompiledFileExt, case
                // included) is loaded as code, any other as source lines.
                const QString extension = QStringLiteral(".") + QFileInfo(fileName).suffix();
                // CompiledFileExt may be set with or without its dot. With "bin" or ".bin", a file
                // "x.bin" is loaded as code; any other file is read as source lines.
                if (!FLibOptions.CompiledFileExt.isEmpty() &&
                    (extension == FLibOptions.CompiledFileExt ||
                     QStringLiteral(".") + FLibOptions.CompiledFileExt == extension))
                    script->LoadCodeFromFile(fileName);
                else
                    script->SetSourceCode(readSourceLines(fileName));
                library = ScriptAsLibrary(*script, libraryName);
            } catch (...) {
                // A unit that failed to load or to act as a library is removed again, so no broken
                // unit stays in the collection.
                m_scripts->Delete(script);
                throw;
            }
            if (library) {
                script->SetFileName(fileName);
                m_loadedScripts.push_back(script);
                return library;
            }
            // A unit that cannot act as a library is not kept.
            m_scripts->Delete(script);
        }
    }

    // 4. The host's last resort.
    if (OnLoadLibrary) {
        TraDizedierLibrary* library = nullptr;
        bool handled = false;
        // The handler sets handled when it answers; the library it gives back is then returned as
        // it is, even null.
        OnLoadLibrary(*this, libraryName, isDefault, library, handled);
        if (handled) return library;
    }

    // Only a silent lookup answers null without reporting.
    if (!silent) InternalError(QStringLiteral("Library '%1' not found").arg(libraryName));
    return nullptr;
}

// ------------------------------------------------------------ script files

QString TatCustomScripter::FindScriptFile(const QString& name) const {
    // In each folder the compiled file is tried before the source file. For example, "Utils" with
    // ".bin" and ".src" tries "Utils.bin", then "Utils.src".
    return FindFileInSearchPath(changeFileExt(name, FLibOptions.CompiledFileExt),
                                changeFileExt(name, FLibOptions.SourceFileExt));
}

QString TatCustomScripter::FindFormFile(const QString& name) const {
    // The name as given is tried first, then the name with the form file extension.
    return FindFileInSearchPath(name, changeFileExt(name, FLibOptions.FormFileExt));
}

// Search path lines are tried in order, and blank ones are skipped. A leading "$(CURDIR)" or
// "$(APPDIR)", with case ignored, becomes "." or the program's folder; "$(APPDIR)/libs" becomes
// that folder plus "/libs/". The first regular file found is answered as an absolute path, and an
// empty string means none was found.
QString TatCustomScripter::FindFileInSearchPath(const QString& compiledName,
                                                const QString& sourceName) const {
    static const QString curDir = QStringLiteral("$(CURDIR)");
    static const QString appDir = QStringLiteral("$(APPDIR)");
    for (const QString& line : FLibOptions.SearchPath) {
        if (line.trimmed().isEmpty()) continue;
        QString folder = line;
        if (line.left(curDir.size()).compare(curDir, Qt::CaseInsensitive) == 0)
            folder = QStringLiteral(".") + line.mid(curDir.size());
        else if (line.left(appDir.size()).compare(appDir, Qt::CaseInsensitive) == 0)
            folder = programFolder() + line.mid(appDir.size());
        if (!folder.endsWith(u'/')) folder += u'/';
        for (const QString& name : {compiledName, sourceName}) {
            const QFileInfo candidate(folder + name);
            if (candidate.isFile()) return candidate.absoluteFilePath();
        }
    }
    return QString();
}

} // namespace vorn

/*
 * Implements a compiled script unit, its list of used units and the collection that owns units.
 * Construction builds the parts a unit needs: a refactor helper, its info, its breaks, a parser,
 * one machine when a scripter is present, and a default-instance list whose first entry is an
 * internal object with its own class. Compiling clears the unit, checks the syntax, generates code
 * from the tree, resolves references and sets the compiled flags. Source edits, compiles and
 * clears are refused while the machine runs. Debug scripts are linked to an original through
 * SetOriginalScript, and the collection holds on to a deleted unit whose machine is still running
 * until a later Delete or Clear.
 */
#include "engine/scripting/script_unit.h"

#include "engine/compiler/source_text.h"
#include "engine/compiler/syntax_parser.h"
#include "engine/model/engine_errors.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/line_breaks.h"
#include "engine/scripting/watch_debug.h"
#include "platform/rtl/scope_exit.h"

#include <QFile>
#include <QtGlobal>
#include <algorithm>

namespace vorn {

// Registers TatInternalObject with the type system under that name, so that rtti::classOf can find
// it when the constructor adds the internal instance.
VORN_RTTI_CLASS(TatInternalObject, rtti::ClassBuilder<TatInternalObject>("TatInternalObject"))

QString CompileErrorText(const QString& message, int row, int col) {
    // For example, "Syntax error" at row 3, column 7 gives "Syntax error." and a line break, then
    // "Source position: 3,7". ReportCompileError throws this text.
    return message + QStringLiteral(".\r\nSource position: %1,%2").arg(row).arg(col);
}

// The machine is bound to the given script. The constructor keeps it only when the result is
// non-null.
std::unique_ptr<TatVirtualMachine> ScriptUnitScripter::CreateMachine(TraDizedi& script) {
    return std::make_unique<TatVirtualMachine>(&script);
}

namespace {

// Runs a clean-up step and logs what it raised (nothing may leave a
// destructor); answers whether the step succeeded.
template <class F> bool logFailure(const char* step, F&& f) noexcept {
    try {
        f();
        return true;
    } catch (const Exception& e) {
        qWarning("Script unit clean-up (%s): %s: %s", step, qUtf8Printable(e.className()),
                 qUtf8Printable(e.message()));
    } catch (const std::exception& e) {
        qWarning("Script unit clean-up (%s): %s", step, e.what());
    } catch (...) {
        qWarning("Script unit clean-up (%s): unknown exception", step);
    }
    // Reached only after a caught exception. releaseInternalInstance uses this false to fall back
    // to cutting the members in place.
    return false;
}

// The item stored at `index` when it still has that name; else the nearest
// item of that name, searching outward from the index (below before above at
// each distance, the one above winning when both match).
template <class Items, class T> T* itemByIndexOrName(const Items& items, int index, const QString& name) {
    const int count = items.Count();
    // Fast path: the stored index still holds an item of that name.
    if (index >= 0 && index < count) {
        T* item = items.Items(index);
        if (rtti::sameName(item->Name(), name)) return item;
    }
    // An index outside the list searches from just outside its nearer end,
    // so the first step reaches the end item itself.
    const long long from = index < 0 ? -1 : std::min<long long>(index, count);
    // Example with count 5: index 7 gives from 5, and d=1 finds item 4 (the last). Index -3 gives
    // from -1, and d=1 finds item 0. For index 2, d=1 tests item 3 before item 1, and d=2 tests
    // item 4 before item 0. The loop ends once both sides leave the list.
    for (long long d = 1; from - d >= 0 || from + d < count; ++d) {
        const long long above = from + d;
        if (above >= 0 && above < count && rtti::sameName(items.Items(int(above))->Name(), name))
            return items.Items(int(above));
        const long long below = from - d;
        if (below >= 0 && below < count && rtti::sameName(items.Items(int(below))->Name(), name))
            return items.Items(int(below));
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- used units

TatUsedUnit* TatUsedUnits::Add() {
    // Each unit lives in its own heap object, so returned pointers stay valid when the vector
    // grows.
    m_items.push_back(std::make_unique<TatUsedUnit>());
    return m_items.back().get();
}

// Returns the first unit whose name matches under rtti::sameName, or null.
TatUsedUnit* TatUsedUnits::FindByName(const QString& name) const {
    for (const auto& unit : m_items)
        if (rtti::sameName(unit->UnitName, name)) return unit.get();
    return nullptr;
}

TatUsedUnit* TatUsedUnits::Items(int index) const {
    // Any index outside 0..Count()-1 goes to ListIndexError before the vector is touched.
    if (index < 0 || index >= Count()) ListIndexError(index);
    return m_items[std::size_t(index)].get();
}

// ---------------------------------------------------------------- construction

TraDizedi::TraDizedi(TraDizedis* collection, TRefactorClass refactorClass)
    : m_collection(collection), m_scripter(collection ? collection->Scripter() : nullptr) {
    // A refactor factory can be supplied. Without one the unit gets the base TraDizediRefactor.
    m_refactor = refactorClass ? refactorClass(this) : std::make_unique<TraDizediRefactor>(this);
    m_scriptInfo = std::make_unique<TraDizediInfo>(this);
    m_breaks = std::make_unique<TraDizediBreaks>(*this);
    m_parser = std::make_unique<TatSyntaxParser>();
    // Without a scripter no machine is made. CheckMachine then ends every compile or clear with
    // NoMachineError.
    if (m_scripter)
        if (auto machine = m_scripter->CreateMachine(*this)) m_machines.push_back(std::move(machine));
    // The instance list is built even without a scripter, with a null class list in that case.
    TatClasses* classes = m_scripter ? m_scripter->machineClasses() : nullptr;
    m_defInstances = std::make_unique<TatObjects>(classes);

    // The internal instance: a class of this script's own for its script-level
    // objects and properties.
    m_internalObject = std::make_unique<TatInternalObject>();
    // The class name carries the internal object's address as a decimal number, which is unique
    // among live units. releaseInternalInstance explains what happens when an address is reused.
    const QString className = QStringLiteral("TatInternalObject%1")
                                  .arg(quintptr(reinterpret_cast<std::uintptr_t>(m_internalObject.get())));
    TatObject* entry =
        m_defInstances->Add(m_internalObject.get(), rtti::classOf<TatInternalObject>(), QString(), className);
    // AddObject, RemoveObject and DefineProp work on this class. The entry is item 0, which
    // IntInstance returns.
    m_internalClass = entry->atClass();
}

TraDizedi::~TraDizedi() {
    // The line breaks first: freeing them restores the instructions they
    // patched, here and in derived scripts, while those still exist.
    logFailure("breaks", [&] { m_breaks->Clear(); });
    // Unlinks this script from its original and clears the back-pointer of every derived script,
    // so that none of them is left pointing at a destroyed unit.
    logFailure("derived scripts", [&] {
        SetOriginalScript(nullptr);
        detachDerivedScripts();
    });
    // The callback runs while the unit is still whole: its machine, info and internal class still
    // exist.
    if (OnDestroy) logFailure("OnDestroy", [&] { OnDestroy(*this); });
    // Clear begins with CheckMachine, so it is skipped for a unit that never got a machine.
    if (VirtualMachine()) logFailure("Clear", [&] { Clear(); });
    m_usedUnits.Clear();
    m_machines.clear();
    // Done last because earlier steps, such as Clear, may still reach the internal class or the
    // default instances.
    releaseInternalInstance();
}

void TraDizedi::detachDerivedScripts() noexcept {
    // The moved-from vector is in a valid but unspecified state, so it is cleared explicitly
    // before the loop.
    const std::vector<TraDizedi*> derived = std::move(m_derivedScripts);
    m_derivedScripts.clear();
    for (TraDizedi* script : derived)
        script->m_originalScript = nullptr;
}

void TraDizedi::releaseInternalInstance() noexcept {
    // Puts the unit's own list and class back first, so that a borrowed class is never emptied and
    // the unit's own list is the one freed.
    RestoreDefaultInstances();
    // The class stays in the registry so class indexes in other compiled code
    // stay valid, but it is emptied: a later unit whose internal object lands
    // at the same address gets this class back and must not reach the objects
    // and values registered for this one.
    if (m_internalClass) {
        TatClass* cls = m_internalClass;
        m_internalClass = nullptr;
        // Any property or method that linked code still uses blocks ClearMembers.
        bool usedByCode = false;
        for (const auto& p : cls->Properties())
            usedByCode = usedByCode || p->UsedByCode();
        for (const auto& m : cls->Methods())
            usedByCode = usedByCode || m->UsedByCode();
        // Refused while linked code calls a copy bound to one of them: then
        // they are kept and cut as below.
        const bool cleared = !usedByCode && logFailure("internal class", [&] { cls->ClearMembers(); });
        if (!cleared) {
            // Compiled code refers to members by index: keep the entries in
            // place and cut everything they lead to.
            for (const auto& p : cls->Properties()) {
                // Getter, setter, value and class links are emptied, so a reused entry leads to
                // nothing of this unit.
                p->FGetter = TGenericProc{};
                p->FSetter = TGenericProc{};
                p->FValue = Variant();
                p->FPropertyClass = nullptr;
                p->FVirtualClass = nullptr;
            }
            for (const auto& m : cls->Methods()) {
                // Procedure and code are cut, so a call through a kept index reaches neither this
                // unit's code nor its objects.
                m->FProc = TGenericProc{};
                m->FCode = nullptr;
            }
            cls->FDefaultProperty = nullptr;
        }
    }
    // Frees the instance list while the internal object it refers to still exists.
    m_defInstances.reset();
    if (m_internalObject) {
        // The object leaves the live-object registry before it is freed.
        LiveObjects::remove(m_internalObject.get());
        m_internalObject.reset();
    }
}

// ---------------------------------------------------------------- virtual operations

QString TraDizedi::EncodeSingleAssign(const QString&, const QString&) {
    // The base unit has no dialect to write an assignment in, so any call that reaches this
    // version raises InternalError.
    InternalError(QStringLiteral("Abstract error: the script has no dialect"));
}

int TraDizedi::DeclareEventHandler(const QString& routineName) {
    // Without a refactor helper nothing is declared and the answer is 0.
    return m_refactor ? m_refactor->DeclareRoutine(routineName) : 0;
}

void TraDizedi::Clear() {
    CheckMachine();
    // A re-entrant call, for example through a scripter callback made during the steps below,
    // returns at once. The ScopeExit resets the guard even when a step throws.
    if (m_clearingScript) return;
    m_clearingScript = true;
    ScopeExit cleared([&] { m_clearingScript = false; });
    if (VirtualMachine()->Running())
        FatalError(QStringLiteral("Cannot clear script while script is running."));
    if (m_scripter) {
        // During a compile or a refactor the attached events are left alone. A full compile
        // removes them itself at its end with false.
        if (!m_compiling && m_refactoring <= 0) m_scripter->RemoveAttachedEvents(*this, true);
        m_scripter->DisposeDLL(*this);
        m_scripter->UnregisterScript(*this);
    }
    // A debug script keeps its info, which describes the original's routines.
    if (!IsDebugScript()) m_scriptInfo->Clear();
    // Keeps only the first machine and frees every other one.
    m_machines.resize(1);
    VirtualMachine()->Clear();
    ResetCodeGeneration();
    m_compiled = false;
    m_silentCompiled = false;
    m_solvedAddressing = false;
    CurrentRoutine = nullptr;
    m_usedUnits.Clear();
    m_fileName.clear();
    m_codeStream.clear();
    // Drops any code stream still pending, so it cannot be read into the now empty machine.
    m_pendingStream.reset();
}

void TraDizedi::Compile() {
    internalCompile(false);
}

void TraDizedi::SilentCompile() {
    internalCompile(true);
}

void TraDizedi::internalCompile(bool silent) {
    CheckMachine();
    // Resets the silent flag and the compiling flag on every exit, including a thrown compile
    // error.
    ScopeExit flags([&] {
        SetSilentCompilation(false);
        m_compiling = false;
    });
    SetSilentCompilation(silent);
    m_compiling = true;

    if (VirtualMachine()->Running())
        FatalError(QStringLiteral("Cannot compile script while script is running."));
    if (m_scripter) m_scripter->BeforeCompile();
    // Clear runs with m_compiling already true, so it skips RemoveAttachedEvents. Events are kept
    // until the compile succeeds.
    Clear();

    {
        // The tree serves only the code generation: give its memory back as soon as
        // the scan ends, however it ends.
        ScopeExit freeTree([&] { m_parser->FreeTree(); });
        // Equal names and texts of the new instructions share one copy.
        const CodeTextPool texts;
        PrepareCodeDuringParse();
        // Only a syntax check. The code is generated by GenerateCode from the tree the parser
        // built.
        const TParsingResults result = m_parser->CheckLanguage();
        if (result.Result != srCorrect) {
            int row = 0;
            int col = 0;
            // A string without its closing delimiter takes the rest of the
            // text, so the parse fails at the end: the fault is where it opens.
            const int unterminated = m_parser->UnterminatedStringPos();
            // An unterminated position of 0 or less means no such string, and the furthest parsed
            // position is used. The chosen position minus one is converted to a row and column.
            GetRowColFromSource((unterminated > 0 ? unterminated : result.MaxInputPos) - 1, row, col);
            CompileError(m_parser->DepthExceeded() ? QStringLiteral("Nesting too deep")
                                                   : QStringLiteral("Syntax error"),
                         row, col);
        }
        GenerateCode();
    }
    // Runs after the tree is freed: references are resolved on the generated code alone.
    SolveUndefinedReferences();
    ReleaseGenerationTables();

    // A silent compile sets only m_silentCompiled. SetCompiled(true) after a silent compile
    // therefore compiles again in full.
    m_compiled = !silent;
    m_silentCompiled = true;
    m_scriptInfo->CodeSize = CodeLine() + 1;
    m_scriptInfo->UnitName = m_unitName;
    if (!silent && !IsDebugScript()) {
        // The code is final: its positions are rewritten when first read, most
        // runs never read one.
        DeferDebugPositions();
        beginCodeStream(false);
    }
    // Only a full compile reaches this point; a failed one has thrown earlier.
    if (!silent && m_scripter) m_scripter->RemoveAttachedEvents(*this, false);
}

void TraDizedi::GenerateCode() {
    m_parser->ScanSyntaxTree();
}

void TraDizedi::SetCompiled(bool value) {
    // Setting the current state again does nothing. Otherwise true compiles and false clears.
    if (value == m_compiled) return;
    if (value)
        Compile();
    else
        Clear();
}

// ---------------------------------------------------------------- source lines

void TraDizedi::SetSourceCode(const QStringList& lines) {
    m_sourceCode.SetLines(lines);
    sourceCodeChange();
}

void TraDizedi::SetSourceText(const QString& text) {
    // Raw text is first turned into source text and stored as one text, while SetSourceCode stores
    // lines.
    m_sourceCode.SetText(SourceTextFromRaw(text));
    sourceCodeChange();
}

void TraDizedi::sourceCodeChange() {
    // The guard stops the restore below from being handled as a new change.
    if (m_rollbackSourceCode) return;
    if (VirtualMachine() && VirtualMachine()->Running()) {
        {
            m_rollbackSourceCode = true;
            ScopeExit rolledBack([&] { m_rollbackSourceCode = false; });
            // Puts back the lines the parser holds, which the running code was built from, before
            // the change is refused.
            m_sourceCode.SetLines(m_parser->Strings());
        }
        FatalError(QStringLiteral("Cannot change script source code while script is running."));
    }
    // The parser gets whichever form the source holds, text or lines.
    if (m_sourceCode.HasText())
        m_parser->SetText(m_sourceCode.Text());
    else
        m_parser->SetStrings(m_sourceCode.Lines());
    if (m_refactor) m_refactor->SetDirtySource();
    if (m_scripter) m_scripter->ClearStoredCode();
    // Any source change discards the compiled code, and the unit must be compiled again.
    Clear();
    if (!IsDebugScript() && m_scripter) m_scripter->SourceCodeChanged(*this);
}

// ---------------------------------------------------------------- debug scripts

void TraDizedi::SetOriginalScript(TraDizedi* script) {
    // Leaves the derived list of the former original before joining the new one.
    if (m_originalScript) {
        auto& list = m_originalScript->m_derivedScripts;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    m_originalScript = script;
    if (script) {
        // This script's machine may run the original's code and report its
        // positions, which it reads as rows and columns.
        script->ReadyDebugPositions();
        // After linking, the original's breakpoints are updated, so they also patch this derived
        // script.
        script->m_derivedScripts.push_back(this);
        script->UpdateBreakpoints();
    }
}

void TraDizedi::BorrowDefaultInstances(const TraDizedi& from) {
    // Copies each entry of the other unit's list into a new list over this unit's class list, so
    // later changes to the copy do not reach the source list.
    auto copy = std::make_unique<TatObjects>(m_defInstances->FClasses);
    for (const auto& entry : *from.m_defInstances) {
        auto item = std::make_unique<TatObject>(copy.get());
        item->Assign(*entry);
        copy->Append(std::move(item));
    }
    // Only the first borrow saves the unit's own list and class. Later borrows replace the copy
    // while the saved pair stays.
    if (!m_ownDefInstances) {
        m_ownDefInstances = std::move(m_defInstances);
        m_ownInternalClass = m_internalClass;
    }
    m_defInstances = std::move(copy);
    m_internalClass = from.m_internalClass;
}

void TraDizedi::RestoreDefaultInstances() noexcept {
    // Without a borrow there is nothing to restore. Otherwise the unit's own list and class return
    // and the copy is freed.
    if (!m_ownDefInstances) return;
    m_defInstances = std::move(m_ownDefInstances);
    m_internalClass = m_ownInternalClass;
    m_ownInternalClass = nullptr;
}

TSimplifiedCode* TraDizedi::OriginalRoutineEntry(const QString& name) const {
    if (m_originalScript) m_originalScript->ReadyDebugPositions();
    const TatRoutineInfo* routine = m_scriptInfo->RoutineByName(name);
    // The debug script's main routine has no declaration instruction of its own and maps to
    // DebugScriptMainEntry.
    if (routine && routine == DebugScriptMainRoutine) return DebugScriptMainEntry;
    return routine ? routine->DeclarationInstruction : nullptr;
}

// ---------------------------------------------------------------- variables

TatVariableInfo* TraDizedi::DeclareVariable(const QString& name, std::int32_t argIndex,
                                            TatArgumentModifier modifier, bool global,
                                            std::int32_t sourcePos) {
    // -1 means the current scan position is used.
    if (sourcePos == -1) sourcePos = ScanningInputPos();
    if (global) {
        // A global name may be declared once. A second declaration raises a compile error at the
        // scan position.
        if (m_scriptInfo->Globals().FindByName(name))
            CompileError(QStringLiteral("Redeclaration of global identifier '%1'").arg(name),
                         ScanningInputPos());
        TatVariableInfo* variable = m_scriptInfo->Globals().Add();
        variable->SetVarName(name);
        variable->ArgIndex = argIndex;
        variable->Modifier = modifier;
        variable->Global = true;
        variable->DeclarationSourcePos = sourcePos;
        return variable;
    }
    // A local variable needs a routine being compiled. Without one this is an internal error, not
    // a compile error.
    if (!CurrentRoutine)
        InternalError(QStringLiteral("No routine to declare the variable '%1' in").arg(name));
    if (CurrentRoutine->VariableByName(name))
        CompileError(QStringLiteral("Redeclaration of identifier '%1'").arg(name), sourcePos);
    return CurrentRoutine->DeclareVariable(name, sourcePos, argIndex, modifier);
}

TatVariableInfo* TraDizedi::RegisterVariableReference(const QString& identifier) {
    // Lookup order: the current routine's locals, then globals, then an implicit local
    // declaration.
    if (CurrentRoutine)
        if (TatVariableInfo* local = CurrentRoutine->VariableByName(identifier)) return local;
    if (TatVariableInfo* global = m_scriptInfo->Globals().FindByName(identifier)) return global;
    const bool explicitOnly = m_scripter && m_scripter->OptionExplicit();
    // Implicit declaration is allowed without OptionExplicit, and in silent compiles even with it.
    // Either way there must be a current routine.
    if ((!explicitOnly || SilentCompilation()) && CurrentRoutine)
        return CurrentRoutine->DeclareVariable(identifier, ScanningInputPos(), -1, moNone);
    CompileError(QStringLiteral("Undeclared variable '%1'").arg(identifier), ScanningInputPos());
    // Reached only if CompileError returns without throwing.
    return nullptr;
}

void TraDizedi::constantStoreError(const TatVariableInfo& variable) {
    CompileError(QStringLiteral("Cannot assign a value to constant '%1'").arg(variable.VarName()),
                 ScanningInputPos());
}

// ---------------------------------------------------------------- objects

TatObject* TraDizedi::IntInstance() const {
    // Null when the list is gone or empty. Otherwise item 0, which is the internal object unless
    // the list was borrowed.
    return m_defInstances && m_defInstances->Count() ? m_defInstances->Items(0) : nullptr;
}

void* TraDizedi::LoadLibrary(const QString& name, bool isDefault) {
    return m_scripter ? m_scripter->LoadLibrary(name, isDefault, SilentCompilation()) : nullptr;
}

TatClass* TraDizedi::UsesObject(void* object, const rtti::ClassInfo* cls, const QString& name,
                                const QString& className) {
    // Adds an entry to the default instances and answers the class made for it.
    return m_defInstances->Add(object, cls, name, className)->atClass();
}

void TraDizedi::UnuseObject(const QString& className) {
    if (TatObject* entry = m_defInstances->FindInstanceByClassName(className)) m_defInstances->Remove(entry);
}

void TraDizedi::AddObject(const QString& name, void* object, const rtti::ClassInfo* cls) {
    // After releaseInternalInstance the class is null, and adding or removing objects does
    // nothing.
    if (m_internalClass) m_internalClass->AddObject(name, object, cls);
}

void TraDizedi::RemoveObject(const QString& name) {
    if (m_internalClass) m_internalClass->RemoveProperty(QStringView(name));
}

TatProperty* TraDizedi::DefineProp(const QString& name, TatTypeKind dataType, TMachineProc getter,
                                   TMachineProc setter, const rtti::ClassInfo* propertyClass,
                                   bool isClassProp, std::int32_t indexCount) {
    // Without an internal class no property is defined and the answer is null.
    if (!m_internalClass) return nullptr;
    return m_internalClass->DefineProp(name, dataType, getter, setter, propertyClass, isClassProp,
                                       indexCount);
}

void TraDizedi::DoUnknownElement(TElementContext& context) {
    if (m_scripter) m_scripter->DoUnknownElement(context);
}

// ---------------------------------------------------------------- machines, errors, positions

void TraDizedi::CheckMachine() const {
    if (!VirtualMachine()) NoMachineError();
}

void TraDizedi::CheckScriptFormClass() const {
    // Script forms stay refused: every call raises.
    NoScriptFormClassError();
}

QString TraDizedi::GetFormFileAsString(const QString& name) {
    const QString fileName = m_scripter ? m_scripter->FindFormFile(name) : QString();
    QFile file(fileName);
    // An empty file name or a file that cannot be opened both raise the same runtime error, which
    // names the form and not the path.
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        RuntimeError(QStringLiteral("Cannot find form file \"%1\".").arg(name));
    // An empty file has no lines (not one empty line).
    const QString text = QString::fromUtf8(file.readAll());
    return text.isEmpty() ? QString() : SourceTextFromRaw(text);
}

std::unique_ptr<MachineDebugger> TraDizedi::createDebugger(TatVirtualMachine& machine) {
    return CreateMachineDebugger(machine);
}

void TraDizedi::addOneShotLineBreak(int line) {
    TraDizediBreak* lineBreak = m_breaks->Add();
    lineBreak->SetAutoDestroy(true);
    lineBreak->SetLine(line);
    // The line's instruction already has a breakpoint, which stops the run
    // there: the one-shot break, left unarmed, would wait for a later compile
    // and then take the instruction before the host's own breakpoint.
    if (!lineBreak->BreakList().empty() || !VirtualMachine() || !ExpandedDebugInfo() || !Compiled() ||
        !SolvedAddressing())
        return;
    const TSimplifiedCode* target =
        TraDizediBreakPoints::BreakTarget(VirtualMachine()->InstructionByLine(line));
    // The line's target is already a breakpoint instruction, so the one-shot break is dropped.
    if (target && target->OpCode == inBreakPoint) m_breaks->Delete(lineBreak);
}

void TraDizedi::DoBreakpointStop() {
    if (m_scripter) m_scripter->DoBreakpointStop();
}

// Unlike expandDebugInfo, this also readies the positions, so rows and columns can be read right
// away.
void TraDizedi::ExpandDebugInfo(bool requiresCompilation) {
    settleDebugPositions(requiresCompilation);
    ReadyDebugPositions();
    UpdateBreakpoints();
}

void TraDizedi::expandDebugInfo() {
    settleDebugPositions(false);
    UpdateBreakpoints();
}

void TraDizedi::settleDebugPositions(bool requiresCompilation) {
    // A normal compile defers the positions to their first reader: the
    // compile and link asked for here still happen.
    if (DebugPositionsSettled() && !(requiresCompilation && (!m_compiled || !m_solvedAddressing))) return;
    CheckMachine();
    if (requiresCompilation) {
        if (!m_compiled) Compile();
        if (!m_solvedAddressing) VirtualMachine()->SolveAbsoluteAddressing();
    }
    if (!DebugPositionsSettled()) ExpandDebugPositions();
}

void TraDizedi::UpdateBreakpoints() {
    m_breaks->UpdateAll();
}

void TraDizedi::ReportCompileError(const QString& message, int row, int col) {
    // The scripter may raise the error itself. When it returns, the throw below still ends the
    // compile.
    if (m_scripter) m_scripter->InternalCompileError(message, row, col, *this);
    // Without a scripter to raise it, a full compile still ends here: going
    // on would report a broken script as compiled.
    throw EatCompileError(CompileErrorText(message, row, col));
}

void TraDizedi::ReportRuntimeError(const QString& message) {
    // Without a scripter a runtime error is dropped, and the callers then answer null.
    if (m_scripter) m_scripter->InternalRuntimeError(message, *this);
}

int TraDizedi::globalCount() const {
    return m_scriptInfo->Globals().Count();
}

bool TraDizedi::hasRoutine(const QString& name) const {
    return m_scriptInfo->RoutineByName(name) != nullptr;
}

bool TraDizedi::isByRefArgument(const QString& routine, int index) const {
    const TatRoutineInfo* info = routine.isEmpty() ? nullptr : m_scriptInfo->RoutineByName(routine);
    // Arguments are the routine's first variables. Index 1 is by reference only when it is below
    // ArgCount, lies in the variable list and has the moVar modifier.
    return info && index >= 0 && index < info->ArgCount && index < info->Variables().Count() &&
           info->Variables().Items(index)->Modifier == moVar;
}

TatClass* TraDizedi::findClass(int index, const QString& name) {
    TatClasses* classes = m_scripter ? m_scripter->machineClasses() : nullptr;
    if (!classes) return nullptr;
    // The index stored in compiled code is tried first. When the class list has changed, the
    // search falls back to the name.
    TatClass* found = itemByIndexOrName<TatClasses, TatClass>(*classes, index, name);
    // The error may be dropped without a scripter, so callers must handle a null class.
    if (!found) ReportRuntimeError(notRegisteredText("Class", name));
    return found;
}

QString TraDizedi::notRegisteredText(const char* kind, const QString& name) {
    return QStringLiteral("Error in loaded compiled code: %1 \"%2\" not registered")
        .arg(QLatin1String(kind), name);
}

template <class Item, class List>
Item* TraDizedi::findMember(const TatClass& owner, List& list, int index, const QString& name,
                            const char* kind) {
    Item* found = itemByIndexOrName<List, Item>(list, index, name);
    // For example, method Bar of class TFoo gives: Error in loaded compiled code: Method
    // "TFoo.Bar" not registered.
    if (!found) ReportRuntimeError(notRegisteredText(kind, owner.Name() + u'.' + name));
    return found;
}

TatProperty* TraDizedi::findProperty(TatClass* owner, int index, const QString& name) {
    return owner ? findMember<TatProperty>(*owner, owner->Properties(), index, name, "Property") : nullptr;
}

TatMethod* TraDizedi::findMethod(TatClass* owner, int index, const QString& name) {
    return owner ? findMember<TatMethod>(*owner, owner->Methods(), index, name, "Method") : nullptr;
}

int TraDizedi::internalClassIndex() const {
    TatClasses* classes = m_scripter ? m_scripter->machineClasses() : nullptr;
    // The answer is -1 when there is no class list or the internal class is already released.
    return classes && m_internalClass ? classes->IndexOfItem(m_internalClass) : -1;
}

void* TraDizedi::defaultInstanceObject(int number) const {
    // Any number outside the list, or a freed list, gives null instead of an error.
    if (!m_defInstances || number < 0 || number >= m_defInstances->Count()) return nullptr;
    return m_defInstances->Items(number)->FInstance;
}

TatMachineInterface* TraDizedi::ScriptMachine() {
    TatVirtualMachine* machine = VirtualMachine();
    return machine ? &machine->MachineInterface() : nullptr;
}

TatClasses* TraDizedi::ScriptClasses() {
    return m_scripter ? m_scripter->machineClasses() : nullptr;
}

// ---------------------------------------------------------------- collection

TraDizedis::TraDizedis(ScriptUnitScripter* scripter) : m_scripter(scripter) {
    // The default factory, used when the scripter gives no script of its own.
    m_itemClass = [](TraDizedis& scripts) { return std::make_unique<TraDizedi>(&scripts); };
}

TraDizedis::~TraDizedis() {
    // Destroys every unit through Clear, so the scripter is told about each one first.
    Clear();
}

TraDizedi* TraDizedis::Add() {
    // The scripter may supply a unit or return null, and null falls back to the factory.
    std::unique_ptr<TraDizedi> script = m_scripter ? m_scripter->CreateDefaultScript(*this) : nullptr;
    if (!script) script = m_itemClass(*this);
    m_items.push_back(std::move(script));
    return m_items.back().get();
}

TraDizedi* TraDizedis::Items(int index) const {
    if (index < 0 || index >= Count()) ListIndexError(index);
    return m_items[std::size_t(index)].get();
}

int TraDizedis::IndexOf(const TraDizedi* script) const {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == script) return int(i);
    return -1;
}

TraDizedi* TraDizedis::FindByUnitName(const QString& name) const {
    for (const auto& script : m_items)
        if (rtti::sameName(script->UnitName(), name)) return script.get();
    return nullptr;
}

namespace {

bool machineRunning(const TraDizedi& script) {
    return script.VirtualMachine() && script.VirtualMachine()->Running();
}

} // namespace

void TraDizedis::Delete(TraDizedi* script) {
    // Units kept earlier are freed first when their machines have stopped.
    releaseReturned();
    const int index = IndexOf(script);
    // A script not in this collection is ignored.
    if (index < 0) return;
    // The scripter is told while the unit is still listed and whole.
    if (m_scripter) m_scripter->ScriptRemoved(*script);
    std::unique_ptr<TraDizedi> doomed = std::move(m_items[std::size_t(index)]);
    m_items.erase(m_items.begin() + index);
    // Its machine is still on the call stack: destroying it now would pull
    // the running code from under it.
    if (machineRunning(*doomed)) {
        m_leftWhileRunning.push_back(std::move(doomed));
        return;
    }
    doomed.reset();
}

void TraDizedis::releaseReturned() {
    // Moved out first: destroying a unit may delete others.
    std::vector<std::unique_ptr<TraDizedi>> returned;
    for (auto& script : m_leftWhileRunning)
        if (!machineRunning(*script)) returned.push_back(std::move(script));
    // Drops the null slots left by the moves. The units themselves are destroyed when the local
    // vector goes out of scope, after the kept list is consistent again.
    std::erase(m_leftWhileRunning, nullptr);
}

void TraDizedis::Clear() {
    releaseReturned();
    // Last first, so that scripts derived from earlier ones go before them.
    while (!m_items.empty()) {
        // Each unit is announced to the scripter before it leaves the list and is destroyed.
        if (m_scripter) m_scripter->ScriptRemoved(*m_items.back());
        std::unique_ptr<TraDizedi> doomed = std::move(m_items.back());
        m_items.pop_back();
        doomed.reset();
    }
}

} // namespace vorn

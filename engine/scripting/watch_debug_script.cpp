// Debug scripts on the live machine: a script compiled against the routine the
// machine is paused in and run as a continuation of that routine, on its
// stack, with every register put back afterwards.

#include "engine/model/engine_errors.h"
#include "engine/model/script_info.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/script_unit.h"
#include "engine/scripting/watch_debug.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/sys_errors.h"

namespace vorn {

void CompileDebugScript(TatVirtualMachine& machine, TraDizedi& script) {
    auto* paused = dynamic_cast<TraDizedi*>(machine.Script());
    const TSimplifiedCode* prepare = machine.PrepareInstruction();
    // Only inside a routine: its frame is what the debug script continues.
    if (!prepare || !paused || &script == paused) RaiseAbort();

    TraDizediInfo& info = *script.ScriptInfo();
    info.SetRoutines(paused->ScriptInfo()->Routines());
    info.SetGlobals(paused->ScriptInfo()->Globals());

    ScopeExit giveBack([&] { script.RestoreDefaultInstances(); });
    script.BorrowDefaultInstances(*paused);
    if (!script.DefInstances() || script.DefInstances()->Count() <= 0)
        InternalError(QStringLiteral("CompileDebugScript error: FDefInstances.Count must be > 0 (raDizedi)"));

    TatRoutineInfo* routine = info.RoutineByName(prepare->vString.text());
    if (!routine) RaiseAbort();
    script.DebugScriptMainRoutine = routine;
    // Compiling makes the debug block the routine's declaration; a call of the
    // routine by name still runs the live one.
    script.DebugScriptMainEntry = routine->DeclarationInstruction;

    // The values the paused routine pushed above its locals get variables of
    // their own, so that what the debug script declares lies above them.
    const int pushed = machine.StackTop() - (machine.StackBase() + prepare->vInteger);
    for (int i = 1; i <= pushed; ++i)
        routine->DeclareVariable(QStringLiteral("#stack") + QString::number(i), 0, -1, moNone);

    script.Compile();
    TSimplifiedCode* entry = routine->DeclarationInstruction;
    if (!entry) InternalError(QStringLiteral("Debugger script has no main block"));
    // Only the slots the debug script added are reserved when it runs.
    entry->vInteger -= prepare->vInteger;

    TatVirtualMachine* own = script.VirtualMachine();
    own->SolveAbsoluteAddressing();
    script.ExpandDebugInfo(false);

    // Everything bound to the debug script's own machine now runs on this one.
    for (TSimplifiedCode* code = script.FirstInstruction(); code; code = code->Next) {
        if (IsHostMemberCall(code->OpCode) && code->vProc.data == own) {
            code->vProc.data = &machine;
            own->HostProcRewritten(*code);
        }
    }
}

namespace {

// Reads the watch result variable the debug script assigned, while the
// paused routine's frame is still the machine's.
void storeWatchResult(TatVirtualMachine& machine, TraDizedi& script, TatRoutineInfo& routine,
                      TraDizedierWatch* scripterWatch, TatDebugWatch* debugWatch) {
    if (!scripterWatch && !debugWatch) return;
    int slot = -1;
    if (const TatVariableInfo* global = script.ScriptInfo()->Globals().FindByName(WatchResultVariable()))
        slot = global->VarIndex();
    else if (const TatVariableInfo* local = routine.VariableByName(WatchResultVariable()))
        slot = machine.StackBase() + local->VarIndex();
    if (slot < 0 || slot >= TatVirtualMachine::kStackSize) {
        if (scripterWatch) scripterWatch->SetWatchStatus(wsRuntimeError);
        if (debugWatch) debugWatch->SetWatchStatus(wsRuntimeError);
        return;
    }
    const Variant value = machine.StackSlot(slot).followed();
    if (scripterWatch) scripterWatch->StoreResult(value);
    if (debugWatch) {
        debugWatch->SetLastResult(value);
        debugWatch->SetWatchStatus(wsEvaluated);
    }
}

// The debugger a script unit gives each of its machines: the machine's
// watches and its in-process scripts, compiled as debug scripts of the unit's
// collection.
class ScriptMachineDebugger final : public MachineDebugger {
public:
    explicit ScriptMachineDebugger(TatVirtualMachine& machine) : m_machine(machine), m_watches(machine) {}

    TatDebugWatches& watches() override { return m_watches; }
    void codeCleared() override { m_watches.CodeCleared(); }

    void inProcessExecute(const QString& scriptText) override {
        auto* paused = dynamic_cast<TraDizedi*>(m_machine.Script());
        TraDizedis* scripts = paused ? paused->Collection() : nullptr;
        if (!scripts) InternalError(QStringLiteral("Script is not running for debug"));
        TraDizedi* script = scripts->Add();
        ScopeExit freeScript([&] { scripts->Delete(script); });
        script->SetIsDebugScript(true);
        script->SetSourceText(scriptText);
        CompileDebugScript(m_machine, *script);
        ExecuteDebugScript(m_machine, *script, nullptr, nullptr);
    }

private:
    TatVirtualMachine& m_machine;
    TatDebugWatches m_watches;
};

} // namespace

void ExecuteDebugScript(TatVirtualMachine& machine, TraDizedi& script, TraDizedierWatch* scripterWatch,
                        TatDebugWatch* debugWatch) {
    TSimplifiedCode* first = script.FirstInstruction();
    TatRoutineInfo* routine = script.DebugScriptMainRoutine;
    if (!script.Compiled() || !first || !routine || !routine->DeclarationInstruction)
        InternalError(QStringLiteral("Debugger script not compiled"));
    machine.ExecuteDebugCode(first, routine->DeclarationInstruction->vInteger,
                             [&] { storeWatchResult(machine, script, *routine, scripterWatch, debugWatch); });
}

std::unique_ptr<MachineDebugger> CreateMachineDebugger(TatVirtualMachine& machine) {
    return std::make_unique<ScriptMachineDebugger>(machine);
}

} // namespace vorn

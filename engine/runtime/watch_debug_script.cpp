// Debug scripts on the live machine: a script compiled against the routine the
// machine is paused in and run as a continuation of that routine, on its
// stack, with every register put back afterwards.

#include "engine/compiler/script_unit.h"
#include "engine/model/engine_errors.h"
#include "engine/model/script_info.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/runtime/watch_debug.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/sys_errors.h"

namespace vorn {

void TatVirtualMachine::CompileDebugScript(TraDizedi& script) {
    auto* paused = dynamic_cast<TraDizedi*>(FScript);
    // Only inside a routine: its frame is what the debug script continues.
    if (!FPrepareInstruction || !paused || &script == paused) RaiseAbort();

    TraDizediInfo& info = *script.ScriptInfo();
    info.SetRoutines(paused->ScriptInfo()->Routines());
    info.SetGlobals(paused->ScriptInfo()->Globals());

    ScopeExit giveBack([&] { script.RestoreDefaultInstances(); });
    script.BorrowDefaultInstances(*paused);
    if (!script.DefInstances() || script.DefInstances()->Count() <= 0)
        InternalError(QStringLiteral("CompileDebugScript error: FDefInstances.Count must be > 0 (raDizedi)"));

    TatRoutineInfo* routine = info.RoutineByName(FPrepareInstruction->vString);
    if (!routine) RaiseAbort();
    script.DebugScriptMainRoutine = routine;

    // The values the paused routine pushed above its locals get variables of
    // their own, so that what the debug script declares lies above them.
    const int pushed = FStackTop - (FStackBase + FPrepareInstruction->vInteger);
    for (int i = 1; i <= pushed; ++i)
        routine->DeclareVariable(QStringLiteral("#stack") + QString::number(i), 0, -1, moNone);

    script.Compile();
    TSimplifiedCode* entry = routine->DeclarationInstruction;
    if (!entry) InternalError(QStringLiteral("Debugger script has no main block"));
    // Only the slots the debug script added are reserved when it runs.
    entry->vInteger -= FPrepareInstruction->vInteger;

    TatVirtualMachine* own = script.VirtualMachine();
    own->SolveAbsoluteAddressing();
    script.ExpandDebugInfo(false);

    // Everything bound to the debug script's own machine now runs on this one.
    const TGenericProc compute = ComputeProc();
    for (TSimplifiedCode* code = script.FirstInstruction(); code; code = code->Next) {
        code->Compute = compute;
        if ((code->OpCode == inCallProc || code->OpCode == inCallClassProc) && code->vProc.data == own)
            code->vProc.data = this;
    }
}

void TatVirtualMachine::ExecuteDebugScript(TraDizedi& script, TraDizedierWatch* scripterWatch,
                                           TatDebugWatch* debugWatch) {
    TSimplifiedCode* first = script.FirstInstruction();
    TatRoutineInfo* routine = script.DebugScriptMainRoutine;
    if (!script.Compiled() || !first || !routine || !routine->DeclarationInstruction)
        InternalError(QStringLiteral("Debugger script not compiled"));

    const bool paused = FPaused, execHook = FCallExecHookEvent, halted = FHalted;
    TSimplifiedCode* const current = FCurrentInstruction;
    TSimplifiedCode* const next = FNextInstruction;
    const int stackTop = FStackTop;
    const Registers saved = registers();
    const bool resultSlotValid = FOutputBase >= 0 && FOutputBase < kStackSize;
    const Variant result = resultSlotValid ? FProcStack[FOutputBase] : Variant();
    ++m_debugScriptDepth;
    ScopeExit restore([&] {
        if (FHalted && !halted) {
            // Halted from a pause inside a routine the debug script called:
            // the halt ends the paused run too.
            FPaused = false;
            FCurrentInstruction = nullptr;
            FNextInstruction = nullptr;
        } else {
            FPaused = paused;
            FCurrentInstruction = current;
            FNextInstruction = next;
        }
        FCallExecHookEvent = execHook;
        FStackTop = stackTop;
        setRegisters(saved);
        if (resultSlotValid) FProcStack[saved.outputBase] = result;
        --m_debugScriptDepth;
    });

    FCurrentInstruction = first;
    FPaused = false;
    while (FCurrentInstruction) {
        FNextInstruction = FCurrentInstruction->Next;
        ComputeInstruction(*FCurrentInstruction);
        FCurrentInstruction = FNextInstruction;
    }
    FStackTop -= routine->DeclarationInstruction->vInteger;

    if (!scripterWatch && !debugWatch) return;
    int slot = -1;
    if (const TatVariableInfo* global = script.ScriptInfo()->Globals().FindByName(WatchResultVariable()))
        slot = global->VarIndex();
    else if (const TatVariableInfo* local = routine->VariableByName(WatchResultVariable()))
        slot = FStackBase + local->VarIndex();
    if (slot < 0 || slot >= kStackSize) {
        if (scripterWatch) scripterWatch->SetWatchStatus(wsRuntimeError);
        if (debugWatch) debugWatch->SetWatchStatus(wsRuntimeError);
        return;
    }
    const Variant value = FProcStack[slot].followed();
    if (scripterWatch) scripterWatch->StoreResult(value);
    if (debugWatch) {
        debugWatch->SetLastResult(value);
        debugWatch->SetWatchStatus(wsEvaluated);
    }
}

void TatVirtualMachine::InProcessExecute(const QString& scriptText) {
    if (!FRunning) InternalError(QStringLiteral("Script is not running for debug"));
    auto* paused = dynamic_cast<TraDizedi*>(FScript);
    TraDizedis* scripts = paused ? paused->Collection() : nullptr;
    if (!scripts) InternalError(QStringLiteral("Script is not running for debug"));
    TraDizedi* script = scripts->Add();
    ScopeExit freeScript([&] { scripts->Delete(script); });
    script->SetIsDebugScript(true);
    script->SetSourceText(scriptText);
    CompileDebugScript(*script);
    ExecuteDebugScript(*script, nullptr, nullptr);
}

} // namespace vorn

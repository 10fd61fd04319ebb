// The machine's debug commands. They are given while the machine sits in its
// pause loop (from the host's debug hook or a message handler inside the
// loop) and take effect when control returns to the loop: stepping commands
// execute an instruction here and now, line commands arm the auto-pause that
// the execution loop tests after each instruction, run-to commands arm a
// one-shot breakpoint. Each ends with the scripter's single debug hook.

#include "engine/runtime/debug_breakpoints.h"
#include "engine/runtime/virtual_machine.h"

#include "engine/model/engine_errors.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/sys_errors.h"

#include <algorithm>
#include <limits>

namespace vorn {

namespace {

// How many nested execution loops one debug code run counts for. Compiling
// and running it (and the host call that started it, such as the General
// library's Interpret) takes several times the native stack of a routine
// call, so text that interprets itself again and again reaches the nesting
// limit well before the native stack runs out.
constexpr int kDebugCodeNesting = 8;

} // namespace

TSimplifiedCode* TatVirtualMachine::pastOwnBreak(TSimplifiedCode* next) const {
    if (next && next->OpCode == inBreakPoint && FBreakPoints->BreakPointAt(next)) return next->Next;
    return next;
}

bool TatVirtualMachine::stepPausedRun() {
    FCurrentInstruction = pastOwnBreak(FNextInstruction);
    if (!FCurrentInstruction) return false;
    FNextInstruction = FCurrentInstruction->Next;
    ComputeInstruction(*FCurrentInstruction);
    return true;
}

void TatVirtualMachine::DebugTraceInto() {
    // Still paused while it runs: a routine call pauses again after the
    // callee's first instruction, in a nested pause loop.
    if (FPaused && !stepPausedRun()) SetPaused(false);
    ScripterSingleDebugHook();
}

void TatVirtualMachine::DebugStepOver() {
    if (FPaused) {
        SetPaused(false);
        if (stepPausedRun()) SetPaused(true);
    }
    ScripterSingleDebugHook();
}

void TatVirtualMachine::ArmLineStep(int fromLine, int maxLevel) {
    FAutoPause = true;
    FAutoPauseCurLine = fromLine;
    FMaxPauseStackLevel = maxLevel;
}

void TatVirtualMachine::stepByLine(int maxLevel) {
    if (FPaused) {
        ArmLineStep(DebugExecutionLine(), maxLevel);
        SetPausedFlag(false);
    }
    ScripterSingleDebugHook();
}

void TatVirtualMachine::DebugTraceIntoLine() {
    stepByLine(std::numeric_limits<std::int32_t>::max());
}

void TatVirtualMachine::DebugStepOverLine() {
    stepByLine(FDebugStackLevel);
}

void TatVirtualMachine::DebugRunUntilReturn() {
    stepByLine(FDebugStackLevel - 1);
}

void TatVirtualMachine::runToStop() {
    SetPaused(false);
    if (VirtualMachineScripter* scripter = Scripter(); !scripter || !scripter->setScripterRunning(true))
        if (!FRunning) SetRunning(true);
    ScripterSingleDebugHook();
}

void TatVirtualMachine::DebugRunToPoint(TSimplifiedCode* instruction) {
    FBreakPoints->InsertTempBreak(instruction);
    runToStop();
}

void TatVirtualMachine::DebugRunToLine(int line) {
    if (FScript) FScript->addOneShotLineBreak(line);
    runToStop();
}

bool TatVirtualMachine::DebugToggleBreakPoint(TSimplifiedCode* instruction) {
    if (!instruction) return false;
    if (FBreakPoints->RemoveBreakPoint(instruction)) return true;
    FBreakPoints->InsertNormalBreak(instruction);
    return false;
}

TSimplifiedCode* TatVirtualMachine::DebugToggleBreakLine(int line) {
    TSimplifiedCode* instruction = InstructionByLine(line);
    DebugToggleBreakPoint(instruction);
    return instruction;
}

void TatVirtualMachine::ScripterSetPaused(bool paused) {
    if (VirtualMachineScripter* scripter = Scripter(); scripter && scripter->setScripterPaused(paused))
        return;
    FPaused = paused;
}

void TatVirtualMachine::DoBreakpointStop() {
    if (FScript) FScript->doBreakpointStop();
}

// ---------------------------------------------------------------- debug scripts

MachineDebugger& TatVirtualMachine::debugger() const {
    if (!FDebugger && FScript) FDebugger = FScript->createDebugger(const_cast<TatVirtualMachine&>(*this));
    if (!FDebugger) InternalError(QStringLiteral("Script is not running for debug"));
    return *FDebugger;
}

TatDebugWatches& TatVirtualMachine::DebugWatches() const {
    return debugger().watches();
}

void TatVirtualMachine::InProcessExecute(const QString& scriptText) {
    if (!FRunning) InternalError(QStringLiteral("Script is not running for debug"));
    debugger().inProcessExecute(scriptText);
}

void TatVirtualMachine::ExecuteDebugCode(TSimplifiedCode* first, int ownSlots,
                                         const std::function<void()>& finish) {
    const bool paused = FPaused, execHook = FCallExecHookEvent, halted = FHalted;
    // A line step is the paused run's: one armed before does not stop inside
    // the debug code's calls, one armed at a pause inside them ends with it.
    const bool autoPause = FAutoPause;
    const int autoPauseLine = FAutoPauseCurLine, maxPauseLevel = FMaxPauseStackLevel;
    TSimplifiedCode* const current = FCurrentInstruction;
    TSimplifiedCode* const next = FNextInstruction;
    const int stackTop = FStackTop;
    const Registers saved = registers();
    // The paused run's last exception (what an except block reads) is not the
    // debug code's.
    const LastException lastError = lastException();
    const bool resultSlotValid = FOutputBase >= 0 && FOutputBase < kStackSize;
    const Variant result = resultSlotValid ? FProcStack[FOutputBase] : Variant();
    ++FDebugScriptDepth;
    const int nesting = FNesting;
    FNesting = std::min(FNesting + kDebugCodeNesting, kMaxNesting);
    slotsTouched();
    ScopeExit restore([&] {
        if (FHalted && !halted) {
            // Halted from a pause inside a routine the debug code called: the
            // halt ends the paused run too.
            FPaused = false;
            FCurrentInstruction = nullptr;
            FNextInstruction = nullptr;
        } else {
            FPaused = paused;
            FCurrentInstruction = current;
            FNextInstruction = next;
        }
        FCallExecHookEvent = execHook;
        FAutoPause = autoPause;
        FAutoPauseCurLine = autoPauseLine;
        FMaxPauseStackLevel = maxPauseLevel;
        setLastException(lastError);
        FStackTop = stackTop;
        setRegisters(saved);
        if (resultSlotValid) FProcStack[saved.outputBase] = result;
        FNesting = nesting;
        --FDebugScriptDepth;
    });

    FCurrentInstruction = first;
    FPaused = false;
    FAutoPause = false;
    while (FCurrentInstruction) {
        FNextInstruction = FCurrentInstruction->Next;
        ComputeInstruction(*FCurrentInstruction);
        FCurrentInstruction = FNextInstruction;
    }
    FStackTop -= ownSlots;
    if (finish) finish();
}

} // namespace vorn

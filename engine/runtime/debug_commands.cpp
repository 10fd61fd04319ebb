// The machine's debug commands. They are given while the machine sits in its
// pause loop (from the host's debug hook or a message handler inside the
// loop) and take effect when control returns to the loop: stepping commands
// execute an instruction here and now, line commands arm the auto-pause that
// the execution loop tests after each instruction, run-to commands arm a
// one-shot breakpoint. Each ends with the scripter's single debug hook.

#include "engine/runtime/debug_breakpoints.h"
#include "engine/runtime/virtual_machine.h"

#include "engine/model/engine_errors.h"
#include "platform/rtl/sys_errors.h"

#include <limits>

namespace vorn {

void TatVirtualMachine::DebugTraceInto() {
    if (FPaused) {
        // Still paused while it runs: a routine call pauses again after the
        // callee's first instruction, in a nested pause loop.
        FCurrentInstruction = FNextInstruction;
        if (FCurrentInstruction) {
            FNextInstruction = FCurrentInstruction->Next;
            ComputeInstruction(*FCurrentInstruction);
        } else {
            SetPaused(false);
        }
    }
    ScripterSingleDebugHook();
}

void TatVirtualMachine::DebugStepOver() {
    if (FPaused) {
        SetPaused(false);
        FCurrentInstruction = FNextInstruction;
        if (FCurrentInstruction) {
            FNextInstruction = FCurrentInstruction->Next;
            ComputeInstruction(*FCurrentInstruction);
            SetPaused(true);
        }
    }
    ScripterSingleDebugHook();
}

namespace {

void armLineStep(TatVirtualMachine& machine, int maxLevel) {
    machine.FAutoPause = true;
    machine.FAutoPauseCurLine = machine.DebugExecutionLine();
    machine.FMaxPauseStackLevel = maxLevel;
    machine.SetPausedFlag(false);
}

} // namespace

void TatVirtualMachine::DebugTraceIntoLine() {
    if (FPaused) armLineStep(*this, std::numeric_limits<std::int32_t>::max());
    ScripterSingleDebugHook();
}

void TatVirtualMachine::DebugStepOverLine() {
    if (FPaused) armLineStep(*this, FDebugStackLevel);
    ScripterSingleDebugHook();
}

void TatVirtualMachine::DebugRunUntilReturn() {
    if (FPaused) armLineStep(*this, FDebugStackLevel - 1);
    ScripterSingleDebugHook();
}

void TatVirtualMachine::DebugRunToPoint(TSimplifiedCode* instruction) {
    FBreakPoints->InsertTempBreak(instruction);
    SetPaused(false);
    if (VirtualMachineScripter* scripter = Scripter(); !scripter || !scripter->setScripterRunning(true))
        if (!FRunning) SetRunning(true);
    ScripterSingleDebugHook();
}

void TatVirtualMachine::DebugRunToLine(int line) {
    if (FScript) FScript->addOneShotLineBreak(line);
    SetPaused(false);
    if (VirtualMachineScripter* scripter = Scripter(); !scripter || !scripter->setScripterRunning(true))
        if (!FRunning) SetRunning(true);
    ScripterSingleDebugHook();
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
    if (!m_debugger && FScript) m_debugger = FScript->createDebugger(const_cast<TatVirtualMachine&>(*this));
    if (!m_debugger) InternalError(QStringLiteral("Script is not running for debug"));
    return *m_debugger;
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
    struct Saved {
        bool paused, execHook;
        TSimplifiedCode *current, *next, *prepare;
        int stackTop, stackBase, inputBase, outputBase, inputOffset, outputOffset;
        int inputArgBase, arrayIndexBase, outputArgIndex;
        Variant result;
        bool halted;
    };
    const bool resultSlotValid = FOutputBase >= 0 && FOutputBase < kStackSize;
    const Saved saved{FPaused,
                      FCallExecHookEvent,
                      FCurrentInstruction,
                      FNextInstruction,
                      FPrepareInstruction,
                      FStackTop,
                      FStackBase,
                      FInputBase,
                      FOutputBase,
                      FInputOffset,
                      FOutputOffset,
                      FCurrentInputArgBase,
                      FCurrentArrayIndexBase,
                      FCurrentOutputArgIndex,
                      resultSlotValid ? FProcStack[FOutputBase] : Variant(),
                      FHalted};
    struct Restore {
        TatVirtualMachine& m;
        const Saved& s;
        bool resultSlotValid;
        ~Restore() {
            if (m.FHalted && !s.halted) {
                // Halted from a pause inside a routine the debug code
                // called: the halt ends the paused run too.
                m.FPaused = false;
                m.FCurrentInstruction = nullptr;
                m.FNextInstruction = nullptr;
            } else {
                m.FPaused = s.paused;
                m.FCurrentInstruction = s.current;
                m.FNextInstruction = s.next;
            }
            m.FCallExecHookEvent = s.execHook;
            m.FPrepareInstruction = s.prepare;
            m.FStackTop = s.stackTop;
            m.FStackBase = s.stackBase;
            m.FInputBase = s.inputBase;
            m.FOutputBase = s.outputBase;
            m.FInputOffset = s.inputOffset;
            m.FOutputOffset = s.outputOffset;
            m.FCurrentInputArgBase = s.inputArgBase;
            m.FCurrentArrayIndexBase = s.arrayIndexBase;
            m.FCurrentOutputArgIndex = s.outputArgIndex;
            if (resultSlotValid) m.FProcStack[s.outputBase] = s.result;
            --m.m_debugScriptDepth;
        }
    };
    ++m_debugScriptDepth;
    Restore restore{*this, saved, resultSlotValid};

    FCurrentInstruction = first;
    FPaused = false;
    while (FCurrentInstruction) {
        FNextInstruction = FCurrentInstruction->Next;
        ComputeInstruction(*FCurrentInstruction);
        FCurrentInstruction = FNextInstruction;
    }
    FStackTop -= ownSlots;
    if (finish) finish();
}

} // namespace vorn

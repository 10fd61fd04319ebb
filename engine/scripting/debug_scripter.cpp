// The scripter's debugger operations: each checks that there is a current
// script with a machine and forwards to that machine.

#include "engine/runtime/debug_breakpoints.h"
#include "engine/runtime/debug_machine.h"
#include "engine/scripting/scripter.h"
#include "engine/scripting/watch_debug.h"

namespace vorn {

std::unique_ptr<TatVirtualMachine> TatCustomScripter::CreateMachine(TraDizedi& script) {
    return std::make_unique<TScripterMachine>(&script);
}

TraDizediBreakPoints& TatCustomScripter::BreakPoints() const {
    return CheckMachine().BreakPoints();
}

void TatCustomScripter::DebugTraceInto() {
    CheckMachine().DebugTraceInto();
}

void TatCustomScripter::DebugStepOver() {
    CheckMachine().DebugStepOver();
}

void TatCustomScripter::DebugTraceIntoLine() {
    CheckMachine().DebugTraceIntoLine();
}

void TatCustomScripter::DebugStepOverLine() {
    CheckMachine().DebugStepOverLine();
}

void TatCustomScripter::DebugRunUntilReturn() {
    CheckMachine().DebugRunUntilReturn();
}

void TatCustomScripter::DebugRunToPoint(TSimplifiedCode* instruction) {
    CheckMachine().DebugRunToPoint(instruction);
}

void TatCustomScripter::DebugRunToLine(int line) {
    CheckMachine().DebugRunToLine(line);
}

bool TatCustomScripter::DebugToggleBreakPoint(TSimplifiedCode* instruction) {
    return CheckMachine().DebugToggleBreakPoint(instruction);
}

TSimplifiedCode* TatCustomScripter::DebugToggleBreakLine(int line) {
    return CheckMachine().DebugToggleBreakLine(line);
}

// Unlike the debugger calls, this reports a missing script or machine by returning false instead
// of going through CheckMachine. True means only that the text was handed to the machine, not that
// it ran without error.
bool TatCustomScripter::InProcessExecute(const QString& scriptText) {
    TraDizedi* script = CurrentScript();
    if (!script || !script->VirtualMachine()) return false;
    script->VirtualMachine()->InProcessExecute(scriptText);
    return true;
}

} // namespace vorn

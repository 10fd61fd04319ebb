#pragma once

// What a script unit needs from the scripter that owns it: the registry and
// the options the compiler reads, the compile-time and run-time error paths,
// library loading, the machine and script classes, and notifications of the
// scripter's features that keep per-script state (event broker, DLL
// libraries, script libraries and forms). The scripter component implements it.

#include "engine/runtime/machine_context.h"
#include "platform/rtl/exception.h"

#include <QString>
#include <memory>

namespace vorn {

class TraDizedi;
class TraDizedis;
class TatRoutineInfo;
class TatVirtualMachine;
struct TElementContext;

// A compile error as the scripter reports it to the host: the message ends
// with ".\r\nSource position: <row>,<col>".
VORN_DECLARE_EXCEPTION(EatCompileError, Exception);

// "<message>.\r\nSource position: <row>,<col>", the text of a compile error.
QString CompileErrorText(const QString& message, int row, int col);

class ScriptUnitScripter : public VirtualMachineScripter {
public:
    // Options read while compiling.
    virtual bool OptionExplicit() const = 0;
    virtual bool ShortBooleanEval() const = 0;

    // Called by a script at the start of every compile.
    virtual void BeforeCompile() {}
    // Called by a script before it loads compiled code.
    virtual void BeforeLoadCode() {}
    // The compile-time and run-time error paths; both raise.
    virtual void InternalCompileError(const QString& message, int row, int col, TraDizedi& script) = 0;
    virtual void InternalRuntimeError(const QString& message, TraDizedi& script) = 0;
    // The unknown-element hook of the front ends.
    virtual void DoUnknownElement(TElementContext& /*context*/) {}
    // Loads the named library for a script (uses/imports); null when not
    // found and `silent`, else the library instance.
    virtual void* LoadLibrary(const QString& name, bool isDefault, bool silent) = 0;
    // The full path of the form file `name` (or of `name` with the form file
    // extension) in the library search path; empty when there is none.
    virtual QString FindFormFile(const QString& /*name*/) const { return QString(); }
    // Whether a library LoadLibrary answered is made of a script unit.
    virtual bool IsScriptLibrary(const void* /*library*/) const { return false; }

    // A new script unit of the scripter's default script class (the dialect's
    // subclass); null when the scripter has none.
    virtual std::unique_ptr<TraDizedi> CreateDefaultScript(TraDizedis& /*scripts*/) { return nullptr; }
    // A new machine of the scripter's machine class for `script`; null when
    // the scripter has no machine class.
    virtual std::unique_ptr<TatVirtualMachine> CreateMachine(TraDizedi& script);

    // A non-debug script's source lines were replaced.
    virtual void SourceCodeChanged(TraDizedi& /*script*/) {}
    // A script unit of this scripter is about to be destroyed: the scripter
    // forgets every reference it keeps to it.
    virtual void ScriptRemoved(TraDizedi& /*script*/) {}
    // Compiles the scripter's current script (saving code of a script that is not compiled).
    virtual void compileCurrentScript() {}
    // A script whose symbol table marks it as a script-based class registers that class.
    virtual void RegisterScriptClass(TraDizedi& /*script*/) {}
    // Empties the stored compiled code (PCode).
    virtual void ClearStoredCode() {}
    // An instruction breakpoint stopped execution.
    virtual void DoBreakpointStop() {}

    // Per-script state of the scripter's other features, released when a
    // script is cleared: event dispatchers bound to the script's routines
    // (all of them, or those whose routine the script still has), DLL
    // libraries the script's external routines created, and the script's
    // registrations as a library, a form or a script-based class.
    virtual void RemoveAttachedEvents(TraDizedi& /*script*/, bool /*removeAll*/) {}
    virtual void DisposeDLL(TraDizedi& /*script*/) {}
    // An external routine was declared: it becomes a method of the "_DLL_"
    // library, which the script then uses.
    virtual void PrepareExternalRoutine(TraDizedi& /*script*/, TatRoutineInfo& /*routine*/) {}
    virtual void UnregisterScript(TraDizedi& /*script*/) {}
};

} // namespace vorn

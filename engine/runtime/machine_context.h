#pragma once

#include "engine/model/variant.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorn {

struct TSimplifiedCode;
class TatVirtualMachine;
class TatClasses;
class TatClass;
class TatMethod;
class TatProperty;
class VirtualMachineScripter;
class TatDebugWatches;

// The debugger features of a machine that compile script text: its watches
// and the scripts run inside a paused routine. They belong to the layer that
// compiles scripts, which gives each machine its own through the machine's
// script (VirtualMachineScript::createDebugger).
class MachineDebugger {
public:
    virtual ~MachineDebugger() = default;
    virtual TatDebugWatches& watches() = 0;
    // Compiles the text against the routine the machine is paused in and runs it there.
    virtual void inProcessExecute(const QString& scriptText) = 0;
    // The machine's code was freed (its script was cleared or recompiled).
    virtual void codeCleared() {}
};

// What a virtual machine needs from the script unit that owns it: its code, its
// symbol table, its error path and the lookups of the linker. The script unit
// implements it; the machine never reaches into the unit any other way.
class VirtualMachineScript {
public:
    virtual ~VirtualMachineScript() = default;

    // The scripter the script belongs to; may be null.
    virtual VirtualMachineScripter* machineScripter() const = 0;

    // Compiled code: the first instruction and the index of the last (-1: none).
    virtual TSimplifiedCode* firstInstruction() const = 0;
    virtual int codeLine() const = 0;
    virtual bool isCompiled() const = 0;
    virtual void compile() = 0;
    virtual bool solvedAddressing() const = 0;
    virtual void setSolvedAddressing(bool solved) = 0;
    // Before a run: makes the positions readable as (column shl 20) + row,
    // now or on their first read (readyDebugPositions), once per compile.
    virtual void expandDebugInfo() = 0;
    // Called before the machine reads an instruction's vDebugInfo: positions
    // left to their first reader are rewritten now.
    virtual void readyDebugPositions() const {}
    // A watch's debug script: its run changes no running state of the scripter.
    virtual bool isDebugScript() const { return false; }
    // Called by the link before it puts the procedures of host-member calls
    // in place of their two operand words: where it appends those words, in
    // list order, for the code stream written later; null when nothing keeps
    // them then (a script answers once per compile: a later link meets linked
    // words).
    virtual std::vector<std::int64_t>* callWordsBeforeLink() { return nullptr; }

    // Symbol table: the number of global slots and whether a routine exists.
    virtual int globalCount() const = 0;
    virtual bool hasRoutine(const QString& name) const = 0;
    // Whether argument `index` of routine `name` is passed by reference.
    virtual bool isByRefArgument(const QString& /*routine*/, int /*index*/) const { return false; }

    // Run-time error path of the script (through its scripter); raises. When
    // it returns anyway, the machine raises the run-time error itself.
    virtual void runtimeError(const QString& message) = 0;
    // ".\r\nSource position: row,col" for a debug word.
    virtual QString errorComplement(std::int32_t debugInfo) const = 0;
    // 1-based row and column of an instruction.
    virtual void rowColFromInstruction(const TSimplifiedCode* instruction, int& row, int& col) const = 0;

    // Linking by name (code loaded from a compiled-code stream). An item the
    // registry lacks is a run-time error of the script where it has a
    // scripter to report it (raises); none otherwise.
    virtual TatClass* findClass(int index, const QString& name) = 0;
    virtual TatProperty* findProperty(TatClass* owner, int index, const QString& name) = 0;
    virtual TatMethod* findMethod(TatClass* owner, int index, const QString& name) = 0;
    // Registry index of the script's own internal instance class; -1 when none.
    virtual int internalClassIndex() const = 0;
    // The object of the script's default instance number `number`; null when none.
    virtual void* defaultInstanceObject(int number) const = 0;
    // A debug script's call of a routine of the script it debugs: the entry
    // instruction in that script's list, or null for an ordinary target.
    virtual TSimplifiedCode* externalCallTarget(const TSimplifiedCode& /*call*/) const { return nullptr; }
    // An instruction breakpoint stopped execution (the scripter's OnBreakpointStop).
    virtual void doBreakpointStop() {}
    // The debugger features of `machine`, one of this script's machines; null when none.
    virtual std::unique_ptr<MachineDebugger> createDebugger(TatVirtualMachine& /*machine*/) {
        return nullptr;
    }
    // A line break on `line` that frees itself when hit (run to line); nothing when
    // the script keeps no line breaks.
    virtual void addOneShotLineBreak(int /*line*/) {}
};

// What a virtual machine needs from the scripter that owns its script.
class VirtualMachineScripter {
public:
    virtual ~VirtualMachineScripter() = default;

    virtual TatClasses* machineClasses() const = 0;
    // The object of the scripter's default instance number `number`; null when none.
    virtual void* defaultInstanceObject(int number) const = 0;

    // OnBeforeExecute.
    virtual void beforeExecute(TatVirtualMachine& /*machine*/, const QString& /*label*/) {}
    virtual bool isAnyRunning() const = 0;
    virtual VirtualMachineScript* currentMachineScript() const = 0;
    virtual void setCurrentMachineScript(VirtualMachineScript* script) = 0;
    virtual bool preventStackInitialization() const { return false; }
    // Recompute the scripter's running state after a machine started or stopped.
    virtual void checkRunningChanged(TatVirtualMachine& /*machine*/) {}
    // The pause loop's per-turn hook (OnDebugHook); false when nobody listens.
    virtual bool doDebugHook(TatVirtualMachine& /*machine*/) { return false; }
    virtual void singleDebugHook(TatVirtualMachine& /*machine*/) {}
    // The scripter's Paused and Running: the paused flag of every machine of
    // every script (and the hook when anything runs); running the current
    // script's main block or halting it. False when the scripter cannot.
    virtual bool setScripterPaused(bool /*paused*/) { return false; }
    virtual bool setScripterRunning(bool /*running*/) { return false; }

    // Late binding of members by name, for values that are not plain objects.
    // An interface value that stands for an object (a boxed record): that
    // object; null when none.
    virtual void* objectOfInterface(const Variant& /*value*/) { return nullptr; }
    // An automation object: performs the current instruction's member access
    // (kind 1 read, 2 write, 3 call) and answers true; false when the value is
    // no automation object.
    virtual bool callAutomation(TatVirtualMachine& /*machine*/, const Variant& /*value*/, int /*kind*/) {
        return false;
    }
    // The name under which the registry finds a late-bound object's class (a
    // script-based class or form, a record type); empty for the host class's own.
    virtual QString lateBoundClassName(const void* /*object*/, bool /*forMethod*/) const { return QString(); }

    // How many live objects lateBoundClassName may name, kept by the scripters
    // that name any. While there are none, a late-bound call whose call site
    // knows the object's class does not ask for the name.
    static int namedLateBoundObjects() { return s_namedLateBoundObjects.load(std::memory_order_relaxed); }
    static void setNamedLateBoundObjects(int count) {
        s_namedLateBoundObjects.store(count, std::memory_order_relaxed);
    }

private:
    static inline std::atomic<int> s_namedLateBoundObjects{0};
};

} // namespace vorn

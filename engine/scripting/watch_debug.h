#pragma once

// Watches: a script expression shown while a script is paused. The expression
// is wrapped in a one-assignment debug script, compiled against a copy of the
// paused script's symbol table so that its names are the paused routine's
// variables and the script's globals, and run on the live machine as a
// continuation of the paused routine (CompileDebugScript and
// ExecuteDebugScript). Scripter watches belong to the scripter and follow
// its current script; machine watches belong to one machine and can keep
// their compiled debug script between evaluations.

#include "engine/model/variant.h"
#include "engine/runtime/machine_context.h"

#include <QString>
#include <memory>
#include <vector>

namespace vorn {

class TatCustomScripter;
class TatVirtualMachine;
class TraDizedi;

enum TWatchStatus : int {
    wsNotEvaluated = 0,
    wsEvaluated = 1,
    wsCompileError = 2,
    wsRuntimeError = 3,
    wsProcessNotAvailable = 4
};

// While a watch's debug script runs, a breakpoint in a routine it calls can
// pause the script again, and the host re-evaluates its watches from that
// pause. The running debug script must stay intact: a watch that is being
// evaluated is not evaluated again, and a new expression or a reset only
// reaches its debug script when the evaluation ends. Both watch classes keep
// that state in `m_evaluating`, set for the evaluation's extent.

// The variable every watch script assigns its expression to.
inline QString WatchResultVariable() {
    return QStringLiteral("_TatDebugWatch_expression_");
}

// A debug script of a watch: a script unit of the scripter's default class in
// `script`'s collection, flagged as a debug script, that tells `forget` when
// it is freed elsewhere.
TraDizedi* CreateWatchScript(TraDizedi& script, TraDizedi** forget);

class TraDizedierWatch;
class TatDebugWatch;

// Compiles a debug script against the routine `machine` is paused in.
void CompileDebugScript(TatVirtualMachine& machine, TraDizedi& script);
// Runs a compiled debug script on the machine's live stack, storing the
// watch's result when one is given; every register is restored.
void ExecuteDebugScript(TatVirtualMachine& machine, TraDizedi& script, TraDizedierWatch* scripterWatch,
                        TatDebugWatch* debugWatch);
// The debugger features of a script unit's machine (its watches, in-process scripts).
std::unique_ptr<MachineDebugger> CreateMachineDebugger(TatVirtualMachine& machine);

class TraDizedierWatches;

class TraDizedierWatch {
public:
    explicit TraDizedierWatch(TraDizedierWatches& owner);
    ~TraDizedierWatch();
    TraDizedierWatch(const TraDizedierWatch&) = delete;
    TraDizedierWatch& operator=(const TraDizedierWatch&) = delete;

    const QString& Expression() const { return FExpression; }
    void SetExpression(const QString& value);
    TWatchStatus WatchStatus() const { return FWatchStatus; }
    const Variant& LastResult() const { return FLastResult; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    // Null once the debug script was freed elsewhere.
    TraDizedi* DebugScript() const { return FDebugScript; }

    void Reset();
    // Against the scripter's current script's machine.
    void Evaluate();
    void InternalEvaluate(TatVirtualMachine& machine);

    TraDizedierWatches& Watches() const { return m_owner; }
    TatCustomScripter& Scripter() const;

    // Results of a run of the debug script (ExecuteDebugScript).
    void StoreResult(const Variant& value) {
        FLastResult = value;
        FWatchStatus = wsEvaluated;
    }
    void SetWatchStatus(TWatchStatus status) { FWatchStatus = status; }
    bool Evaluating() const { return m_evaluating; }

private:
    // Gives the debug script the expression set while it was running.
    void applyPendingSource();

    TraDizedierWatches& m_owner;
    QString FExpression;
    TraDizedi* FDebugScript = nullptr;
    bool FEnabled = true;
    TWatchStatus FWatchStatus = wsNotEvaluated;
    Variant FLastResult;
    bool m_evaluating = false;
    bool m_sourcePending = false;
};

// The scripter's watches; owns them.
class TraDizedierWatches {
public:
    explicit TraDizedierWatches(TatCustomScripter& scripter) : m_scripter(scripter) {}
    ~TraDizedierWatches();
    TraDizedierWatches(const TraDizedierWatches&) = delete;
    TraDizedierWatches& operator=(const TraDizedierWatches&) = delete;

    TatCustomScripter& Scripter() const { return m_scripter; }
    TraDizedierWatch* Add();
    int Count() const { return int(m_items.size()); }
    // Null outside 0 .. Count-1.
    TraDizedierWatch* GetItem(int index) const;
    TraDizedierWatch* Items(int index) const { return GetItem(index); }
    void Delete(TraDizedierWatch* item);
    void Clear();
    void EvaluateAll();

private:
    TatCustomScripter& m_scripter;
    std::vector<std::unique_ptr<TraDizedierWatch>> m_items;
    std::vector<std::unique_ptr<TraDizedierWatch>> m_doomed;
};

class TatDebugWatches;

class TatDebugWatch {
public:
    explicit TatDebugWatch(TatDebugWatches& owner);
    ~TatDebugWatch();
    TatDebugWatch(const TatDebugWatch&) = delete;
    TatDebugWatch& operator=(const TatDebugWatch&) = delete;

    const QString& Expression() const { return FExpression; }
    void SetExpression(const QString& value);
    TraDizedi* DebugScript() const { return FDebugScript; }
    TWatchStatus WatchStatus() const { return FWatchStatus; }
    const Variant& LastResult() const { return FLastResult; }
    // Whether the last stored result differed from the one before.
    bool ResultChanged() const { return FResultChanged; }
    bool AlwaysCompile() const { return FAlwaysCompile; }
    void SetAlwaysCompile(bool value) { FAlwaysCompile = value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    TatVirtualMachine& Machine() const;

    void Reset();
    void CompileAndEvaluate();
    // Runs the debug script compiled earlier.
    void Evaluate();
    // Through the collection (compiles when needed).
    void FullEvaluate();
    // Drops the compiled debug script; the last result stays.
    void CodeCleared();

    void SetLastResult(const Variant& value);
    void SetWatchStatus(TWatchStatus status) { FWatchStatus = status; }
    bool Evaluating() const { return m_evaluating; }

private:
    void applyPendingSource();

    TatDebugWatches& m_owner;
    QString FExpression;
    TraDizedi* FDebugScript = nullptr;
    Variant FLastResult;
    TWatchStatus FWatchStatus = wsNotEvaluated;
    bool FAlwaysCompile = true;
    bool FEnabled = true;
    bool FResultChanged = false;
    bool m_evaluating = false;
    bool m_sourcePending = false;
};

// The watches of one machine; owns them.
class TatDebugWatches {
public:
    explicit TatDebugWatches(TatVirtualMachine& machine) : m_machine(machine) {}
    ~TatDebugWatches();
    TatDebugWatches(const TatDebugWatches&) = delete;
    TatDebugWatches& operator=(const TatDebugWatches&) = delete;

    TatVirtualMachine& Machine() const { return m_machine; }
    TatDebugWatch* Add();
    int Count() const { return int(m_items.size()); }
    TatDebugWatch* GetItem(int index) const;
    void Delete(TatDebugWatch* item);
    void Clear();

    void Evaluate(TatDebugWatch& watch);
    void CompileAndEvaluate(TatDebugWatch& watch);
    void EvaluateAll();
    void CompileAndEvaluateAll();
    void Reset();
    // The machine's code was freed: no watch may run a debug script compiled
    // against it (each compiles again at its next evaluation).
    void CodeCleared();

private:
    TatVirtualMachine& m_machine;
    std::vector<std::unique_ptr<TatDebugWatch>> m_items;
    std::vector<std::unique_ptr<TatDebugWatch>> m_doomed;
};

} // namespace vorn

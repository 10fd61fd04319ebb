// Scripter watches: evaluated against the scripter's current script's machine.

#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/scripter.h"
#include "engine/scripting/watch_internal.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/sys_errors.h"

namespace vorn {

using namespace watch_detail;

// ---------------------------------------------------------------- scripter watches

TraDizedierWatch::TraDizedierWatch(TraDizedierWatches& owner) : m_owner(owner) {
    // The script is told the address of FDebugScript, so its destruction elsewhere nulls the
    // member; Reset then starts the watch as not evaluated with a null result.
    FDebugScript = createDebugScript(owner.Scripter().Scripts(), &FDebugScript);
    Reset();
}

TraDizedierWatch::~TraDizedierWatch() {
    // freeDebugScript detaches the destroy callback before deleting, so it never writes into this
    // member.
    freeDebugScript(FDebugScript);
}

TatCustomScripter& TraDizedierWatch::Scripter() const {
    return m_owner.Scripter();
}

void TraDizedierWatch::SetExpression(const QString& value) {
    // Setting the same text keeps the current status and last result.
    if (value == FExpression) return;
    Reset();
    FExpression = value;
    // A running debug script must not be rewritten, so the new source waits for applyPendingSource
    // at the end of InternalEvaluate.
    if (m_evaluating)
        m_sourcePending = true;
    else
        setWatchSource(FDebugScript, value);
}

void TraDizedierWatch::Reset() {
    // During an evaluation the compiled script stays intact; only the result and status are
    // dropped.
    if (FDebugScript && !m_evaluating) FDebugScript->Clear();
    FLastResult = Variant::null();
    FWatchStatus = wsNotEvaluated;
}

void TraDizedierWatch::applyPendingSource() {
    if (!m_sourcePending) return;
    m_sourcePending = false;
    setWatchSource(FDebugScript, FExpression);
    // What was just evaluated is the old expression.
    FWatchStatus = wsNotEvaluated;
    FLastResult = Variant::null();
}

void TraDizedierWatch::Evaluate() {
    if (m_evaluating) return;
    Reset();
    TraDizedi* current = Scripter().CurrentScript();
    if (current && current->VirtualMachine()) InternalEvaluate(*current->VirtualMachine());
}

void TraDizedierWatch::InternalEvaluate(TatVirtualMachine& machine) {
    if (m_evaluating) return;
    // A disabled watch ends as wsNotEvaluated with a null result.
    Reset();
    if (!FEnabled) return;
    // A halted run is still running until its paused call has returned, but
    // it runs no more script code, a watch's included.
    if (!machine.Running() || machine.Halted()) {
        FWatchStatus = wsProcessNotAvailable;
        return;
    }
    // Scope exits run in reverse order: m_evaluating is cleared first, then any pending expression
    // is applied.
    ScopeExit done([&] { applyPendingSource(); });
    m_evaluating = true;
    ScopeExit evaluated([&] { m_evaluating = false; });
    try {
        if (!FDebugScript) RaiseAbort();
        // A std::exception while compiling ends the evaluation as wsCompileError without running
        // anything.
        CompileDebugScript(machine, *FDebugScript);
    } catch (const std::exception&) {
        FWatchStatus = wsCompileError;
        return;
    }
    try {
        ExecuteDebugScript(machine, *FDebugScript, this, nullptr);
    } catch (const std::exception&) {
        FWatchStatus = wsRuntimeError;
    }
}

TraDizedierWatch* TraDizedierWatches::Add() {
    // Adding also frees the deleted watches whose evaluation has ended.
    purgeDoomed(m_doomed);
    m_items.push_back(std::make_unique<TraDizedierWatch>(*this));
    return m_items.back().get();
}

TraDizedierWatch* TraDizedierWatches::GetItem(int index) const {
    return index >= 0 && index < Count() ? m_items[std::size_t(index)].get() : nullptr;
}

TraDizedierWatches::~TraDizedierWatches() {
    m_doomed.clear();
    m_items.clear();
}

void TraDizedierWatches::Delete(TraDizedierWatch* item) {
    // A watch still being evaluated lives on in m_doomed until its evaluation ends.
    deleteItem(m_items, m_doomed, item);
}

void TraDizedierWatches::Clear() {
    clearItems(m_items, m_doomed);
}

void TraDizedierWatches::EvaluateAll() {
    // Count is read on each pass, since an evaluation can pause and the host may delete watches.
    for (int i = 0; i < Count(); ++i)
        m_items[std::size_t(i)]->Evaluate();
}

} // namespace vorn

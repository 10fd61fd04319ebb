/*
 * Keeps debugger watches, each compiling and running its expression as a separate script made in
 * the same collection as the running machine's script. A flag guards each watch against re-entry
 * during compiling or running. An expression set during that time is held back and applied after
 * the run. The collection evaluates only enabled watches with an expression. It compiles again
 * when a watch asks for it every time or has not been evaluated since a change or reset. Deleted
 * watches move to a holding list that the next Add or the destructor frees.
 */
#include "engine/scripting/watch_debug.h"

#include "engine/model/engine_errors.h"
#include "engine/model/script_info.h"
#include "engine/model/variant_ops.h"
#include "engine/runtime/virtual_machine.h"
#include "engine/scripting/script_unit.h"
#include "engine/scripting/watch_internal.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/sys_errors.h"

#include <algorithm>

namespace vorn {

using namespace watch_detail;

TraDizedi* CreateWatchScript(TraDizedi& script, TraDizedi** forget) {
    TraDizedis* scripts = script.Collection();
    // A script outside any collection gets no watch script, so the watch has none.
    return scripts ? createDebugScript(*scripts, forget) : nullptr;
}

// ---------------------------------------------------------------- machine watches

TatDebugWatch::TatDebugWatch(TatDebugWatches& owner) : m_owner(owner) {
    // The watch gets a script only when the machine runs a TraDizedi. Without one, every compile
    // or evaluation aborts into an error status.
    if (auto* script = dynamic_cast<TraDizedi*>(owner.Machine().Script()))
        FDebugScript = CreateWatchScript(*script, &FDebugScript);
}

TatDebugWatch::~TatDebugWatch() {
    freeDebugScript(FDebugScript);
}

TatVirtualMachine& TatDebugWatch::Machine() const {
    return m_owner.Machine();
}

void TatDebugWatch::SetExpression(const QString& value) {
    if (value == FExpression) return;
    FExpression = value;
    // The watch script must not be replaced while it is being compiled or run, so the new text
    // waits for applyPendingSource.
    if (m_evaluating)
        m_sourcePending = true;
    else
        setWatchSource(FDebugScript, value);
    FWatchStatus = wsNotEvaluated;
}

void TatDebugWatch::applyPendingSource() {
    if (!m_sourcePending) return;
    m_sourcePending = false;
    setWatchSource(FDebugScript, FExpression);
    // What was just evaluated is the old expression.
    FWatchStatus = wsNotEvaluated;
}

void TatDebugWatch::SetLastResult(const Variant& value) {
    // Kinds are compared first, so values that VariantEquals calls equal still count as changed
    // when their kinds differ.
    const bool differs = value.kind() != FLastResult.kind() || !VariantEquals(value, FLastResult);
    FResultChanged = differs;
    if (differs) FLastResult = value;
}

void TatDebugWatch::Reset() {
    // During evaluation the script is left as is, though the status and result are still reset.
    if (FDebugScript && !m_evaluating) FDebugScript->Clear();
    SetLastResult(Variant::null());
    FWatchStatus = wsNotEvaluated;
}

void TatDebugWatch::CompileAndEvaluate() {
    if (m_evaluating) return;
    FWatchStatus = wsNotEvaluated;
    // This is declared before the try, so it runs after Evaluate below has finished. It picks up
    // an expression set while compiling.
    ScopeExit done([&] { applyPendingSource(); });
    try {
        // The abort is raised inside the try, so a stopped machine or a missing script ends up as
        // wsCompileError.
        if (!Machine().Running() || !FDebugScript) RaiseAbort();
        m_evaluating = true;
        // This is scoped to the try block, so the flag is cleared before Evaluate, which would
        // otherwise return at once.
        ScopeExit evaluated([&] { m_evaluating = false; });
        CompileDebugScript(Machine(), *FDebugScript);
    } catch (const std::exception&) {
        FWatchStatus = wsCompileError;
        // After a compile error the old code is not run.
        return;
    }
    Evaluate();
}

void TatDebugWatch::Evaluate() {
    if (m_evaluating) return;
    FWatchStatus = wsNotEvaluated;
    ScopeExit done([&] { applyPendingSource(); });
    m_evaluating = true;
    // This is declared after `done`, so it runs first. With the flag cleared, applyPendingSource
    // can set the held-back source.
    ScopeExit evaluated([&] { m_evaluating = false; });
    try {
        if (!Machine().Running() || !FDebugScript) RaiseAbort();
        // Any exception, including the abort for a stopped machine, sets wsRuntimeError.
        ExecuteDebugScript(Machine(), *FDebugScript, nullptr, this);
    } catch (const std::exception&) {
        FWatchStatus = wsRuntimeError;
    }
}

void TatDebugWatch::CodeCleared() {
    // Its calls lead into the freed code; its slots fit the old routines.
    if (FDebugScript && !m_evaluating) FDebugScript->Clear();
    FWatchStatus = wsNotEvaluated;
}

void TatDebugWatch::FullEvaluate() {
    m_owner.Evaluate(*this);
}

TatDebugWatch* TatDebugWatches::Add() {
    // Watches removed by Delete or Clear stay alive until here or until the collection is
    // destroyed.
    purgeDoomed(m_doomed);
    m_items.push_back(std::make_unique<TatDebugWatch>(*this));
    return m_items.back().get();
}

TatDebugWatch* TatDebugWatches::GetItem(int index) const {
    // An out-of-range index gives nullptr.
    return index >= 0 && index < Count() ? m_items[std::size_t(index)].get() : nullptr;
}

TatDebugWatches::~TatDebugWatches() {
    m_doomed.clear();
    m_items.clear();
}

void TatDebugWatches::Delete(TatDebugWatch* item) {
    deleteItem(m_items, m_doomed, item);
}

void TatDebugWatches::Clear() {
    clearItems(m_items, m_doomed);
}

void TatDebugWatches::Evaluate(TatDebugWatch& watch) {
    if (!watch.Enabled() || watch.Expression().isEmpty()) return;
    // Watches with no compiled code yet, or ones that ask for it, are compiled first. The others
    // rerun their existing code.
    if (watch.AlwaysCompile() || watch.WatchStatus() == wsNotEvaluated)
        watch.CompileAndEvaluate();
    else
        watch.Evaluate();
}

void TatDebugWatches::CompileAndEvaluate(TatDebugWatch& watch) {
    if (watch.Enabled() && !watch.Expression().isEmpty()) watch.CompileAndEvaluate();
}

void TatDebugWatches::EvaluateAll() {
    for (int i = 0; i < Count(); ++i)
        Evaluate(*m_items[std::size_t(i)]);
}

void TatDebugWatches::CompileAndEvaluateAll() {
    for (int i = 0; i < Count(); ++i)
        CompileAndEvaluate(*m_items[std::size_t(i)]);
}

void TatDebugWatches::Reset() {
    for (int i = 0; i < Count(); ++i)
        m_items[std::size_t(i)]->Reset();
}

void TatDebugWatches::CodeCleared() {
    for (int i = 0; i < Count(); ++i)
        m_items[std::size_t(i)]->CodeCleared();
}

} // namespace vorn
